// Whitespace outside the classes every locale shares is the current
// locale's business: the same bytes collapse in a locale that calls 0xA0
// a space and are kept as read in the C locale.
#include "support.h"
#include "test_locale.h"

#include <gtest/gtest.h>

namespace {

const char input[] = "\xa0 key\xa0\xa0=\tvalue\xa0\\\n\xa0\xa0more\xa0\n\xa0\n";

TEST(Locale, ByteTheLocaleCallsASpaceCollapses)
{
    if (!use_test_locale())
        GTEST_SKIP() << "the test locale was not built (localedef or its sources missing)";
    TestStream stream(input);
    ReadAll all = read_all(stream.get());
    use_c_locale();
    ASSERT_EQ(all.lines.size(), 1u);
    EXPECT_EQ(all.lines[0].text, "key = value more");
    EXPECT_EQ(all.lines[0].counter, 2);
    EXPECT_EQ(all.final_counter, 3);
}

TEST(Locale, SameByteIsKeptAsReadInTheCLocale)
{
    use_c_locale();
    TestStream stream(input);
    ReadAll all = read_all(stream.get());
    ASSERT_EQ(all.lines.size(), 2u);
    EXPECT_EQ(all.lines[0].text, "\xa0 key\xa0\xa0= value\xa0\xa0\xa0more\xa0");
    EXPECT_EQ(all.lines[1].text, "\xa0");
}

} // namespace
