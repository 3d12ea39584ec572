// settings.cpp - the bounded assignment the option texts use and the final exit-code rule.
#include "sfx/settings.h"

namespace tobrix {

void AssignCut(std::u16string& dest, std::u16string_view source, std::size_t capacity) {
  if (capacity == 0) {
    dest.clear();
    return;
  }
  dest.assign(source.substr(0, capacity - 1));
}

std::uint32_t FinalExitCode(std::uint32_t keptCode, const SfxOptions& options,
                            const SfxRunState& runState) noexcept {
  if (!options.setupCodeGiven) return keptCode;
  const std::int32_t value = options.setupCodeValue;
  if (runState.setupExitCodeSeen) {
    if (value <= 0) return runState.setupExitCodeMax;
    return runState.setupExitCodeMax + static_cast<std::uint32_t>(value);
  }
  // A negative value is what a successful run without a waited-for program subtracts.
  if (value < 0) return keptCode - static_cast<std::uint32_t>(value);
  return keptCode;
}

}  // namespace tobrix
