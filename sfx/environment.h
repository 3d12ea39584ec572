// environment.h - the process environment as an interface: read, set and expand %NAME%
// variables, plus the local time and current folder the start-up publishes.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "sfx/command_line.h"

namespace tobrix {

// Capacity (terminator included) of an expanded text: expansions are cut to 4095 characters.
inline constexpr std::size_t kExpandCapacity = 4096;

class Environment {
 public:
  virtual ~Environment() = default;
  // The value of the variable, or none when it is not set (an empty value is set).
  [[nodiscard]] virtual std::optional<std::u16string> Get(std::u16string_view name) const = 0;
  // Sets the variable for this process and the programs it starts.
  virtual void Set(std::u16string_view name, std::u16string_view value) = 0;
  // Replaces every %NAME% whose NAME is set by its value; a %NAME% that is not set, and a
  // "%" without a closing one, stay as they are. The result is cut to capacity - 1
  // characters.
  [[nodiscard]] virtual std::u16string Expand(std::u16string_view text,
                                              std::size_t capacity = kExpandCapacity) const;
};

// The %NAME% expansion over any lookup: the rule Environment::Expand states.
[[nodiscard]] std::u16string ExpandVariables(std::u16string_view text, const Environment& environment,
                                             std::size_t capacity = kExpandCapacity);

// The real process environment (Win32: the environment block and ExpandEnvironmentStringsW;
// POSIX: getenv/setenv in UTF-8, names looked up exactly, then ignoring ASCII case).
class ProcessEnvironment final : public Environment {
 public:
  [[nodiscard]] std::optional<std::u16string> Get(std::u16string_view name) const override;
  void Set(std::u16string_view name, std::u16string_view value) override;
  [[nodiscard]] std::u16string Expand(std::u16string_view text,
                                      std::size_t capacity = kExpandCapacity) const override;
};

// An environment held in memory (tests, fuzzing). Names compare ignoring ASCII case.
class MemoryEnvironment final : public Environment {
 public:
  [[nodiscard]] std::optional<std::u16string> Get(std::u16string_view name) const override;
  void Set(std::u16string_view name, std::u16string_view value) override;

 private:
  std::map<std::u16string, std::u16string> values_;  // key: the name in upper case
};

// The platform's local time now.
[[nodiscard]] LocalTimeParts CurrentLocalTime();

// The process's current folder in the engine's form (backslash separators; on POSIX the
// path with "/" turned into "\"). Empty on failure.
[[nodiscard]] std::u16string CurrentFolder();

}  // namespace tobrix
