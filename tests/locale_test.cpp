// Whitespace outside the bytes whose class is fixed is the current
// locale's business: the same bytes collapse in a locale that calls them
// whitespace and are kept as read in the C locale.  The fixed bytes,
// 0x09-0x0D and 0x20 whitespace and 0x21-0x7E not, are never asked about.
#include "support.h"
#include "test_locale.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

struct LocaleCase {
    const char *what;
    const char *locale;  // as setlocale names it
    int whitespace;      // a byte the locale must call whitespace, or 0
    std::string input;
    std::vector<std::string> lines;
    int final_counter;
};

void PrintTo(const LocaleCase &c, std::ostream *out) { *out << c.what; }

// 0xA0, 0x7F, 0x1F and 0xE0 are whitespace in the test locale; 0xA0 (the
// no-break space) is in the Windows C runtime's code page 1252, which
// stands in there for the test locales that only localedef makes.
const std::string spaces = "\xa0 key\x7f\x1f=\tvalue\xe0\\\n\xa0\xe0more\xa0\n\x7f\n";
const std::string no_break = "\xa0 key\xa0\xa0=\tvalue\xa0\\\n\xa0\xa0more\xa0\n\xa0\n";

const LocaleCase locale_cases[] = {
#ifdef VINTREL_HAVE_TEST_LOCALES
    {"the test locale", "vintrel-spaces", 0xe0, spaces, {"key = value more"}, 3},
#endif
    {"the C locale", "C", 0, spaces, {"\xa0 key\x7f\x1f= value\xe0\xa0\xe0more\xa0", "\x7f"}, 3},
#ifdef _WIN32
    {"code page 1252", ".1252", 0xa0, no_break, {"key = value more"}, 3},
#endif
    {"the C locale, code page 1252's input", "C", 0, no_break,
     {"\xa0 key\xa0\xa0= value\xa0\xa0\xa0more\xa0", "\xa0"}, 3},
};

class Locale : public testing::TestWithParam<LocaleCase> {
protected:
    void TearDown() override { use_c_locale(); }
};

TEST_P(Locale, DecidesTheBytesOutsideTheFixedClasses)
{
    const LocaleCase &c = GetParam();
    if (!use_locale(c.locale) || (c.whitespace && !std::isspace(c.whitespace)))
        GTEST_SKIP() << "no locale " << c.locale << " that calls byte " << c.whitespace
                     << " whitespace here: localedef failed on the test locale's sources";
    TestStream stream(c.input);
    ReadAll all = read_all(stream.get());
    std::vector<std::string> lines;
    for (const ReadLine &line : all.lines)
        lines.push_back(line.text);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(all.final_counter, c.final_counter);
}

#ifdef VINTREL_HAVE_TEST_LOCALES
// The bytes of a start that only begins like a byte order mark belong to
// the line as any others would: the locale says whether each is
// whitespace, as 0xBB is in the test locale.
TEST(ByteOrderMark, StartIsWhatTheLocaleSays)
{
    if (!use_test_locale() || !std::isspace(0xbb))
        GTEST_SKIP() << "the test locale was not built: localedef failed on its sources";
    TestStream stream("\xef\xbbx\n");
    vintrel_reader reader;
    vintrel_init(&reader, stream.get());
    reader.options = VINTREL_SKIP_BOM;
    ASSERT_EQ(vintrel_next(&reader), VINTREL_LINE);
    EXPECT_EQ(std::string(reader.line, reader.length), "\xef x");
    vintrel_release(&reader);
    use_c_locale();
}
#endif

INSTANTIATE_TEST_SUITE_P(Each, Locale, testing::ValuesIn(locale_cases),
                         [](const auto &info) { return test_name(info.param.what); });

#ifdef VINTREL_HAVE_TEST_LOCALES
// A locale can be made to call "~" whitespace; the routine still takes it
// as a byte of a word, as it takes every byte from 0x21 to 0x7E.
TEST(Locale, PrintableAsciiIsAWordByteWhateverTheLocaleSays)
{
    if (!use_locale("vintrel-tilde"))
        GTEST_SKIP() << "the tilde locale was not built: localedef failed on its sources";
    bool tilde_is_space = std::isspace('~') != 0;
    TestStream stream("~a~~b~ \t~\n");
    ReadAll all = read_all(stream.get());
    use_c_locale();
    ASSERT_TRUE(tilde_is_space) << "the locale was meant to call '~' whitespace";
    ASSERT_EQ(all.lines.size(), 1u);
    EXPECT_EQ(all.lines[0].text, "~a~~b~ ~");
}
#endif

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
