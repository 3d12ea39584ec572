// failure_sink.h - how the support library ends a run on a condition it cannot continue
// from (an array over its size limit, an allocation failure) without knowing the engine.
// ErrorReporter implements it.
#pragma once

#include <cstdint>
#include <string_view>

namespace tobrix {

class FailureSink {
 public:
  virtual ~FailureSink() = default;
  // Reports "Maximum allowed array size (%u) is exceeded" with the limit.
  virtual void ReportArrayLimit(std::uint32_t maximumCount) = 0;
  // Records the out-of-memory exit code and throws it (never returns).
  [[noreturn]] virtual void RaiseMemoryError() = 0;
};

}  // namespace tobrix
