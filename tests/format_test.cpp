// The format, case by case: each input with every line it yields, the
// line's length, the counter after each call and after the final null.
#include "support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>

using namespace std::string_literals;

namespace {

struct Expected {
    std::string text;
    int counter;
};

struct Case {
    const char *what;
    std::string input;
    std::vector<Expected> lines;
    int final_counter;
};

// Every byte but newline, "#" and whitespace, as one line.
std::string every_plain_byte()
{
    std::string kept;
    for (int c = 0; c < 256; c++)
        if (c != '\n' && c != '#' && c != ' ' && !(c >= '\t' && c <= '\r'))
            kept += static_cast<char>(c);
    return kept;
}

const Case cases[] = {
    {"nothing at all", "", {}, 0},
    {"an empty line", "\n", {}, 1},
    {"a line without a newline", "abc", {{"abc", 0}}, 0},
    {"a plain line", "abc\n", {{"abc", 1}}, 1},
    {"spaces around a line", "  abc  \n", {{"abc", 1}}, 1},
    {"whitespace inside collapsed", "a \t b\n", {{"a b", 1}}, 1},
    {"a continuation joins", "a\\\nb\n", {{"ab", 2}}, 2},
    {"indentation after a continuation is a space", "a\\\n  b\n", {{"a b", 2}}, 2},
    {"a space before a continuation", "a \\\nb\n", {{"a b", 2}}, 2},
    {"a backslash before a space continues nothing", "a\\ \nb\n", {{"a\\", 1}, {"b", 2}}, 2},
    {"a backslash at the end of input", "a\\", {{"a\\", 0}}, 0},
    {"a continuation into nothing", "a\\\n", {{"a", 1}}, 1},
    {"a lone continuation", "\\\n", {}, 1},
    {"two backslashes, the second continues", "a\\\\\nb\n", {{"a\\b", 2}}, 2},
    {"a continuation onto a continuation", "a\\\n\\\nb\n", {{"ab", 3}}, 3},
    {"a comment line", "# comment\nabc\n", {{"abc", 2}}, 2},
    {"a comment after a line", "abc # comment\ndef\n", {{"abc", 1}, {"def", 2}}, 2},
    {"a comment right after a word", "abc#x\n", {{"abc", 1}}, 1},
    {"a comment at the end of input", "abc#x", {{"abc", 0}}, 0},
    {"a backslash before a comment continues", "abc \\# c\nnext\n", {{"abc next", 2}}, 2},
    {"a backslash and a comment, alone, continue", "\\# x\nb\n", {{"b", 2}}, 2},
    {"a comment line after a continuation ends the line", "a\\\n# c\nb\n", {{"a", 2}, {"b", 3}}, 3},
    {"an empty line after a continuation ends the line", "a\\\n\nb\n", {{"a", 2}, {"b", 3}}, 3},
    {"empty lines between lines", "\n\n\nabc\n\n\ndef", {{"abc", 4}, {"def", 6}}, 6},
    {"only a comment", "# only a comment", {}, 0},
    {"lines of whitespace only", "\t\n \n", {}, 2},
    {"CR LF", "abc\r\n", {{"abc", 1}}, 1},
    {"a CR before a continuation", "a\r\\\nb\n", {{"a b", 2}}, 2},
    {"a vertical tab", "a\vb\n", {{"a b", 1}}, 1},
    {"a NUL inside a line", "a\0b\n"s, {{"a\0b"s, 1}}, 1},
    // Beyond the basic cases: comment and continuation corners.
    {"a comment line ending in a backslash", "#\n#\\\nx\n", {{"x", 3}}, 3},
    {"a comment after a word ending in a backslash", "a#b\\\nc\n", {{"a", 1}, {"c", 2}}, 2},
    {"a continuation, then a backslash at the end", "a\\\n\\", {{"a\\", 1}}, 1},
    {"spaces around two continuations", "a \\\n \\\n b \n", {{"a b", 3}}, 3},
    {"every whitespace byte around and inside", "\f\v\r a \f\v\r b \f\v\r\n", {{"a b", 1}}, 1},
    {"a backslash before a comment, then the end", "x\\#\n", {{"x", 1}}, 1},
    // Only a backslash collected on the physical line continues it: one
    // that a continuation left last does not, and a line that collects
    // nothing after a continuation ends the logical line.
    {"a backslash left by a continuation, then an empty line", "path = C:\\\\\n\nnext = 1\n", {{"path = C:\\", 2}, {"next = 1", 3}}, 3},
    {"a backslash left by a continuation, then a comment line", "x = a\\\\\n# note\ny = 2\n", {{"x = a\\", 2}, {"y = 2", 3}}, 3},
    {"a backslash left by a continuation, then empty lines", "x = \\\\\n\n\ny = 2\n", {{"x = \\", 2}, {"y = 2", 4}}, 4},
    {"only a backslash left by a continuation", "\\\\\n\na\n", {{"\\", 2}, {"a", 3}}, 3},
    {"a backslash left by a continuation, then a line of spaces", "x = a\\\\\n   \ny = 2\n", {{"x = a\\", 2}, {"y = 2", 3}}, 3},
    {"a backslash left by a continuation, then a lone continuation", "a\\\\\n\\\n\nb\n", {{"a\\", 3}, {"b", 4}}, 4},
    {"backslashes left by two continuations", "a\\\\\n\\\\\nb\n", {{"a\\\\b", 3}}, 3},
    // Bytes kept as read, NUL and 0x80-0xFF among them, and every
    // whitespace byte collapsed.
    {"every byte kept as read", every_plain_byte() + "\n", {{every_plain_byte(), 1}}, 1},
    {"NUL bytes, and a last line of one", "\0\0 x\0 \n\0"s, {{"\0\0 x\0"s, 1}, {"\0"s, 1}}, 1},
    {"bytes from 0x80 up kept", "\xa0x\xa0 \x85\xff\n", {{"\xa0x\xa0 \x85\xff", 1}}, 1},
    {"each whitespace byte between words", "a\t\v\f\r b\rc\vd\fe\n", {{"a b c d e", 1}}, 1},
};

void PrintTo(const Case &c, std::ostream *out) { *out << c.what << ": " << shown(c.input); }

class Table : public testing::TestWithParam<Case> {};

// Every line, its length, the counter and the stream position after each
// call: a line that ended at a newline leaves the stream just past it.
TEST_P(Table, LinesCountersAndPositions)
{
    const Case &c = GetParam();
    SCOPED_TRACE(shown(c.input));
    for (size_t buffer_size : {size_t(1), size_t(3), size_t(4096)}) {
        TestStream stream(c.input, buffer_size);
        ReadAll all = read_all(stream.get());
        ASSERT_EQ(all.lines.size(), c.lines.size());
        for (size_t i = 0; i < c.lines.size(); i++) {
            EXPECT_EQ(all.lines[i].text, c.lines[i].text) << "line " << i;
            EXPECT_EQ(all.lines[i].counter, c.lines[i].counter) << "line " << i;
            long expected = all.lines[i].at_eof ? static_cast<long>(c.input.size())
                                                : offset_after_newline(c.input, all.lines[i].counter);
            EXPECT_EQ(all.lines[i].position, expected) << "line " << i;
        }
        EXPECT_EQ(all.final_counter, c.final_counter);
        EXPECT_EQ(std::ftell(stream.get()), static_cast<long>(c.input.size()));
    }
}

// Null out-parameters change nothing about the lines: with either or both
// null, every line, its length and counter where asked for, are the
// table's, and the stream's position and end-of-file indicator after each
// call are those read with both given.
TEST_P(Table, NullCounterAndLength)
{
    const Case &c = GetParam();
    SCOPED_TRACE(shown(c.input));
    TestStream given_both(c.input);
    const ReadAll want = read_all(given_both.get());
    ASSERT_EQ(want.lines.size(), c.lines.size());
    for (bool count : {false, true}) {
        for (bool measure : {false, true}) {
            SCOPED_TRACE(std::string(count ? "" : "no counter ") + (measure ? "" : "no length"));
            TestStream stream(c.input);
            int counter = 0;
            size_t length = 12345;
            for (size_t i = 0; i < c.lines.size(); i++) {
                char *line = vintrel_readline(stream.get(), count ? &counter : nullptr,
                                              measure ? &length : nullptr);
                ASSERT_NE(line, nullptr);
                const Expected &table = c.lines[i];
                EXPECT_EQ(std::memcmp(line, table.text.c_str(), table.text.size() + 1), 0);
                if (measure) {
                    EXPECT_EQ(length, table.text.size());
                }
                if (count) {
                    EXPECT_EQ(counter, table.counter);
                }
                EXPECT_EQ(std::ftell(stream.get()), want.lines[i].position) << "line " << i;
                EXPECT_EQ(std::feof(stream.get()) != 0, want.lines[i].at_eof) << "line " << i;
                std::free(line);
            }
            length = 12345;
            EXPECT_EQ(vintrel_readline(stream.get(), count ? &counter : nullptr,
                                       measure ? &length : nullptr),
                      nullptr);
            EXPECT_EQ(length, 12345u) << "length written on a null result";
            if (count) {
                EXPECT_EQ(counter, c.final_counter);
            }
            EXPECT_EQ(std::ftell(stream.get()), static_cast<long>(c.input.size()));
            EXPECT_TRUE(std::feof(stream.get()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Format, Table, testing::ValuesIn(cases),
                         [](const auto &info) { return test_name(info.param.what); });

TEST(Counter, StartsFromTheCallersValue)
{
    TestStream stream("\n\nx\n\ny\n");
    ReadAll all = read_all(stream.get(), 100);
    ASSERT_EQ(all.lines.size(), 2u);
    EXPECT_EQ(all.lines[0].counter, 103);
    EXPECT_EQ(all.lines[1].counter, 105);
}

TEST(Counter, WrapsAtIntMaxWithoutOverflow)
{
    TestStream stream("\n\nx\n");
    int counter = INT_MAX - 1;
    char *line = vintrel_readline(stream.get(), &counter, nullptr);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(counter, INT_MIN + 1);
    std::free(line);
}

// Calls on an exhausted stream keep returning null and change nothing.
TEST(EndOfInput, RepeatedCallsStayNull)
{
    TestStream stream("x");
    ReadAll all = read_all(stream.get());
    ASSERT_EQ(all.lines.size(), 1u);
    int counter = 7;
    size_t length = 99;
    EXPECT_EQ(vintrel_readline(stream.get(), &counter, &length), nullptr);
    EXPECT_EQ(counter, 7);
    EXPECT_EQ(length, 99u);
}

} // namespace
