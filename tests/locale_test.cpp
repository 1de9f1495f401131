// Whitespace outside the bytes whose class is fixed is the current
// locale's business: the same bytes collapse in a locale that calls them
// whitespace and are kept as read in the C locale.  The fixed bytes,
// 0x09-0x0D and 0x20 whitespace and 0x21-0x7E not, are never asked about.
#include "support.h"
#include "test_locale.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

// 0xA0, 0x7F, 0x1F and 0xE0 are whitespace in the test locale.
const char input[] = "\xa0 key\x7f\x1f=\tvalue\xe0\\\n\xa0\xe0more\xa0\n\x7f\n";

TEST(Locale, BytesTheLocaleCallsWhitespaceCollapse)
{
    if (!use_test_locale())
        GTEST_SKIP() << "no test locale here: it is built with localedef, from its sources";
    TestStream stream(input);
    ReadAll all = read_all(stream.get());
    use_c_locale();
    ASSERT_EQ(all.lines.size(), 1u);
    EXPECT_EQ(all.lines[0].text, "key = value more");
    EXPECT_EQ(all.lines[0].counter, 2);
    EXPECT_EQ(all.final_counter, 3);
}

TEST(Locale, SameBytesAreKeptAsReadInTheCLocale)
{
    use_c_locale();
    TestStream stream(input);
    ReadAll all = read_all(stream.get());
    ASSERT_EQ(all.lines.size(), 2u);
    EXPECT_EQ(all.lines[0].text, "\xa0 key\x7f\x1f= value\xe0\xa0\xe0more\xa0");
    EXPECT_EQ(all.lines[1].text, "\x7f");
}

// A locale can be made to call "~" whitespace; the routine still takes it
// as a byte of a word, as it takes every byte from 0x21 to 0x7E.
TEST(Locale, PrintableAsciiIsAWordByteWhateverTheLocaleSays)
{
    if (!use_locale("vintrel-tilde"))
        GTEST_SKIP() << "no tilde locale here: it is built with localedef, from its sources";
    bool tilde_is_space = std::isspace('~') != 0;
    TestStream stream("~a~~b~ \t~\n");
    ReadAll all = read_all(stream.get());
    use_c_locale();
    ASSERT_TRUE(tilde_is_space) << "the locale was meant to call '~' whitespace";
    ASSERT_EQ(all.lines.size(), 1u);
    EXPECT_EQ(all.lines[0].text, "~a~~b~ ~");
}

// Where the routine does not ask, the locales the C library has agree
// with it.
TEST(Locale, FixedClassesAgreeWithTheCLibrarysLocales)
{
    for (const char *name : {"C", "POSIX", "C.UTF-8"}) {
        if (!use_locale(name))
            continue;
        for (int c = '\t'; c <= 0x7e; c++) {
            bool whitespace = c == ' ' || c <= '\r';
            if (c > '\r' && c < ' ')
                continue;
            EXPECT_EQ(std::isspace(c) != 0, whitespace) << "byte " << c << " in " << name;
        }
    }
    use_c_locale();
}

} // namespace
