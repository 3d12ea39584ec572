// setup_launch.h - the setup launcher's decisions: a command split into file and
// parameters, the verb, whether the run waits, the exit delay, and which temporary folder
// may be removed. The starting itself is StartProgram (run_platform.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tobrix {

// Commands of this length or longer are ignored.
inline constexpr std::size_t kSetupCommandLimit = 2038;
// The sleep before the temporary folder is removed when a document was opened from it.
inline constexpr std::uint32_t kDocumentExitDelay = 7000;

struct SetupCommandParts {
  std::u16string file;
  std::optional<std::u16string> parameters;  // none: the command had no parameter part
};

// Splits a command: a leading double quote starts the file after it; while scanning, a
// double quote jumps to the next one (which becomes a blank; without one the rest is the
// file); a blank ends the file and the parameters follow it; a "/" after a character ends
// the file and the parameters begin with it.
[[nodiscard]] SetupCommandParts SplitSetupCommand(std::u16string_view command);

// The extension of the file-name part of file from its last "." on (empty without one).
[[nodiscard]] std::u16string FileExtension(std::u16string_view file);
// Equality ignoring ASCII case.
[[nodiscard]] bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) noexcept;

// The run waits for a started program in temporary mode, for a Presetup and when the
// script asks for the setup exit code.
[[nodiscard]] constexpr bool WaitsForProgram(bool tempMode, bool presetup, bool setupCodeGiven) noexcept {
  return tempMode || presetup || setupCodeGiven;
}

// The exit delay after a Setup command: a file that is not a program (a document opened
// through its association, which may still be reading it) in temporary mode gets
// kDocumentExitDelay, unless the script asks for the exit code; otherwise the delay stays.
[[nodiscard]] std::uint32_t ExitDelayAfter(bool isProgram, bool tempMode, bool presetup, bool setupCodeGiven,
                                           std::uint32_t current) noexcept;

// True when the temporary folder may be removed: it is set and its last component begins
// with "QalSFX" (ignoring case), so that no other folder is ever deleted by mistake.
[[nodiscard]] bool IsRemovableTempFolder(std::u16string_view folder);

}  // namespace tobrix
