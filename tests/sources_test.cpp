// The reader's sources beside a stream: bytes in memory, a read function,
// and the C++ range over a string and over an istream.  Each gives the
// lines, numbers and outcomes that a stream of the same bytes gives (the
// model tests compare them on every input); here, what only they do.
#include "vintrel_readline.hpp"

#include "support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace std::string_literals;

namespace {

using Lines = std::vector<std::tuple<std::string, int, int>>;

// Every line until the reader gives no line; `status` is what it gave.
Lines read_lines(vintrel_reader &reader, int &status)
{
    Lines seen;
    while ((status = vintrel_next(&reader)) == VINTREL_LINE)
        seen.emplace_back(std::string(reader.line, reader.length), reader.first_line, reader.last_line);
    return seen;
}

const std::string sample = "# head\nkey = a \\\n   b\n\n\tc\0d   # note\nlast"s;
const Lines sample_lines = {{"key = a b", 2, 3}, {"c\0d"s, 5, 5}, {"last", 6, 6}};

TEST(Memory, ReadsTheBytesInPlace)
{
    vintrel_reader reader;
    vintrel_init_memory(&reader, sample.data(), sample.size());
    int status;
    EXPECT_EQ(read_lines(reader, status), sample_lines);
    EXPECT_EQ(status, VINTREL_END);
    EXPECT_EQ(vintrel_next(&reader), VINTREL_END);
    vintrel_release(&reader);
}

// Released, a reader of memory reads on from where it stood.
TEST(Memory, ReleaseKeepsItsPlace)
{
    const std::string text = "one\ntwo\n";
    vintrel_reader reader;
    vintrel_init_memory(&reader, text.data(), text.size());
    ASSERT_EQ(vintrel_next(&reader), VINTREL_LINE);
    vintrel_release(&reader);
    ASSERT_EQ(vintrel_next(&reader), VINTREL_LINE);
    EXPECT_STREQ(reader.line, "two");
    vintrel_release(&reader);
}

TEST(Memory, NothingAtAllIsTheEnd)
{
    vintrel_reader reader;
    vintrel_init_memory(&reader, nullptr, 0);
    EXPECT_EQ(vintrel_next(&reader), VINTREL_END);
    vintrel_release(&reader);
}

// A read function that gives what a script says, call by call: bytes,
// the end once (no bytes), or a failure with an errno; then the end.
struct Script {
    struct Step {
        std::string bytes;
        int error;  // 0: give the bytes
    };
    std::vector<Step> steps;
    size_t at = 0;
    size_t calls = 0;
};

ptrdiff_t read_script(void *context, char *buffer, size_t size)
{
    Script &script = *static_cast<Script *>(context);
    script.calls++;
    if (script.at == script.steps.size())
        return 0;
    Script::Step &step = script.steps[script.at];
    if (step.error || step.bytes.empty()) {
        script.at++;
        errno = step.error;
        return step.error ? -1 : 0;
    }
    size_t n = std::min(size, step.bytes.size());
    std::memcpy(buffer, step.bytes.data(), n);
    step.bytes.erase(0, n);
    if (step.bytes.empty())
        script.at++;
    return static_cast<ptrdiff_t>(n);
}

// One byte at a time: a line is whole however the function cuts it.
TEST(Function, ShortReads)
{
    Script script;
    for (char c : sample)
        script.steps.push_back({std::string(1, c), 0});
    vintrel_reader reader;
    vintrel_init_function(&reader, read_script, &script);
    int status;
    EXPECT_EQ(read_lines(reader, status), sample_lines);
    EXPECT_EQ(status, VINTREL_END);
    vintrel_release(&reader);
}

// An interrupted read is a read error, with its errno; the next call
// calls the function again and goes on with the line.
TEST(Function, InterruptedReadLosesNothing)
{
    Script script;
    script.steps = {{"key = val", 0}, {"", EINTR}, {"ue\nnext\n", 0}};
    vintrel_reader reader;
    vintrel_init_function(&reader, read_script, &script);
    EXPECT_EQ(vintrel_next(&reader), VINTREL_READ_ERROR);
    EXPECT_EQ(errno, EINTR);
    EXPECT_EQ(std::string(reader.line, reader.length), "key = val");
    int status;
    EXPECT_EQ(read_lines(reader, status), (Lines{{"key = value", 1, 1}, {"next", 2, 2}}));
    EXPECT_EQ(status, VINTREL_END);
    vintrel_release(&reader);
}

// A function that fails without errno still gives one.
TEST(Function, FailureWithoutErrnoIsEio)
{
    vintrel_reader reader;
    vintrel_init_function(
        &reader,
        [](void *, char *, size_t) -> ptrdiff_t {
            errno = 0;
            return -1;
        },
        nullptr);
    EXPECT_EQ(vintrel_next(&reader), VINTREL_READ_ERROR);
    EXPECT_EQ(errno, EIO);
    vintrel_release(&reader);
}

// The end is the end of the call that meets it; a later call asks again,
// and reads what has come since.  A line without a newline that the end
// ended is given, and the call after it asks again too.
TEST(Function, EndThenMoreBytes)
{
    Script script;
    script.steps = {{"a\nb\n", 0}, {"", 0}, {"c", 0}, {"", 0}, {"d\n", 0}};
    vintrel_reader reader;
    vintrel_init_function(&reader, read_script, &script);
    int status;
    EXPECT_EQ(read_lines(reader, status), (Lines{{"a", 1, 1}, {"b", 2, 2}}));
    EXPECT_EQ(status, VINTREL_END);
    EXPECT_EQ(read_lines(reader, status), (Lines{{"c", 3, 3}, {"d", 3, 3}}));
    EXPECT_EQ(status, VINTREL_END);
    vintrel_release(&reader);
}

// A function that says it gave more than it was asked for is a read
// error: its bytes cannot be where it says.
TEST(Function, MoreThanAskedIsAReadError)
{
    vintrel_reader reader;
    vintrel_init_function(
        &reader, [](void *, char *, size_t size) { return static_cast<ptrdiff_t>(size + 1); }, nullptr);
    EXPECT_EQ(vintrel_next(&reader), VINTREL_READ_ERROR);
    vintrel_release(&reader);
}

// The reader holds what the function gave past the line, and releasing
// it drops those bytes: the function has no way to take them back.
TEST(Function, ReleaseDropsTheBytesHeld)
{
    Script script;
    script.steps = {{"one\ntwo\nthree\n", 0}};
    vintrel_reader reader;
    vintrel_init_function(&reader, read_script, &script);
    ASSERT_EQ(vintrel_next(&reader), VINTREL_LINE);
    EXPECT_EQ(script.calls, 1u);
    vintrel_release(&reader);
    EXPECT_EQ(vintrel_next(&reader), VINTREL_END);
    vintrel_release(&reader);
}

using Spans = std::vector<std::tuple<std::string, int, int>>;

template <class Range>
Spans spans_of(Range &lines)
{
    Spans seen;
    for (const auto &line : lines)
        seen.emplace_back(std::string(line.text), line.first_line, line.last_line);
    return seen;
}

TEST(ReaderRange, OverAString)
{
    vintrel::reader lines{std::string_view(sample)};
    EXPECT_EQ(spans_of(lines), sample_lines);
    EXPECT_EQ(lines.status(), VINTREL_END);

    vintrel::reader options("\xef\xbb\xbf" "a\\\r\nb\r\nlong line\nc\r\n", VINTREL_CRLF | VINTREL_SKIP_BOM, 4);
    EXPECT_EQ(spans_of(options), (Spans{{"ab", 1, 2}, {"c", 4, 4}}));
    EXPECT_EQ(options.status(), VINTREL_END);
    EXPECT_EQ(options.too_long().count, 1u);
    EXPECT_EQ(options.too_long().first_line, 3);
}

TEST(ReaderRange, OverAnIstream)
{
    std::istringstream in(sample);
    vintrel::reader lines(in);
    EXPECT_EQ(spans_of(lines), sample_lines);
    EXPECT_EQ(lines.status(), VINTREL_END);
    EXPECT_TRUE(in.eof());
}

// An istream that fails is a read error, never a clean end: one that did
// not open, and one whose buffer fails in the middle of a line.
TEST(ReaderRange, AnIstreamThatFailsIsAReadError)
{
    std::ifstream missing("no such file, anywhere");
    ASSERT_FALSE(missing.is_open());
    vintrel::reader none(missing);
    EXPECT_EQ(spans_of(none), Spans{});
    EXPECT_EQ(none.status(), VINTREL_READ_ERROR);

    // A buffer that gives its bytes, then fails.
    struct Failing : std::streambuf {
        std::string bytes = "a\nbc";
        Failing() { setg(&bytes[0], &bytes[0], &bytes[0] + bytes.size()); }
        int_type underflow() override { throw std::ios_base::failure("device gone"); }
    } failing;
    std::istream in(&failing);
    vintrel::reader lines(in);
    EXPECT_EQ(spans_of(lines), (Spans{{"a", 1, 1}}));
    EXPECT_EQ(lines.status(), VINTREL_READ_ERROR);
    EXPECT_TRUE(in.bad());
    EXPECT_EQ(std::string(lines.state().line, lines.state().length), "bc");
}

// A buffer of its own that gives its bytes in the pieces it is made of, a
// piece each time its get area runs out; a piece that is not there
// throws instead, as a device that fails, leaving errno as the device's
// code may.
class Pieces : public std::streambuf {
public:
    explicit Pieces(std::vector<std::optional<std::string>> pieces) : pieces_(std::move(pieces)) {}

protected:
    int_type underflow() override
    {
        if (at_ == pieces_.size())
            return traits_type::eof();
        const std::optional<std::string> &piece = pieces_[at_++];
        if (!piece) {
            errno = EDOM;
            throw std::runtime_error("device gone");
        }
        current_ = *piece;
        setg(&current_[0], &current_[0], &current_[0] + current_.size());
        return traits_type::to_int_type(current_[0]);
    }

private:
    std::vector<std::optional<std::string>> pieces_;
    size_t at_ = 0;
    std::string current_;
};

// The texts of the lines a loop gives until it ends or throws.
void collect(vintrel::reader &lines, std::vector<std::string> &texts)
{
    for (const auto &line : lines)
        texts.emplace_back(line.text);
}

struct InterruptedCase {
    const char *what;
    std::vector<std::optional<std::string>> pieces;
};

void PrintTo(const InterruptedCase &c, std::ostream *out) { *out << c.what; }

// The call that the throw interrupts consumed "a\\\nb", held from the
// read before or read in the call itself: those bytes are lost, as a
// cancelled call's are, and the next call reads on from what the buffer
// gives next.
const InterruptedCase interrupted_cases[] = {
    {"bytes_held_from_an_earlier_read", {"x\na\\\nb", std::nullopt, "c\n"}},
    {"bytes_read_in_the_call", {"x\n", "a\\\n", "b", std::nullopt, "c\n"}},
};

class Interrupted : public testing::TestWithParam<InterruptedCase> {};

// An istream set to throw, whose buffer throws once: the loop throws, the
// range gives no line of the interrupted call, and its status is a
// failure until a call succeeds.  Never the line before it again, nor
// the bytes of its block the interrupted call overwrote.
TEST_P(Interrupted, CallGivesNoLine)
{
    Pieces buffer(GetParam().pieces);
    std::istream in(&buffer);
    in.exceptions(std::ios_base::badbit);
    vintrel::reader lines(in);
    std::vector<std::string> before, after;
    EXPECT_THROW(collect(lines, before), std::runtime_error);
    EXPECT_EQ(lines.status(), VINTREL_READ_ERROR);
    in.clear();
    collect(lines, after);
    EXPECT_EQ(before, std::vector<std::string>{"x"});
    EXPECT_EQ(after, std::vector<std::string>{"c"});
    EXPECT_EQ(lines.status(), VINTREL_END);
}

INSTANTIATE_TEST_SUITE_P(ReaderRange, Interrupted, testing::ValuesIn(interrupted_cases),
                         [](const auto &info) { return std::string(info.param.what); });

// Exceptions that the istream is set to throw come out of the loop as
// from reading the stream itself.
TEST(ReaderRange, AnIstreamSetToThrowThrows)
{
    std::istringstream in("a\nb");
    in.exceptions(std::ios_base::failbit);
    vintrel::reader lines(in);
    Spans seen;
    EXPECT_THROW(seen = spans_of(lines), std::ios_base::failure);
}

} // namespace
