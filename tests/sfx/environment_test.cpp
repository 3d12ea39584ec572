// %NAME% expansion and the process environment: set, read back, expand and the values the
// start-up publishes.
#include <gtest/gtest.h>

#include <string>

#include "sfx/environment.h"

namespace tobrix {
namespace {

// Checks %NAME% expansion on a MemoryEnvironment filled by the test, then repeats the main rules
// on ProcessEnvironment, which uses the real variables of the test process. An unset name is not
// the same as an empty one: Get returns nullopt for it and Expand leaves its %NAME% text standing.
// The clock and the current folder differ between runs, so they are checked only for range and
// form.
TEST(Environment, ExpansionRules) {
  MemoryEnvironment env;
  env.Set(u"A", u"alpha");
  env.Set(u"EMPTY", u"");
  struct Case {
    std::u16string_view text;
    std::u16string expanded;
  };
  const Case cases[] = {
      {u"", u""},
      {u"plain", u"plain"},
      {u"%A%", u"alpha"},
      {u"%a%\\x", u"alpha\\x"},
      {u"[%EMPTY%]", u"[]"},
      {u"%NONE%", u"%NONE%"},
      {u"%NONE%A%", u"%NONEalpha"},  // the closing "%" of an unknown name may open the next
      {u"100%", u"100%"},
      {u"%%", u"%%"},
      {u"%A%%A%", u"alphaalpha"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(env.Expand(c.text), c.expanded) << std::string(c.text.begin(), c.text.end());
  }
  // The limit of 8 includes a terminator, so the ten characters of alphaalpha are cut to seven.
  EXPECT_EQ(env.Expand(u"%A%%A%", 8), u"alphaal");
}

TEST(Environment, ProcessEnvironmentRoundTrip) {
  ProcessEnvironment env;
  // The last character takes two UTF-16 units, so the round trip also shows that a surrogate pair
  // survives.
  const std::u16string value = u"C:\\x \u00e9\u4e2d\U0001F600";
  env.Set(u"TOBRIX_SFX_TEST_VALUE", value);
  EXPECT_EQ(env.Get(u"TOBRIX_SFX_TEST_VALUE"), value);
  EXPECT_EQ(env.Get(u"tobrix_sfx_test_value"), value);  // names ignore case
  EXPECT_EQ(env.Expand(u"<%TOBRIX_SFX_TEST_VALUE%>"), u"<" + value + u">");
  env.Set(u"TOBRIX_SFX_TEST_EMPTY", u"");
  EXPECT_EQ(env.Get(u"TOBRIX_SFX_TEST_EMPTY"), u"");
  EXPECT_EQ(env.Get(u"TOBRIX_SFX_TEST_NEVER_SET"), std::nullopt);
  EXPECT_EQ(env.Expand(u"%TOBRIX_SFX_TEST_NEVER_SET%"), u"%TOBRIX_SFX_TEST_NEVER_SET%");
  env.Set(u"TOBRIX_SFX_TEST_LONG", std::u16string(5000, u'l'));
  // Without an explicit limit the expansion is cut as well: 4095 of the 5000 characters remain.
  EXPECT_EQ(env.Expand(u"%TOBRIX_SFX_TEST_LONG%").size(), 4095u);
}

TEST(Environment, StartUpValues) {
  const LocalTimeParts now = CurrentLocalTime();
  EXPECT_GE(now.year, 2020);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_LE(now.millisecond, 999);
  const std::u16string folder = CurrentFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.find(u'/'), std::u16string::npos);
}

}  // namespace
}  // namespace tobrix
