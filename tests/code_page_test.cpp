// The Windows answer to the test locales, which only localedef makes: a
// code page of the C runtime where a byte above 0x7F is whitespace.  In
// code page 1252 0xA0 (no-break space) is, and it collapses as a space
// does; in the C locale it is kept as read.
#include "support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>

namespace {

const char input[] = "\xa0 key\xa0\xa0=\tvalue\xa0\\\n\xa0\xa0more\xa0\n\xa0\n";

TEST(CodePage, NoBreakSpaceCollapsesInCodePage1252)
{
    bool there = std::setlocale(LC_CTYPE, ".1252") != nullptr && std::isspace(0xa0);
    if (!there) {
        std::setlocale(LC_CTYPE, "C");
        GTEST_SKIP() << "the C runtime has no code page 1252 that calls 0xA0 whitespace";
    }
    TestStream stream(input);
    ReadAll all = read_all(stream.get());
    std::setlocale(LC_CTYPE, "C");
    ASSERT_EQ(all.lines.size(), 1u);
    EXPECT_EQ(all.lines[0].text, "key = value more");
    EXPECT_EQ(all.lines[0].counter, 2);
    EXPECT_EQ(all.final_counter, 3);
}

TEST(CodePage, NoBreakSpaceIsKeptInTheCLocale)
{
    std::setlocale(LC_CTYPE, "C");
    TestStream stream(input);
    ReadAll all = read_all(stream.get());
    ASSERT_EQ(all.lines.size(), 2u);
    EXPECT_EQ(all.lines[0].text, "\xa0 key\xa0\xa0= value\xa0\xa0\xa0more\xa0");
    EXPECT_EQ(all.lines[1].text, "\xa0");
}

} // namespace
