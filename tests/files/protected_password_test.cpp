// protected_password_test.cpp - the password store round-trips through its protection
// (platform or fallback), cuts at 511 characters, copies protected bytes, raises a
// failing protection as exit code 2 with no plain text left behind, and the wipe zeroes
// memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codec/protected_password.h"
#include "codec/wipe_memory.h"
#include "engine/error_reporter.h"
#include "files_test_support.h"

namespace tobrix {
namespace {

std::u16string GetText(ProtectedPassword& store) {
  char16_t plain[ProtectedPassword::kUnits];
  std::fill(std::begin(plain), std::end(plain), u'#');
  store.Get(plain);
  std::u16string text(plain);
  WipeMemory(plain, sizeof(plain));
  return text;
}

std::u16string Text(std::size_t n) {
  std::u16string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char16_t>(u'a' + i % 26 + (i % 7 == 0 ? 0x400 : 0)));
  return s;
}

bool AllZero(const void* p, std::size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (std::size_t i = 0; i < n; ++i)
    if (b[i] != 0) return false;
  return true;
}

// Each store kind: the process's protection and the fallback.
class ProtectedPasswordKinds : public ::testing::TestWithParam<bool> {
 protected:
  ProtectedPassword Make(ProtectionFailureSink* sink) {
    if (GetParam()) return ProtectedPassword(sink);
    return ProtectedPassword(sink, MemoryProtectionCalls{});
  }
};

TEST_P(ProtectedPasswordKinds, RoundTripsAndCuts) {
  ErrorReporter reporter;
  for (std::size_t length : {1u, 15u, 16u, 511u, 600u}) {
    ProtectedPassword store = Make(&reporter);
    const std::u16string text = Text(length);
    store.Set(text);
    EXPECT_TRUE(store.IsSet());
    EXPECT_EQ(GetText(store), text.substr(0, 511)) << length;
    // The terminated form is read the same way.
    store.Set(text.c_str());
    EXPECT_EQ(GetText(store), text.substr(0, 511)) << length;
  }
  EXPECT_EQ(reporter.ExitCode(), 0u);
}

TEST_P(ProtectedPasswordKinds, EmptyClearAndCopy) {
  ErrorReporter reporter;
  ProtectedPassword store = Make(&reporter);
  EXPECT_FALSE(store.IsSet());
  EXPECT_EQ(GetText(store), u"");
  store.Set(u"");
  EXPECT_FALSE(store.IsSet());
  EXPECT_TRUE(AllZero(store.ProtectedBytes(), 1024));

  store.Set(u"pass word");
  ProtectedPassword copy = Make(&reporter);
  copy.CopyFrom(store);
  EXPECT_TRUE(copy.IsSet());
  EXPECT_EQ(std::memcmp(copy.ProtectedBytes(), store.ProtectedBytes(), 1024), 0);
  EXPECT_EQ(GetText(copy), u"pass word");
  copy.CopyFrom(copy);
  EXPECT_EQ(GetText(copy), u"pass word");

  store.Clear();
  EXPECT_FALSE(store.IsSet());
  EXPECT_TRUE(AllZero(store.ProtectedBytes(), 1024));
  EXPECT_EQ(GetText(store), u"");
  EXPECT_EQ(GetText(copy), u"pass word");  // the copy is independent
}

INSTANTIATE_TEST_SUITE_P(Protection, ProtectedPasswordKinds, ::testing::Values(true, false),
                         [](const auto& param) { return param.param ? "Platform" : "Fallback"; });

TEST(ProtectedPassword, FallbackHidesTheText) {
  ProtectedPassword store(nullptr, MemoryProtectionCalls{});
  const std::u16string text = u"visible?";
  store.Set(text);
  EXPECT_NE(std::memcmp(store.ProtectedBytes(), text.data(), text.size() * 2), 0);
  EXPECT_FALSE(AllZero(store.ProtectedBytes() + 16, 1024 - 32));  // the zero tail is masked too
}

TEST(ProtectMemory, FallbackIsItsOwnInverseOverTheFullLength) {
  unsigned char data[21];
  for (int i = 0; i < 21; ++i) data[i] = static_cast<unsigned char>(i * 7);
  unsigned char original[21];
  std::memcpy(original, data, 21);
  ASSERT_TRUE(ProtectMemory(data, 21, ProtectDirection::kProtect, ProtectScope::kSameProcess, nullptr, {}));
  EXPECT_NE(data[20], original[20]);  // not rounded down to 16
  ASSERT_TRUE(ProtectMemory(data, 21, ProtectDirection::kUnprotect, ProtectScope::kSameProcess, nullptr, {}));
  EXPECT_EQ(std::memcmp(data, original, 21), 0);
}

// Platform calls that fail, to see the failure path.
bool FailingCall(void*, std::uint32_t, std::uint32_t) { return false; }
std::uint32_t seenSize = 0;
bool RecordingCall(void*, std::uint32_t size, std::uint32_t) {
  seenSize = size;
  return true;
}

TEST(ProtectMemory, PlatformCallRoundsDownAndFailureRaises2) {
  unsigned char data[40] = {1};
  ASSERT_TRUE(ProtectMemory(data, 40, ProtectDirection::kProtect, ProtectScope::kCrossProcess, nullptr,
                            MemoryProtectionCalls{&RecordingCall, &RecordingCall}));
  EXPECT_EQ(seenSize, 32u);

  test::RecordingOutput out;
  ErrorReporter reporter(&out);
  const MemoryProtectionCalls failing{&FailingCall, &FailingCall};
  ProtectedPassword store(&reporter, failing);
  try {
    store.Set(u"secret");
    FAIL() << "no throw";
  } catch (const QalExit& e) {
    EXPECT_EQ(e.code, 2u);
  }
  EXPECT_EQ(reporter.ExitCode(), 2u);
  ASSERT_FALSE(out.lines.empty());
  EXPECT_EQ(out.lines[0], u"CryptProtectMemory failed");
  // The plain text did not stay in the store for the rest of the run.
  EXPECT_FALSE(store.IsSet());
  EXPECT_TRUE(AllZero(store.ProtectedBytes(), 1024));

  // A failing unprotect leaves nothing in the caller's buffer either.
  ProtectedPassword kept(&reporter, MemoryProtectionCalls{&RecordingCall, &FailingCall});
  kept.Set(u"secret");
  char16_t plain[ProtectedPassword::kUnits];
  EXPECT_THROW(kept.Get(plain), QalExit);
  EXPECT_TRUE(AllZero(plain, sizeof(plain)));

  // Without a sink nothing is thrown, and no plain text is left behind.
  unsigned char secret[32];
  std::memset(secret, 'S', sizeof(secret));
  EXPECT_FALSE(ProtectMemory(secret, 32, ProtectDirection::kUnprotect, ProtectScope::kSameProcess, nullptr, failing));
  EXPECT_TRUE(AllZero(secret, 32));
}

TEST(WipeMemory, ZeroesAndAcceptsNothing) {
  char buffer[33];
  std::memset(buffer, 'x', sizeof(buffer));
  WipeMemory(buffer, sizeof(buffer));
  EXPECT_TRUE(AllZero(buffer, sizeof(buffer)));
  WipeMemory(nullptr, 10);
  WipeMemory(buffer, 0);
}

}  // namespace
}  // namespace tobrix
