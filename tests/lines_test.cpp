// The C++ ranges over a stream's logical lines: the owning lines of
// vintrel_readline, and the lines of a reader.
#include "vintrel_readline.hpp"

#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace {

Numbered read_numbered(std::FILE *stream, int first_counter = 0)
{
    Numbered seen;
    for (auto &line : vintrel::lines(stream, first_counter))
        seen.emplace_back(std::string(line.text), line.number);
    return seen;
}

struct NumberCase {
    const char *what;
    std::string input;
    Numbered want;
};

void PrintTo(const NumberCase &c, std::ostream *out) { *out << c.what; }

// `number` is the last physical line that went into the line: the counter,
// plus one after a call that ended at the end of input.  A continuation
// into nothing is the one input numbered one past the end.
const NumberCase number_cases[] = {
    {"lines ended by newlines", "# head\none\n\ntwo \\\n three\n", {{"one", 2}, {"two three", 5}}},
    {"no final newline", "a\nb", {{"a", 1}, {"b", 2}}},
    {"a comment at the end", "a\nb # note", {{"a", 1}, {"b", 2}}},
    {"continuation, then a last line of spaces", "a\\\n  ", {{"a", 2}}},
    {"continuation into nothing", "x\na\\\n", {{"x", 1}, {"a", 3}}},
};

class Number : public testing::TestWithParam<NumberCase> {};

// The same on a stream that can seek and on one that cannot: the view
// only reads.
TEST_P(Number, IsTheLastPhysicalLineOfEachLine)
{
    const NumberCase &c = GetParam();
    on_file_and_pipe(c.input, [&](std::FILE *stream) {
        EXPECT_EQ(read_numbered(stream), c.want);
        EXPECT_TRUE(std::feof(stream));
    });
}

INSTANTIATE_TEST_SUITE_P(Lines, Number, testing::ValuesIn(number_cases),
                         [](const auto &info) { return test_name(info.param.what); });

// A line that ended at the end of input leaves the stream there, as the
// routine did: at its end, nothing read again.
TEST(Lines, StreamStaysWhereTheCallLeftIt)
{
    TestStream stream("x\na\\\n");
    auto view = vintrel::lines(stream.get());
    auto it = view.begin();
    ++it;
    ASSERT_TRUE(it != view.end());
    EXPECT_EQ(it->text, "a");
    EXPECT_TRUE(std::feof(stream.get()));
    EXPECT_EQ(std::ftell(stream.get()), 5);
}

TEST(Lines, RangeGivesTextNumberAndOwnership)
{
    TestStream stream("# head\nalpha  beta\n\ngamma\\\n delta\nlast");
    Numbered seen;
    vintrel::line_ptr kept;
    for (auto &line : vintrel::lines(stream.get())) {
        seen.emplace_back(std::string(line.text), line.number);
        if (line.number == 2)
            kept = std::move(line.storage);
    }
    const Numbered want = {{"alpha beta", 2}, {"gamma delta", 5}, {"last", 6}};
    EXPECT_EQ(seen, want);
    ASSERT_TRUE(kept);
    EXPECT_STREQ(kept.get(), "alpha beta");
}

// A stale error indicator says nothing about where a line stopped.
TEST(Lines, StaleErrorIndicatorLeavesNumbersRight)
{
    std::FILE *stream = pipe_holding("first\nsecond\\\nthird\nlast");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(std::fputc('x', stream), EOF);  // writing a read-only stream
    ASSERT_TRUE(std::ferror(stream));
    EXPECT_EQ(read_numbered(stream), (Numbered{{"first", 1}, {"secondthird", 3}, {"last", 4}}));
    std::fclose(stream);
}

TEST(Lines, CounterStartsWhereTheCallerSays)
{
    TestStream stream("\nx\ny");
    auto view = vintrel::lines(stream.get(), 10);
    auto it = view.begin();
    ASSERT_TRUE(it != view.end());
    EXPECT_EQ(it->text, "x");
    EXPECT_EQ(it->number, 12);
    ++it;
    ASSERT_TRUE(it != view.end());
    EXPECT_EQ(it->number, 13);
    ++it;
    EXPECT_TRUE(it == view.end());
    EXPECT_EQ(view.counter(), 12);
    EXPECT_EQ(view.status(), VINTREL_END);
}

// The number wraps with the counter, from INT_MAX to INT_MIN.
TEST(Lines, NumberWrapsWithTheCounter)
{
    TestStream stream("x");
    EXPECT_EQ(read_numbered(stream.get(), INT_MAX), (Numbered{{"x", INT_MIN}}));
}

// The first line is read once, by the first begin().
TEST(Lines, BeginAgainLosesNoLine)
{
    TestStream stream("first\nsecond\n");
    auto view = vintrel::lines(stream.get());
    auto it = view.begin();
    ASSERT_TRUE(it != view.end());
    EXPECT_EQ(it->text, "first");
    auto again = view.begin();
    ASSERT_TRUE(again != view.end());
    EXPECT_EQ(again->text, "first");
    ++again;
    ASSERT_TRUE(it != view.end());
    EXPECT_EQ(it->text, "second");
    Numbered rest;
    for (auto &line : view)
        rest.emplace_back(std::string(line.text), line.number);
    EXPECT_EQ(rest, (Numbered{{"second", 2}}));
}

// Taking a line's storage, or the whole line, ends nothing: the view ends
// where the routine returns null.  A loop left early goes on, in the next,
// from the line it stopped at.
TEST(Lines, StorageMovedOutAndLoopLeftEarly)
{
    TestStream stream("one\ntwo\nthree\nfour\n");
    auto view = vintrel::lines(stream.get());
    vintrel::line_ptr kept;
    for (auto &line : view) {
        kept = std::move(line.storage);
        break;
    }
    ASSERT_TRUE(kept);
    EXPECT_STREQ(kept.get(), "one");
    EXPECT_FALSE(std::feof(stream.get()));
    Numbered rest;
    for (auto &line : view)
        rest.emplace_back(std::string(line.text), line.number);
    EXPECT_EQ(rest, (Numbered{{"one", 1}, {"two", 2}, {"three", 3}, {"four", 4}}));
}

TEST(Lines, LineMovedOut)
{
    TestStream stream("first\nsecond\nthird\n");
    auto view = vintrel::lines(stream.get());
    auto it = view.begin();
    vintrel::line first = std::move(*it);
    EXPECT_FALSE(it == view.end());
    EXPECT_EQ(first.text, "first");
    EXPECT_EQ(first.number, 1);
    EXPECT_STREQ(first.storage.get(), "first");
    it++;
    ASSERT_TRUE(it != view.end());
    EXPECT_EQ(it->text, "second");
    ++it;
    ASSERT_TRUE(it != view.end());
    EXPECT_EQ(it->text, "third");
    ++it;
    EXPECT_TRUE(it == view.end());
}

// Each of the four comparisons, on an iterator of `View` that no view
// made, made in storage whose every byte was set first, so that one that
// left its view unset would not pass by chance.
template <class View>
void expect_default_iterator_at_end()
{
    using iterator = typename View::iterator;
    alignas(iterator) unsigned char storage[sizeof(iterator)];
    std::memset(storage, 0xa5, sizeof storage);
    const iterator &it = *new (storage) iterator;
    const typename View::sentinel end;
    EXPECT_TRUE(it == end);
    EXPECT_FALSE(it != end);
    EXPECT_TRUE(end == it);
    EXPECT_FALSE(end != it);
}

TEST(Lines, IteratorMadeByDefaultIsAtTheEnd) { expect_default_iterator_at_end<vintrel::lines_view>(); }

// The text is the whole line, NUL bytes inside it included.
TEST(Lines, TextHasTheLinesLength)
{
    using namespace std::string_literals;
    TestStream stream("a\0b c\n"s);
    std::vector<std::string> texts;
    for (auto &line : vintrel::lines(stream.get()))
        texts.emplace_back(line.text);
    EXPECT_EQ(texts, std::vector<std::string>{"a\0b c"s});
}

// errno is left as the routine left it, or as it was if it set none.
TEST(Lines, ErrnoIsTheCallersUnlessTheRoutineSetsIt)
{
    TestStream stream("a\nb");
    errno = EDOM;
    EXPECT_EQ(read_numbered(stream.get()), (Numbered{{"a", 1}, {"b", 2}}));
    EXPECT_EQ(errno, EDOM);
}

// A read error cuts a line like the end of input, and leaves its errno.
TEST(Lines, ReadErrorEndsTheLoopWithItsErrno)
{
    const std::string input = "a\nb\nc\n";
    failing_source source{input.data(), input.size(), 3, 0};
    std::FILE *stream = open_failing_stream(&source);
    ASSERT_NE(stream, nullptr);
    errno = EDOM;
    auto view = vintrel::lines(stream);
    Numbered seen;
    for (auto &line : view)
        seen.emplace_back(std::string(line.text), line.number);
    EXPECT_EQ(seen, (Numbered{{"a", 1}, {"b", 2}}));
    EXPECT_TRUE(std::ferror(stream));
    EXPECT_EQ(errno, failing_stream_errno);
    EXPECT_EQ(view.status(), VINTREL_READ_ERROR);
    std::fclose(stream);
}

// A stream that cannot be read sets no indicator: the loop ends, and its
// status says it failed, with an errno to tell why.
TEST(Lines, StreamThatCannotBeReadIsAFailure)
{
    WriteOnlyStream write_only;
    ASSERT_NE(write_only.get(), nullptr);
    errno = 0;
    auto view = vintrel::lines(write_only.get());
    EXPECT_TRUE(view.begin() == view.end());
    EXPECT_EQ(view.status(), VINTREL_READ_ERROR);
    EXPECT_NE(errno, 0);
}

#ifdef VINTREL_TEST_COOKIE_STREAMS
// Only the routine's own allocation failing is out of memory: ENOMEM
// left by the C library while the call reads to the end of input ends
// the loop as the end does.
TEST(Lines, EnomemLeftByTheCLibraryEndsTheLoopQuietly)
{
    const std::pair<std::string, Numbered> leaving_enomem[] = {
        {"# only\n# comments\n", {}},
        {"a\n# a last comment", {{"a", 1}}},
        {"a\nb", {{"a", 1}, {"b", 2}}},
    };
    for (const auto &[input, want] : leaving_enomem) {
        SCOPED_TRACE(shown(input));
        failing_source source{input.data(), input.size(), 0, 0};
        std::FILE *stream = stream_leaving_enomem(&source);
        ASSERT_NE(stream, nullptr);
        Numbered seen;
        EXPECT_NO_THROW(seen = read_numbered(stream));
        EXPECT_EQ(seen, want);
        EXPECT_TRUE(std::feof(stream));
        std::fclose(stream);
    }
}
#endif

// So does ENOMEM left from before a call that reads nothing: a stream
// already at its end ends the loop, with errno as it was; one not open
// for reading fails it, with the errno of a stream that cannot be read.
TEST(Lines, EnomemFromBeforeEndsTheLoopQuietly)
{
    TestStream at_end("x\n");
    while (std::fgetc(at_end.get()) != EOF) {
    }
    WriteOnlyStream write_only;
    ASSERT_NE(write_only.get(), nullptr);
    for (std::FILE *stream : {at_end.get(), write_only.get()}) {
        errno = ENOMEM;
        auto view = vintrel::lines(stream);
        EXPECT_NO_THROW(EXPECT_TRUE(view.begin() == view.end()));
        bool readable = stream == at_end.get();
        EXPECT_EQ(view.status(), readable ? VINTREL_END : VINTREL_READ_ERROR);
        EXPECT_EQ(errno, readable ? ENOMEM : EBADF);
    }
}

TEST(Lines, EmptyStreamGivesNoLines)
{
    TestStream stream("\n# nothing\n");
    EXPECT_TRUE(read_numbered(stream.get()).empty());
}

} // namespace

namespace {

using Spans = std::vector<std::tuple<std::string, int, int>>;

Spans read_spans(vintrel::reader &lines)
{
    Spans seen;
    for (const auto &line : lines)
        seen.emplace_back(std::string(line.text), line.first_line, line.last_line);
    return seen;
}

// Each element views the reader's block, with the first and last
// physical line of its line; the loop ends at the end, and says so.
TEST(ReaderRange, LinesWithTheirFirstAndLastLine)
{
    TestStream stream("# head\na \\\n  b\n\nc\\\n");
    vintrel::reader lines(stream.get());
    EXPECT_EQ(read_spans(lines), (Spans{{"a b", 2, 3}, {"c", 5, 5}}));
    EXPECT_EQ(lines.status(), VINTREL_END);
    EXPECT_STREQ(lines.status_text(), "end of input");
    EXPECT_EQ(lines.state().line_counter, 5);
}

TEST(ReaderRange, TextHasTheLinesLength)
{
    using namespace std::string_literals;
    TestStream stream("a\0b c\n"s);
    vintrel::reader lines(stream.get());
    EXPECT_EQ(read_spans(lines), (Spans{{"a\0b c"s, 1, 1}}));
}

TEST(ReaderRange, OptionsAndAFirstCounter)
{
    TestStream stream("\xef\xbb\xbfkey = a\\\r\n b\r\n");
    vintrel::reader lines(stream.get(), VINTREL_CRLF | VINTREL_SKIP_BOM, 0, 40);
    EXPECT_EQ(read_spans(lines), (Spans{{"key = a b", 41, 42}}));
}

// A read error ends the loop, and stays the status; the line it cut is
// not given, and state() shows its bytes.
TEST(ReaderRange, ReadErrorEndsTheLoop)
{
    const std::string input = "a\nb\nc\n";
    failing_source source{input.data(), input.size(), 3, 0};
    std::FILE *stream = open_failing_stream(&source);
    ASSERT_NE(stream, nullptr);
    vintrel::reader lines(stream);
    EXPECT_EQ(read_spans(lines), (Spans{{"a", 1, 1}}));
    EXPECT_EQ(lines.status(), VINTREL_READ_ERROR);
    EXPECT_EQ(errno, failing_stream_errno);
    EXPECT_EQ(std::string(lines.state().line, lines.state().length), "b");
    std::fclose(stream);
}

#ifdef VINTREL_TEST_COOKIE_STREAMS
// After a read error that passes, begin() goes on with the line it cut.
TEST(ReaderRange, BeginGoesOnAfterATransientReadError)
{
    const std::string input = "a\nbc\nd\n";
    failing_source source{input.data(), input.size(), 3, 0};
    std::FILE *stream = open_flaky_stream(&source);
    ASSERT_NE(stream, nullptr);
    vintrel::reader lines(stream);
    EXPECT_EQ(read_spans(lines), (Spans{{"a", 1, 1}}));
    EXPECT_EQ(lines.status(), VINTREL_READ_ERROR);
    std::clearerr(stream);
    EXPECT_EQ(read_spans(lines), (Spans{{"bc", 2, 2}, {"d", 3, 3}}));
    EXPECT_EQ(lines.status(), VINTREL_END);
    std::fclose(stream);
}
#endif

struct TooLongCase {
    const char *what;
    const char *input;
    Spans want;
    std::size_t count;
    int first_line, last_line;  // of the first line too long
};

void PrintTo(const TooLongCase &c, std::ostream *out) { *out << c.what; }

// With a longest line of 3 bytes.  The loop reads the whole input and
// ends at its end; a line too long is not an element, not even its first
// bytes.
const TooLongCase too_long_cases[] = {
    {"one_continued_in_the_middle", "ab\nlong line\\\nstill\ncd\n", {{"ab", 1, 1}, {"cd", 4, 4}}, 1, 2, 3},
    {"several_the_first_kept", "long\nab\nlonger\ncd\n", {{"ab", 2, 2}, {"cd", 4, 4}}, 2, 1, 1},
    {"the_last_without_a_newline", "ab\nlong", {{"ab", 1, 1}}, 1, 2, 2},
    {"every_line", "long\n\nlonger\n", {}, 2, 1, 1},
    {"none", "ab\ncd", {{"ab", 1, 1}, {"cd", 2, 2}}, 0, 0, 0},
};

class RangeTooLong : public testing::TestWithParam<TooLongCase> {};

TEST_P(RangeTooLong, LinesAreLeftOutAndCounted)
{
    const TooLongCase &c = GetParam();
    TestStream stream(c.input);
    vintrel::reader lines(stream.get(), 0, 3);
    EXPECT_EQ(read_spans(lines), c.want);
    EXPECT_EQ(lines.status(), VINTREL_END);
    EXPECT_EQ(lines.too_long().count, c.count);
    EXPECT_EQ(lines.too_long().first_line, c.first_line);
    EXPECT_EQ(lines.too_long().last_line, c.last_line);
}

INSTANTIATE_TEST_SUITE_P(ReaderRange, RangeTooLong, testing::ValuesIn(too_long_cases),
                         [](const auto &info) { return std::string(info.param.what); });

struct OptionsCase {
    const char *what;
    vintrel::options chosen;
    Spans want;
};

void PrintTo(const OptionsCase &c, std::ostream *out) { *out << c.what; }

// Each way of naming the options, as the constructors take them: a
// literal 0 and {} for none, each name, the two or'd, and bits named as
// options.
const std::string marked_crlf = "\xef\xbb\xbf" "a\\\r\nb\r\n";
const OptionsCase options_cases[] = {
    {"none_as_0", 0, {{"\xef\xbb\xbf" "a\\", 1, 1}, {"b", 2, 2}}},
    {"none_as_braces", {}, {{"\xef\xbb\xbf" "a\\", 1, 1}, {"b", 2, 2}}},
    {"crlf", VINTREL_CRLF, {{"\xef\xbb\xbf" "ab", 1, 2}}},
    {"skip_bom", VINTREL_SKIP_BOM, {{"a\\", 1, 1}, {"b", 2, 2}}},
    {"both", VINTREL_CRLF | VINTREL_SKIP_BOM, {{"ab", 1, 2}}},
    {"bits_named", vintrel::options(0x3u), {{"ab", 1, 2}}},
};

class RangeOptions : public testing::TestWithParam<OptionsCase> {};

TEST_P(RangeOptions, AreTakenAsNamed)
{
    const OptionsCase &c = GetParam();
    TestStream stream(marked_crlf);
    vintrel::reader lines(stream.get(), c.chosen);
    EXPECT_EQ(read_spans(lines), c.want);
    EXPECT_EQ(lines.status(), VINTREL_END);
}

INSTANTIATE_TEST_SUITE_P(ReaderRange, RangeOptions, testing::ValuesIn(options_cases),
                         [](const auto &info) { return std::string(info.param.what); });

TEST(ReaderRange, LiteralZeroOptionsBeforeALongestLine)
{
    vintrel::reader lines("ab\nlong\n", 0, 3);
    EXPECT_EQ(read_spans(lines), (Spans{{"ab", 1, 1}}));
    EXPECT_EQ(lines.too_long().count, 1u);
}

// Bits named as options that this version does not know end the loop
// before it reads anything.
TEST(ReaderRange, UnknownBitsAreToldAfterTheLoop)
{
    vintrel::reader lines("ab\n", vintrel::options(0x80u));
    EXPECT_EQ(read_spans(lines), Spans{});
    EXPECT_EQ(lines.status(), VINTREL_UNKNOWN_OPTION);
}

// A loop left early goes on, in the next, from the line it stopped at; a
// range that has ended stays ended, even once the stream could give more.
TEST(ReaderRange, LeftEarlyGoesOnEndedStaysEnded)
{
    TestStream stream("one\ntwo\nthree\n");
    vintrel::reader lines(stream.get());
    for (const auto &line : lines) {
        EXPECT_EQ(line.text, "one");
        break;
    }
    EXPECT_EQ(read_spans(lines), (Spans{{"one", 1, 1}, {"two", 2, 2}, {"three", 3, 3}}));
    std::clearerr(stream.get());
    std::rewind(stream.get());
    EXPECT_TRUE(lines.begin() == lines.end());
}

// Reads the first line of `lines` into `first`, and hands the reader back
// standing at the next.
vintrel::reader past_first_line(vintrel::reader lines, std::string &first)
{
    auto it = lines.begin();
    if (it != lines.end()) {
        first = std::string(it->text);
        ++it;
    }
    return lines;
}

// A reader returned from a function reads on in its caller.
TEST(ReaderRange, ReturnedFromAFunction)
{
    TestStream stream("# head\none\ntwo \\\n more\nthree\n");
    std::string first;
    vintrel::reader rest = past_first_line(vintrel::reader(stream.get()), first);
    EXPECT_EQ(first, "one");
    EXPECT_EQ(read_spans(rest), (Spans{{"two more", 3, 4}, {"three", 5, 5}}));
    EXPECT_EQ(rest.status(), VINTREL_END);
}

// Moved in the middle of its loop, a reader goes on from the line it
// stood at, with what it held of its source; the line viewed before the
// move stays valid, and the reader moved from is released and ended.
TEST(ReaderRange, MovedInTheMiddleOfItsLoop)
{
    const std::string input = "one\ntwo\nthree\n";
    TestStream file(input);
    std::istringstream in(input);
    vintrel::reader from_file(file.get()), from_memory{std::string_view(input)}, from_istream(in);
    for (vintrel::reader *lines : {&from_file, &from_memory, &from_istream}) {
        auto it = lines->begin();
        ASSERT_TRUE(it != lines->end());
        std::string_view first = it->text;
        vintrel::reader moved(std::move(*lines));
        EXPECT_EQ(first, "one");
        EXPECT_TRUE(it == lines->end());
        EXPECT_TRUE(lines->begin() == lines->end());
        EXPECT_EQ(lines->status(), VINTREL_END);
        EXPECT_EQ(read_spans(moved), (Spans{{"one", 1, 1}, {"two", 2, 2}, {"three", 3, 3}}));
        EXPECT_EQ(moved.status(), VINTREL_END);
    }
}

// Moved over a reader that has read, a reader takes its place: the loop
// reads on from where the one moved stood, with its numbers and its
// lines too long.
TEST(ReaderRange, MoveAssignedOverAReaderThatHasRead)
{
    TestStream first("a\nb\n");
    vintrel::reader lines(first.get());
    ASSERT_TRUE(lines.begin() != lines.end());
    vintrel::reader other("\nlong\nc\nd\n", 0, 2);
    ASSERT_TRUE(other.begin() != other.end());
    lines = std::move(other);
    EXPECT_EQ(read_spans(lines), (Spans{{"c", 3, 3}, {"d", 4, 4}}));
    EXPECT_EQ(lines.too_long().count, 1u);
    EXPECT_EQ(lines.too_long().first_line, 2);
    EXPECT_EQ(other.too_long().count, 0u);
    EXPECT_TRUE(other.begin() == other.end());
}

TEST(ReaderRange, IteratorMadeByDefaultIsAtTheEnd) { expect_default_iterator_at_end<vintrel::reader>(); }

} // namespace
