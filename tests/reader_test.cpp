// The reader, through every build of the library: its options and
// longest line, what each call reports however the stream's indicators
// stood before it, the physical lines of each logical line, and a line
// that a read error cut, gone on with after clearerr.
#include "allocation_watch.h"
#include "differential.h"
#include "support.h"
#include "test_policy.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <tuple>

using namespace std::string_literals;

namespace {

struct Outcome {
    int status;
    std::string text;  // of a line, a line too long or one a read error cut
    int first_line;    // of every outcome but the end
    int last_line;
};

bool operator==(const Outcome &a, const Outcome &b)
{
    return a.status == b.status && a.text == b.text && a.first_line == b.first_line &&
           a.last_line == b.last_line;
}

void PrintTo(const Outcome &o, std::ostream *out)
{
    *out << vintrel_status_text(o.status) << " \"" << shown(o.text) << "\" " << o.first_line << "-"
         << o.last_line;
}

// A reader of a stream through one build: zeroed, as a reader of a
// stream may be.
struct ReaderOf {
    const RoutineBuild &build;
    vintrel_reader state = {};

    ReaderOf(const RoutineBuild &b, std::FILE *stream, unsigned options = 0, size_t max_length = 0,
           int line_counter = 0)
        : build(b)
    {
        state.stream = stream;
        state.options = options;
        state.max_length = max_length;
        state.line_counter = line_counter;
    }
    ~ReaderOf() { build.release(&state); }
    ReaderOf(const ReaderOf &) = delete;
    ReaderOf &operator=(const ReaderOf &) = delete;

    // One call, with what it reported.
    Outcome next()
    {
        int status = build.next(&state);
        Outcome o = {status, "", 0, 0};
        if (status == VINTREL_LINE || status == VINTREL_TOO_LONG || status == VINTREL_READ_ERROR) {
            EXPECT_EQ(state.line[state.length], '\0');
            o.text.assign(state.line, state.length);
        } else {
            EXPECT_EQ(state.line, nullptr);
            EXPECT_EQ(state.length, 0u);
        }
        if (status != VINTREL_END) {
            o.first_line = state.first_line;
            o.last_line = state.last_line;
        }
        return o;
    }

    // Every call until the end or a read error.
    std::vector<Outcome> read()
    {
        std::vector<Outcome> seen;
        for (;;) {
            seen.push_back(next());
            int status = seen.back().status;
            if (status != VINTREL_LINE && status != VINTREL_TOO_LONG && status != VINTREL_NO_MEMORY)
                return seen;
        }
    }
};

std::vector<Outcome> read_with(const RoutineBuild &build, std::FILE *stream, unsigned options = 0,
                               size_t max_length = 0, int line_counter = 0)
{
    return ReaderOf(build, stream, options, max_length, line_counter).read();
}

// A table's rows through every build the test policy chooses, each test
// named by its build and what its row shows.
template <class Row, size_t n>
auto through_every_build(const Row (&rows)[n])
{
    return testing::Combine(testing::ValuesIn(tested_ways()), testing::ValuesIn(rows));
}

struct NamedByWhat {
    template <class Row>
    std::string operator()(const testing::TestParamInfo<std::tuple<RoutineBuild, Row>> &info) const
    {
        return std::string(std::get<0>(info.param).name) + "_" +
               test_name(std::get<1>(info.param).what);
    }
};

const int LINE = VINTREL_LINE, TOO_LONG = VINTREL_TOO_LONG, END = VINTREL_END;

struct OptionCase {
    const char *what;
    std::string input;
    unsigned options;
    size_t max_length;
    std::vector<Outcome> want;
};

void PrintTo(const OptionCase &c, std::ostream *out) { *out << c.what; }

const OptionCase option_cases[] = {
    // A CR before a newline belongs to the newline, and only there.
    {"CR LF continues", "a\\\r\nb\r\n", VINTREL_CRLF, 0, {{LINE, "ab", 1, 2}, {END, "", 0, 0}}},
    {"CR LF as bytes", "a\\\r\nb\r\n", 0, 0, {{LINE, "a\\", 1, 1}, {LINE, "b", 2, 2}, {END, "", 0, 0}}},
    {"a lone CR is whitespace", "a\rb\r\n", VINTREL_CRLF, 0, {{LINE, "a b", 1, 1}, {END, "", 0, 0}}},
    {"CR CR LF", "a\r\r\n\r\n", VINTREL_CRLF, 0, {{LINE, "a", 1, 1}, {END, "", 0, 0}}},
    {"CR at the end", "a\\\r", VINTREL_CRLF, 0, {{LINE, "a\\", 1, 1}, {END, "", 0, 0}}},
    {"a comment before CR LF", "a\\# c\r\nb\r\n", VINTREL_CRLF, 0, {{LINE, "ab", 1, 2}, {END, "", 0, 0}}},
    // A byte order mark first in the stream, and only there.
    {"byte order mark", "\xef\xbb\xbfkey = v\n", VINTREL_SKIP_BOM, 0,
     {{LINE, "key = v", 1, 1}, {END, "", 0, 0}}},
    {"byte order mark kept", "\xef\xbb\xbfkey\n", 0, 0, {{LINE, "\xef\xbb\xbfkey", 1, 1}, {END, "", 0, 0}}},
    {"the start of a mark", "\xef\xbbx\n", VINTREL_SKIP_BOM, 0, {{LINE, "\xef\xbbx", 1, 1}, {END, "", 0, 0}}},
    {"the start of a mark, then the end", "\xef\xbb", VINTREL_SKIP_BOM, 0,
     {{LINE, "\xef\xbb", 1, 1}, {END, "", 0, 0}}},
    {"a mark alone", "\xef\xbb\xbf", VINTREL_SKIP_BOM, 0, {{END, "", 0, 0}}},
    {"a mark not first", "a\n\xef\xbb\xbf" "b\n", VINTREL_SKIP_BOM, 0,
     {{LINE, "a", 1, 1}, {LINE, "\xef\xbb\xbf" "b", 2, 2}, {END, "", 0, 0}}},
    {"both options", "\xef\xbb\xbf" "a \\\r\n b\r\n", VINTREL_CRLF | VINTREL_SKIP_BOM, 0,
     {{LINE, "a b", 1, 2}, {END, "", 0, 0}}},
    // The longest line, one short of a line, at it and one past it; the
    // line past it is read to its end, and the next line is read whole.
    {"one short of the longest", "abcd\nx\n", 0, 5, {{LINE, "abcd", 1, 1}, {LINE, "x", 2, 2}, {END, "", 0, 0}}},
    {"at the longest", "abcde\nx\n", 0, 5, {{LINE, "abcde", 1, 1}, {LINE, "x", 2, 2}, {END, "", 0, 0}}},
    {"one past the longest", "abcdef\nx\n", 0, 5, {{TOO_LONG, "abcde", 1, 1}, {LINE, "x", 2, 2}, {END, "", 0, 0}}},
    {"whitespace after the longest", "abcde  \t\nx\n", 0, 5,
     {{LINE, "abcde", 1, 1}, {LINE, "x", 2, 2}, {END, "", 0, 0}}},
    {"a space inside, past the longest", "abcde f\nx\n", 0, 5,
     {{TOO_LONG, "abcde", 1, 1}, {LINE, "x", 2, 2}, {END, "", 0, 0}}},
    // Falling inside a continuation, and inside a comment.
    {"at the longest over a continuation", "abc\\\nde\nx\n", 0, 5,
     {{LINE, "abcde", 1, 2}, {LINE, "x", 3, 3}, {END, "", 0, 0}}},
    {"past the longest over a continuation", "abc\\\ndef\nx\n", 0, 5,
     {{TOO_LONG, "abcde", 1, 2}, {LINE, "x", 3, 3}, {END, "", 0, 0}}},
    {"the backslash past the longest, taken back", "abcde\\\n\nx\n", 0, 5,
     {{LINE, "abcde", 1, 2}, {LINE, "x", 3, 3}, {END, "", 0, 0}}},
    {"backslashes past the longest, one taken back", "abcde\\\\\\\n\n\n\nx\n", 0, 5,
     {{TOO_LONG, "abcde", 1, 2}, {LINE, "x", 5, 5}, {END, "", 0, 0}}},
    {"a backslash at the longest that a continuation left", "abcd\\\\\n\nx\n", 0, 5,
     {{LINE, "abcd\\", 1, 2}, {LINE, "x", 3, 3}, {END, "", 0, 0}}},
    {"a backslash past the longest that a continuation left", "abcde\\\\\n\nx\n", 0, 5,
     {{TOO_LONG, "abcde", 1, 2}, {LINE, "x", 3, 3}, {END, "", 0, 0}}},
    {"a backslash past it after a space, taken back twice", "abcde \\\n\\\n\nx\n", 0, 5,
     {{LINE, "abcde", 1, 3}, {LINE, "x", 4, 4}, {END, "", 0, 0}}},
    {"a space and a backslash past it, taken back", "abcde \\\n\nx\n", 0, 5,
     {{LINE, "abcde", 1, 2}, {LINE, "x", 3, 3}, {END, "", 0, 0}}},
    {"a space and a backslash past a backslash at it", "abcd\\ \\\n\nx\n", 0, 5,
     {{LINE, "abcd\\", 1, 2}, {LINE, "x", 3, 3}, {END, "", 0, 0}}},
    {"a backslash past it, kept", "abcde\\ \nx\n", 0, 5,
     {{TOO_LONG, "abcde", 1, 1}, {LINE, "x", 2, 2}, {END, "", 0, 0}}},
    {"a comment at the longest", "abcde# a long comment\nx\n", 0, 5,
     {{LINE, "abcde", 1, 1}, {LINE, "x", 2, 2}, {END, "", 0, 0}}},
    {"a comment past the longest", "abcdef # a comment\nx\n", 0, 5,
     {{TOO_LONG, "abcde", 1, 1}, {LINE, "x", 2, 2}, {END, "", 0, 0}}},
    {"continued past the longest", "abcdef\\\n  more \\\n\\\nstill # c\nnext\n", 0, 5,
     {{TOO_LONG, "abcde", 1, 4}, {LINE, "next", 5, 5}, {END, "", 0, 0}}},
    {"continued into nothing past the longest", "abcdef\\\n", 0, 5,
     {{TOO_LONG, "abcde", 1, 1}, {END, "", 0, 0}}},
    {"a longest line of one byte", "\xef\xbbxy\n", VINTREL_SKIP_BOM, 1,
     {{TOO_LONG, "\xef", 1, 1}, {END, "", 0, 0}}},
    {"CR LF past the longest", "abcde\\\r\n\r\nx\r\n", VINTREL_CRLF, 5,
     {{LINE, "abcde", 1, 2}, {LINE, "x", 3, 3}, {END, "", 0, 0}}},
};

class Options : public testing::TestWithParam<std::tuple<RoutineBuild, OptionCase>> {};

// Each case through buffers that cut the input anywhere, and a large one.
TEST_P(Options, LinesAndOutcomes)
{
    const auto &[build, c] = GetParam();
    for (size_t buffer_size : {size_t(1), size_t(3), size_t(4096)}) {
        TestStream stream(c.input, buffer_size);
        EXPECT_EQ(read_with(build, stream.get(), c.options, c.max_length), c.want)
            << "buffer of " << buffer_size;
        EXPECT_EQ(std::ftell(stream.get()), static_cast<long>(c.input.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Reader, Options, through_every_build(option_cases), NamedByWhat());

class Reader : public testing::TestWithParam<RoutineBuild> {
protected:
    const RoutineBuild &build() const { return GetParam(); }
};

// Without options the reader gives vintrel_readline's lines, counter
// and position, call by call.
TEST_P(Reader, WithoutOptionsReadsAsVintrelReadline)
{
    const std::string input = "# head\n  key =\tvalue \\\n  more  # note\n\n\\\n\na\\\\\nb\n\xa0\0x\nlast"s;
    for (size_t buffer_size : {size_t(0), size_t(5), size_t(4096)}) {
        TestStream by_routine(input, buffer_size), by_reader(input, buffer_size);
        ReaderOf reader(build(), by_reader.get());
        int counter = 0;
        size_t length = 0;
        while (char *line = build().readline(by_routine.get(), &counter, &length)) {
            ASSERT_EQ(build().next(&reader.state), VINTREL_LINE);
            EXPECT_EQ(std::string(reader.state.line, reader.state.length), std::string(line, length));
            EXPECT_EQ(reader.state.line_counter, counter);
            EXPECT_EQ(std::ftell(by_reader.get()), std::ftell(by_routine.get()));
            std::free(line);
        }
        EXPECT_EQ(build().next(&reader.state), VINTREL_END);
        EXPECT_EQ(reader.state.line_counter, counter);
    }
}

struct NumberCase {
    const char *what;
    std::string input;
    int line_counter;  // where the count starts
    std::vector<Outcome> want;
};

void PrintTo(const NumberCase &c, std::ostream *out) { *out << c.what; }

const NumberCase number_cases[] = {
    {"blank and comment lines before", "\n# c\n  \n\tkey\n", 0, {{LINE, "key", 4, 4}, {END, "", 0, 0}}},
    {"continuations", "a \\\n b\\\n\\\nc\nd\n", 0, {{LINE, "a bc", 1, 4}, {LINE, "d", 5, 5}, {END, "", 0, 0}}},
    {"a last line with no newline", "a\nb", 0, {{LINE, "a", 1, 1}, {LINE, "b", 2, 2}, {END, "", 0, 0}}},
    {"a comment last, no newline", "a\nb # c", 0, {{LINE, "a", 1, 1}, {LINE, "b", 2, 2}, {END, "", 0, 0}}},
    {"a backslash and newline as the very last bytes", "x\na\\\n", 0,
     {{LINE, "x", 1, 1}, {LINE, "a", 2, 2}, {END, "", 0, 0}}},
    {"a continuation, then a last line of spaces", "a\\\n  ", 0, {{LINE, "a", 1, 2}, {END, "", 0, 0}}},
    {"a line emptied by a continuation", "\\\n\\\nab\n", 0, {{LINE, "ab", 3, 3}, {END, "", 0, 0}}},
    {"counted from a stream partly read", "\nx\ny", 10, {{LINE, "x", 12, 12}, {LINE, "y", 13, 13}, {END, "", 0, 0}}},
    {"wrapping past INT_MAX", "\na\\\nb", INT_MAX - 1,
     {{LINE, "ab", INT_MIN, INT_MIN + 1}, {END, "", 0, 0}}},
};

class Numbers : public testing::TestWithParam<std::tuple<RoutineBuild, NumberCase>> {};

TEST_P(Numbers, FirstAndLastPhysicalLine)
{
    const auto &[build, c] = GetParam();
    on_file_and_pipe(c.input, [&, &build = build, &c = c](std::FILE *stream) {
        EXPECT_EQ(read_with(build, stream, 0, 0, c.line_counter), c.want);
    });
}

INSTANTIATE_TEST_SUITE_P(Reader, Numbers, through_every_build(number_cases), NamedByWhat());

const int READ_ERROR = VINTREL_READ_ERROR;

// A read error in the middle of a line: the call that meets it reports
// it at once, with the C library's errno, and shows the bytes of the
// line collected so far, numbered from where the line began to the line
// the read failed in.  Every call into the failing stream reports the
// same again.
TEST_P(Reader, ReadErrorReportedAtOnceWithTheLineItCut)
{
    const std::string input = "a\nb \\\ncd\nnever read\n";
    failing_source source{input.data(), input.size(), 8, 0};
    std::FILE *stream = open_failing_stream(&source);
    ASSERT_NE(stream, nullptr);
    {
        ReaderOf reader(build(), stream);
        errno = EDOM;
        EXPECT_EQ(reader.read(), (std::vector<Outcome>{{LINE, "a", 1, 1}, {READ_ERROR, "b cd", 2, 3}}));
        EXPECT_EQ(errno, failing_stream_errno);
        EXPECT_EQ(reader.read(), (std::vector<Outcome>{{READ_ERROR, "b cd", 2, 3}}));
    }
    std::fclose(stream);
}

// The tests of a line a read error cut, which a stream whose read fails
// once shows.
#ifdef VINTREL_TEST_COOKIE_STREAMS
struct CutCase {
    const char *what;
    std::string input;
    size_t fail_at;  // the read of this byte fails, once
    unsigned options;
    size_t max_length;
    Outcome error;   // what the call that meets the failure reports
};

void PrintTo(const CutCase &c, std::ostream *out) { *out << c.what; }

// A transient failure, where a line was cut in each way the rules can
// cut it: after clearerr the reader goes on with the same line, and
// reads what a read that never failed reads, with the same numbers.
const CutCase cut_cases[] = {
    {"in a word", "key = 2\nnext\n", 7, 0, 0, {READ_ERROR, "key = 2", 1, 1}},
    {"after a continuation", "a = 12\\\n3\nnext\n", 8, 0, 0, {READ_ERROR, "a = 12", 1, 2}},
    {"after a continuation, where the input ends", "a\\\n", 3, 0, 0, {READ_ERROR, "a", 1, 2}},
    {"before the backslash's newline", "a = 12\\\n3\nnext\n", 7, 0, 0, {READ_ERROR, "a = 12\\", 1, 1}},
    {"in a comment", "# head line\nnext\n", 3, 0, 0, {READ_ERROR, "", 1, 1}},
    {"in a comment after a backslash", "a\\# c\nb\n", 4, 0, 0, {READ_ERROR, "a\\", 1, 1}},
    {"between CR and LF", "a\\\r\nb\r\n", 3, VINTREL_CRLF, 0, {READ_ERROR, "a\\", 1, 1}},
    {"in a byte order mark", "\xef\xbb\xbfkey\n", 2, VINTREL_SKIP_BOM, 0, {READ_ERROR, "", 1, 1}},
    {"before a byte order mark", "\xef\xbb\xbfkey\n", 0, VINTREL_SKIP_BOM, 0, {READ_ERROR, "", 1, 1}},
    {"before a mark that is not first", "ab\xef\xbb\xbf" "cd\n", 2, VINTREL_SKIP_BOM, 0,
     {READ_ERROR, "ab", 1, 1}},
    {"past the longest", "abcdef\\\nx\ny\n", 7, 0, 5, {READ_ERROR, "abcde", 1, 1}},
    {"past the longest, backslashes", "abcde\\\\\n\nx\n", 7, 0, 5, {READ_ERROR, "abcde", 1, 1}},
    {"past the longest, a space and a backslash", "abcd\\ \\\n\nx\n", 7, 0, 5,
     {READ_ERROR, "abcd\\", 1, 1}},
    {"before a value that a block holds whole", "key = value\nand a line long enough\n", 6, 0, 0,
     {READ_ERROR, "key = ", 1, 1}},
    {"in whitespace before a line", "  \n\t\n  key\n", 4, 0, 0, {READ_ERROR, "", 2, 2}},
    // Where a continuation left a backslash last, the physical line after
    // it has collected nothing yet: a newline there ends the line.
    {"in a comment after a continuation that left a backslash", "a\\\\\n# c\nb\n", 5, 0, 0,
     {READ_ERROR, "a\\", 1, 2}},
    {"between CR and LF after a continuation that left a backslash", "a\\\\\r\n\r\nb\r\n", 6,
     VINTREL_CRLF, 0, {READ_ERROR, "a\\", 1, 2}},
    {"after a continuation that left a backslash at the longest", "abcd\\\\\n\nx\n", 7, 0, 5,
     {READ_ERROR, "abcd\\", 1, 2}},
    {"past the longest, before the backslash's newline", "abcde\\\n\nx\n", 6, 0, 5,
     {READ_ERROR, "abcde", 1, 1}},
};

class Cut : public testing::TestWithParam<std::tuple<RoutineBuild, CutCase>> {};

// Through no buffer, one of a byte and a large one; and with the caller
// looking at the next byte after clearerr (getc, then ungetc), so that
// the stream's buffer holds the rest of the line when the reader goes on.
TEST_P(Cut, GoesOnAfterClearerrAsIfNoReadFailed)
{
    const auto &[build, c] = GetParam();
    TestStream whole(c.input);
    std::vector<Outcome> want = read_with(build, whole.get(), c.options, c.max_length);
    for (bool peek : {false, true}) {
        for (size_t buffer_size : {size_t(0), size_t(1), size_t(4096)}) {
            failing_source source{c.input.data(), c.input.size(), c.fail_at, 0};
            std::FILE *stream = open_flaky_stream(&source);
            ASSERT_NE(stream, nullptr);
            std::vector<char> buffer(buffer_size);
            ASSERT_EQ(setvbuf_with(stream, buffer.data(), buffer_size), 0);
            {
                ReaderOf reader(build, stream, c.options, c.max_length);
                std::vector<Outcome> got = reader.read();
                ASSERT_FALSE(got.empty());
                EXPECT_EQ(got.back(), c.error) << "buffer of " << buffer_size;
                got.pop_back();
                std::clearerr(stream);
                if (peek) {
                    int next = std::getc(stream);
                    if (next != EOF) {
                        ASSERT_EQ(std::ungetc(next, stream), next);
                    }
                }
                std::vector<Outcome> rest = reader.read();
                got.insert(got.end(), rest.begin(), rest.end());
                EXPECT_EQ(got, want) << "buffer of " << buffer_size << (peek ? ", peeked" : "");
            }
            std::fclose(stream);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Reader, Cut, through_every_build(cut_cases), NamedByWhat());

// The numbers of a line that a read error cut are the reader's own: the
// caller may write the public fields in between.
TEST_P(Reader, NumbersOfACutLineAreTheReadersOwn)
{
    const std::string input = "x\n\na \\\nb\n";
    failing_source source{input.data(), input.size(), 7, 0};
    std::FILE *stream = open_flaky_stream(&source);
    ASSERT_NE(stream, nullptr);
    {
        ReaderOf reader(build(), stream);
        EXPECT_EQ(reader.read(), (std::vector<Outcome>{{LINE, "x", 1, 1}, {READ_ERROR, "a ", 3, 4}}));
        reader.state.first_line = reader.state.last_line = -777;
        std::clearerr(stream);
        EXPECT_EQ(reader.read(), (std::vector<Outcome>{{LINE, "a b", 3, 4}, {END, "", 0, 0}}));
    }
    std::fclose(stream);
}

// A longest line changed between a read error and the call that goes on
// with the line it cut: the line shows only bytes it kept, and never
// loses one.  One cut past its longest keeps that longest; one cut within
// it goes on under the new longest, or the bytes it kept where they are
// more.
TEST_P(Reader, LongestChangedBeforeACutLineGoesOn)
{
    struct Change {
        const char *what;
        std::string input;
        size_t fail_at, before, after;
        std::vector<Outcome> want;  // after the read error
    };
    const Change changes[] = {
        {"raised past the longest", "abcdefgh\nx\n", 6, 4, 100,
         {{TOO_LONG, "abcd", 1, 1}, {LINE, "x", 2, 2}, {END, "", 0, 0}}},
        {"raised past the longest, before a backslash taken back", "abcd\\\nx\n", 5, 4, 100,
         {{TOO_LONG, "abcd", 1, 2}, {END, "", 0, 0}}},
        {"raised in the line", "abcdefgh\nx\n", 6, 7, 100,
         {{LINE, "abcdefgh", 1, 1}, {LINE, "x", 2, 2}, {END, "", 0, 0}}},
        {"lowered below the bytes kept", "abcdefgh\nx\n", 6, 0, 2,
         {{TOO_LONG, "abcdef", 1, 1}, {LINE, "x", 2, 2}, {END, "", 0, 0}}},
        {"lowered below the bytes kept, the line ending there", "abcdef\nxyz\n", 6, 0, 2,
         {{LINE, "abcdef", 1, 1}, {TOO_LONG, "xy", 2, 2}, {END, "", 0, 0}}},
    };
    for (const Change &change : changes) {
        failing_source source{change.input.data(), change.input.size(), change.fail_at, 0};
        std::FILE *stream = open_flaky_stream(&source);
        ASSERT_NE(stream, nullptr);
        {
            ReaderOf reader(build(), stream, 0, change.before);
            ASSERT_EQ(reader.next().status, READ_ERROR) << change.what;
            reader.state.max_length = change.after;
            std::clearerr(stream);
            EXPECT_EQ(reader.read(), change.want) << change.what;
        }
        std::fclose(stream);
    }
}
#endif

// A reader has started once it has read a byte: a mark after a first
// call that met only the end is still the first thing read, and skipped.
TEST_P(Reader, MarkAfterAnEndIsStillFirst)
{
    TestStream stream("");
    ReaderOf reader(build(), stream.get(), VINTREL_SKIP_BOM);
    EXPECT_EQ(reader.next().status, END);
    const char more[] = "\xef\xbb\xbf" "abc\n";
    ASSERT_EQ(std::fwrite(more, 1, sizeof more - 1, stream.get()), sizeof more - 1);
    std::rewind(stream.get());
    EXPECT_EQ(reader.read(), (std::vector<Outcome>{{LINE, "abc", 1, 1}, {END, "", 0, 0}}));
}

#ifdef VINTREL_TEST_COOKIE_STREAMS
// A reader that read a byte of its stream has started, whatever the call
// then met: a mark after it is not first, and its bytes are the line's.
TEST_P(Reader, MarkAfterAByteReadIsNotFirst)
{
    // A mark skipped, then a read error: a second mark after it is bytes.
    const std::string twice = "\xef\xbb\xbf\xef\xbb\xbf" "a\n";
    failing_source source{twice.data(), twice.size(), 3, 0};
    std::FILE *stream = open_flaky_stream(&source);
    ASSERT_NE(stream, nullptr);
    {
        ReaderOf reader(build(), stream, VINTREL_SKIP_BOM);
        EXPECT_EQ(reader.next(), (Outcome{READ_ERROR, "", 1, 1}));
        std::clearerr(stream);
        EXPECT_EQ(reader.read(), (std::vector<Outcome>{{LINE, "\xef\xbb\xbf" "a", 1, 1}, {END, "", 0, 0}}));
    }
    std::fclose(stream);

    // The start of a mark, then the end: a mark that comes after it is
    // not first.
    TestStream start("\xef");
    ReaderOf reader(build(), start.get(), VINTREL_SKIP_BOM);
    EXPECT_EQ(reader.read(), (std::vector<Outcome>{{LINE, "\xef", 1, 1}, {END, "", 0, 0}}));
    const char more[] = "\xef\xbb\xbf" "b\n";
    ASSERT_EQ(std::fseek(start.get(), 0, SEEK_END), 0);
    ASSERT_EQ(std::fwrite(more, 1, sizeof more - 1, start.get()), sizeof more - 1);
    ASSERT_EQ(std::fseek(start.get(), 1, SEEK_SET), 0);
    EXPECT_EQ(reader.read(), (std::vector<Outcome>{{LINE, "\xef\xbb\xbf" "b", 1, 1}, {END, "", 0, 0}}));
}

// Released, a reader forgets the line a read error cut: it reads from
// where its stream stands, as on a first call.
TEST_P(Reader, ReleaseForgetsTheLineCut)
{
    const std::string input = "ab\ncd\n";
    failing_source source{input.data(), input.size(), 1, 0};
    std::FILE *stream = open_flaky_stream(&source);
    ASSERT_NE(stream, nullptr);
    {
        ReaderOf reader(build(), stream);
        EXPECT_EQ(reader.read(), (std::vector<Outcome>{{READ_ERROR, "a", 1, 1}}));
        build().release(&reader.state);
        std::clearerr(stream);
        EXPECT_EQ(reader.read(),
                  (std::vector<Outcome>{{LINE, "b", 1, 1}, {LINE, "cd", 2, 2}, {END, "", 0, 0}}));
    }
    std::fclose(stream);
}
#endif

enum class Before { clean, error_set, end_set };

struct IndicatorCase {
    const char *what;
    Before before;
    std::string input;
    size_t fail_at;  // npos: no read error
    std::vector<Outcome> want;
};

void PrintTo(const IndicatorCase &c, std::ostream *out) { *out << c.what; }

const size_t never = std::string::npos;

// Each outcome, on a stream whose indicators were clear before the first
// call, and set: an indicator from before says nothing about the call.
// One set from before that the C library keeps to (the end of file) is
// the stream's end.
const IndicatorCase indicator_cases[] = {
    {"lines, then the end", Before::clean, "a\nb", never, {{LINE, "a", 1, 1}, {LINE, "b", 2, 2}, {END, "", 0, 0}}},
    {"lines, then the end, after an error", Before::error_set, "a\nb", never,
     {{LINE, "a", 1, 1}, {LINE, "b", 2, 2}, {END, "", 0, 0}}},
    {"a stream already at its end", Before::end_set, "a\nb", never, {{END, "", 0, 0}}},
    {"a read error", Before::clean, "a\nbc\n", 3, {{LINE, "a", 1, 1}, {READ_ERROR, "b", 2, 2}}},
    {"a read error, after an error", Before::error_set, "a\nbc\n", 3,
     {{LINE, "a", 1, 1}, {READ_ERROR, "b", 2, 2}}},
    {"a read error before any line", Before::clean, "abc\n", 0, {{READ_ERROR, "", 1, 1}}},
    {"a read error before any line, after an error", Before::error_set, "abc\n", 0,
     {{READ_ERROR, "", 1, 1}}},
};

class Indicators : public testing::TestWithParam<std::tuple<RoutineBuild, IndicatorCase>> {};

TEST_P(Indicators, SetBeforeSayNothingOfTheCall)
{
    const auto &[build, c] = GetParam();
    failing_source source{c.input.data(), c.input.size(),
                          c.fail_at == never ? c.input.size() : c.fail_at, 0};
    std::FILE *stream =
        c.fail_at == never ? pipe_holding(c.input) : open_failing_stream(&source);
    ASSERT_NE(stream, nullptr);
    if (c.before == Before::error_set) {
        EXPECT_EQ(std::fputc('x', stream), EOF);  // writing a stream open for reading
        ASSERT_TRUE(std::ferror(stream));
    }
    if (c.before == Before::end_set) {
        while (std::fgetc(stream) != EOF) {
        }
        ASSERT_TRUE(std::feof(stream));
    }
    EXPECT_EQ(read_with(build, stream), c.want);
    std::fclose(stream);
}

INSTANTIATE_TEST_SUITE_P(Reader, Indicators, through_every_build(indicator_cases), NamedByWhat());

#ifdef VINTREL_TEST_COOKIE_STREAMS
// Out of memory is ENOMEM, whatever errno was before: here where the line
// that memory ran out for was cut by a read error, whose errno is left.
TEST_P(Reader, OutOfMemoryIsEnomemAfterACut)
{
    const std::string input = std::string(200, 'x') + "\nnext\n";
    failing_source source{input.data(), input.size(), 150, 0};
    std::FILE *stream = open_flaky_stream(&source);
    ASSERT_NE(stream, nullptr);
    {
        WatchedAllocations growth_fails(2);
        ReaderOf reader(build(), stream);
        EXPECT_EQ(reader.next(), (Outcome{READ_ERROR, "", 1, 1}));
        std::clearerr(stream);
        errno = EDOM;
        EXPECT_EQ(reader.next(), (Outcome{VINTREL_NO_MEMORY, "", 1, 1}));
        EXPECT_EQ(errno, ENOMEM);
        EXPECT_EQ(reader.next(), (Outcome{LINE, "next", 2, 2}));
    }
    std::fclose(stream);
}

// ENOMEM that the C library leaves from an allocation it did without is
// not the reader's running out of memory.
TEST_P(Reader, EnomemLeftByTheCLibraryIsNoFailure)
{
    const std::string input = "a\n# c\nb";
    failing_source source{input.data(), input.size(), 0, 0};
    std::FILE *stream = stream_leaving_enomem(&source);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(read_with(build(), stream),
              (std::vector<Outcome>{{LINE, "a", 1, 1}, {LINE, "b", 3, 3}, {END, "", 0, 0}}));
    std::fclose(stream);
}
#endif

// A stream that cannot be read gives EOF with no indicator set: that is
// a failure to read, not the end.
TEST_P(Reader, StreamThatCannotBeReadIsAReadError)
{
    WriteOnlyStream write_only;
    ASSERT_NE(write_only.get(), nullptr);
    errno = 0;
    EXPECT_EQ(read_with(build(), write_only.get()), (std::vector<Outcome>{{READ_ERROR, "", 1, 1}}));
    EXPECT_NE(errno, 0) << "a read error with no errno of the C library's is EBADF";
}

// A bit of options that this version does not know is refused, before
// anything is read.
TEST_P(Reader, UnknownOptionsAreRefused)
{
    TestStream stream("a\n");
    ReaderOf reader(build(), stream.get());
    for (unsigned option : {0x4u, 0x80u, 0x80000000u}) {
        reader.state.options = option | VINTREL_CRLF;
        EXPECT_EQ(build().next(&reader.state), VINTREL_UNKNOWN_OPTION);
    }
    reader.state.options = 0;
    EXPECT_EQ(std::ftell(stream.get()), 0);
    EXPECT_EQ(build().next(&reader.state), VINTREL_LINE);
}

// Once released, a reader reads as from its first call: a byte order
// mark first in its stream is skipped again.
TEST_P(Reader, ReleasedReaderStartsAgain)
{
    TestStream stream("\xef\xbb\xbfone\n");
    ReaderOf reader(build(), stream.get(), VINTREL_SKIP_BOM);
    for (int round = 0; round < 2; round++) {
        std::rewind(stream.get());
        ASSERT_EQ(build().next(&reader.state), VINTREL_LINE);
        EXPECT_STREQ(reader.state.line, "one");
        build().release(&reader.state);
        EXPECT_EQ(reader.state.line, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(EachBuild, Reader, testing::ValuesIn(tested_ways()),
                         [](const auto &info) { return std::string(info.param.name); });

// A test policy may choose no build at all.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Reader);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Options);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Numbers);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Indicators);
#ifdef VINTREL_TEST_COOKIE_STREAMS
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Cut);
#endif

TEST(Reader, StatusTexts)
{
    const std::pair<int, const char *> texts[] = {
        {VINTREL_LINE, "a line"},           {VINTREL_TOO_LONG, "line too long"},
        {VINTREL_END, "end of input"},      {VINTREL_READ_ERROR, "read error"},
        {VINTREL_NO_MEMORY, "out of memory"}, {VINTREL_UNKNOWN_OPTION, "unknown option"},
        {99, "unknown status"},
    };
    for (const auto &[status, text] : texts)
        EXPECT_STREQ(vintrel_status_text(status), text) << status;
}

} // namespace
