// Lines of every size around the buffer's growth points, and a logical
// line of several megabytes.
#include "support.h"

#include <gtest/gtest.h>

#include <random>

namespace {

class Lengths : public testing::TestWithParam<size_t> {};

TEST_P(Lengths, LongLineComesBackWhole)
{
    const std::string plain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!$%&()*+,-./:;<=>?@[]^_{|}~";
    std::string text;
    for (size_t i = 0; i < GetParam(); i++)
        text += plain[i % plain.size()];
    TestStream stream(text + "\nnext\n");
    ReadAll all = read_all(stream.get());
    ASSERT_EQ(all.lines.size(), 2u);
    EXPECT_EQ(all.lines[0].text, text);
    EXPECT_EQ(all.lines[1].text, "next");
}

// Whitespace around a growth point still collapses to one space: at 126
// and 254 bytes the backslash that is taken back is what made the buffer
// grow.
TEST_P(Lengths, WhitespaceAtGrowthCollapses)
{
    std::string text(GetParam(), 'x');
    TestStream stream(text + " \\\n \t b \t c\t\n");
    ReadAll all = read_all(stream.get());
    ASSERT_EQ(all.lines.size(), 1u);
    EXPECT_EQ(all.lines[0].text, text + " b c");
}

INSTANTIATE_TEST_SUITE_P(AroundGrowth, Lengths,
                         testing::Values(1, 126, 127, 128, 129, 254, 255, 256, 257, 300, 511,
                                         512, 513),
                         [](const auto &info) { return "Length" + std::to_string(info.param); });

// Several megabytes of words between random runs of whitespace and
// continuations come back as the words joined by single spaces.
TEST(Lengths, SeveralMegabytesInOneLogicalLine)
{
    std::mt19937 random(42);
    std::string input = " \t", expected;
    const char *const gaps[] = {" ", "\t", "  \t ", " \\\n", "\\\n ", "\r\f"};
    while (expected.size() < (6u << 20)) {
        std::string word(1 + random() % 12, static_cast<char>('a' + random() % 26));
        if (!expected.empty())
            expected += ' ';
        expected += word;
        input += word;
        input += gaps[random() % 6];
    }
    input += "\\\n\n";
    TestStream stream(input, 65536);
    ReadAll all = read_all(stream.get());
    ASSERT_EQ(all.lines.size(), 1u);
    EXPECT_TRUE(all.lines[0].text == expected) << "line differs";
    EXPECT_EQ(all.lines[0].text.size(), expected.size());
}

} // namespace
