// protected_password.h - passwords kept in memory only in protected form, with the
// platform's memory protection or a process-bound fallback, and the protection call itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tobrix {

// Where a failure of the platform protection goes. ErrorReporter implements it: it
// reports the message followed by the system's error text, records exit code 2 and
// throws it.
class ProtectionFailureSink {
 public:
  virtual ~ProtectionFailureSink() = default;
  [[noreturn]] virtual void RaiseProtectionFailure(std::u16string_view message) = 0;
};

enum class ProtectDirection { kProtect, kUnprotect };
enum class ProtectScope : std::uint32_t { kSameProcess = 0, kCrossProcess = 1 };

// The platform's memory protection calls (in place; size a multiple of 16; true on
// success). Null when the platform has none; the fallback is used then.
struct MemoryProtectionCalls {
  bool (*protect)(void* data, std::uint32_t size, std::uint32_t scope) = nullptr;
  bool (*unprotect)(void* data, std::uint32_t size, std::uint32_t scope) = nullptr;
};

// The calls of this process: on Windows CryptProtectMemory and CryptUnprotectMemory of
// Crypt32.dll loaded from the system folder, looked up once per process (a missing
// library or function stays missing); on POSIX none.
[[nodiscard]] const MemoryProtectionCalls& PlatformMemoryProtection() noexcept;
// The process id the fallback binds its bytes to.
[[nodiscard]] std::uint32_t ProtectionProcessId() noexcept;

// Protects or unprotects size bytes in place. With a platform call the size is rounded
// down to a multiple of 16; a failing call wipes the buffer, so that no secret is left
// behind, and then goes to sink, which throws (without a sink false is returned). Without the
// platform call every byte i is XORed with the low 8 bits of (process id + 75 + i),
// which protects and unprotects alike and binds the bytes to this process.
bool ProtectMemory(void* data, std::size_t size, ProtectDirection direction, ProtectScope scope,
                   ProtectionFailureSink* sink,
                   const MemoryProtectionCalls& calls = PlatformMemoryProtection());

// A password store: 512 UTF-16 units (1,024 bytes), protected in place while set, all
// zero while empty. Not copyable; CopyFrom copies the protected bytes within a process.
class ProtectedPassword {
 public:
  static constexpr std::size_t kUnits = 512;  // 511 characters and the terminator

  // sink receives a failure of the platform protection (may be null: see ProtectMemory).
  explicit ProtectedPassword(ProtectionFailureSink* sink = nullptr) noexcept;
  // Uses the given protection calls instead of the process's (tests; the fallback with
  // an empty MemoryProtectionCalls).
  ProtectedPassword(ProtectionFailureSink* sink, const MemoryProtectionCalls& calls) noexcept;
  ~ProtectedPassword();
  ProtectedPassword(const ProtectedPassword&) = delete;
  ProtectedPassword& operator=(const ProtectedPassword&) = delete;

  void SetFailureSink(ProtectionFailureSink* sink) noexcept { sink_ = sink; }

  // Empties the store: flag clear, all bytes zero.
  void Clear() noexcept;
  // Clears, then keeps text (zero-terminated or ending at the view's end; cut to 511
  // characters) in protected form. An empty text leaves the store empty.
  void Set(std::u16string_view text);
  void Set(const char16_t* text);
  // Writes the plain text into out, which must hold kUnits units (always terminated); the
  // empty text when the store is empty. The caller wipes out with WipeMemory when done.
  void Get(char16_t* out);
  // Copies other's protected bytes and flag unchanged (and the protection calls it was
  // made with); copying onto itself does nothing.
  void CopyFrom(const ProtectedPassword& other) noexcept;
  [[nodiscard]] bool IsSet() const noexcept { return set_; }
  // The protected bytes, as they are kept (tests; the hand-off block uses its own copy).
  [[nodiscard]] const char16_t* ProtectedBytes() const noexcept { return text_; }

 private:
  ProtectionFailureSink* sink_ = nullptr;
  bool usePlatform_ = true;     // calls_ is PlatformMemoryProtection(), asked at first use
  MemoryProtectionCalls calls_;
  bool set_ = false;
  alignas(16) char16_t text_[kUnits] = {};
};

}  // namespace tobrix
