// protected_password.cpp - the password store and the protection call with its
// process-bound XOR fallback; the platform calls come from the _win32/_posix files.
#include "codec/protected_password.h"

#include <cstring>

#include "codec/wipe_memory.h"

namespace tobrix {
namespace {

constexpr std::uint32_t kFallbackConstant = 75;

void XorWithProcess(void* data, std::size_t size) noexcept {
  auto* p = static_cast<unsigned char*>(data);
  const std::uint32_t base = ProtectionProcessId() + kFallbackConstant;
  for (std::size_t i = 0; i < size; ++i) p[i] ^= static_cast<unsigned char>(base + static_cast<std::uint32_t>(i));
}

}  // namespace

bool ProtectMemory(void* data, std::size_t size, ProtectDirection direction, ProtectScope scope,
                   ProtectionFailureSink* sink, const MemoryProtectionCalls& calls) {
  if (data == nullptr || size == 0) return true;
  const bool protect = direction == ProtectDirection::kProtect;
  auto* call = protect ? calls.protect : calls.unprotect;
  if (call == nullptr) {
    XorWithProcess(data, size);
    return true;
  }
  const std::size_t rounded = size & ~static_cast<std::size_t>(15);
  if (rounded == 0) return true;
  if (call(data, static_cast<std::uint32_t>(rounded), static_cast<std::uint32_t>(scope))) return true;
  // The bytes may be plain (a protect that failed) or half done: gone before anything
  // else happens, since the raise leaves the caller without a chance to wipe them.
  WipeMemory(data, size);
  if (sink != nullptr) {
    sink->RaiseProtectionFailure(protect ? u"CryptProtectMemory failed" : u"CryptUnprotectMemory failed");
  }
  return false;
}

ProtectedPassword::ProtectedPassword(ProtectionFailureSink* sink) noexcept : sink_(sink) {}

ProtectedPassword::ProtectedPassword(ProtectionFailureSink* sink, const MemoryProtectionCalls& calls) noexcept
    : sink_(sink), usePlatform_(false), calls_(calls) {}

ProtectedPassword::~ProtectedPassword() { Clear(); }

void ProtectedPassword::Clear() noexcept {
  set_ = false;
  WipeMemory(text_, sizeof(text_));
}

void ProtectedPassword::Set(const char16_t* text) {
  std::size_t n = 0;
  if (text != nullptr) {
    while (n < kUnits && text[n] != 0) ++n;
  }
  Set(std::u16string_view(text != nullptr ? text : u"", n));
}

void ProtectedPassword::Set(std::u16string_view text) {
  Clear();
  std::size_t n = 0;
  while (n < text.size() && n < kUnits - 1 && text[n] != 0) ++n;
  if (n == 0) return;
  std::memcpy(text_, text.data(), n * sizeof(char16_t));  // the rest stays zero
  const MemoryProtectionCalls& calls = usePlatform_ ? PlatformMemoryProtection() : calls_;
  // Set only once protected: a failure (thrown or not) leaves the store empty and zero.
  if (ProtectMemory(text_, sizeof(text_), ProtectDirection::kProtect, ProtectScope::kSameProcess, sink_, calls)) {
    set_ = true;
  } else {
    Clear();
  }
}

void ProtectedPassword::Get(char16_t* out) {
  if (out == nullptr) return;
  if (!set_) {
    out[0] = 0;
    return;
  }
  std::memcpy(out, text_, sizeof(text_));
  const MemoryProtectionCalls& calls = usePlatform_ ? PlatformMemoryProtection() : calls_;
  ProtectMemory(out, sizeof(text_), ProtectDirection::kUnprotect, ProtectScope::kSameProcess, sink_, calls);
  out[kUnits - 1] = 0;
}

void ProtectedPassword::CopyFrom(const ProtectedPassword& other) noexcept {
  if (&other == this) return;
  std::memcpy(text_, other.text_, sizeof(text_));
  set_ = other.set_;
  usePlatform_ = other.usePlatform_;
  calls_ = other.calls_;
}

}  // namespace tobrix
