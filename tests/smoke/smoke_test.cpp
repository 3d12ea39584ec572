// smoke_test.cpp - the toolchain, the test framework and the bounded text helpers work on this build.
#include <gtest/gtest.h>

#include "support/text_buffer.h"

namespace tobrix {
namespace {

TEST(Smoke, BoundedCopyCutsAndTerminates) {
  char16_t buffer[4] = {u'x', u'x', u'x', u'x'};
  CopyText(buffer, 4, u"abcdef");
  EXPECT_EQ(std::u16string_view(buffer), u"abc");
  CopyText(buffer, 0, u"zz");  // capacity 0 writes nothing
  EXPECT_EQ(buffer[0], u'a');
}

}  // namespace
}  // namespace tobrix
