// The reader's sources beside a stream: bytes in memory, a read function,
// and the C++ range over a string and over an istream.  Each gives the
// lines, numbers and outcomes that a stream of the same bytes gives (the
// model tests compare them on every input); here, what only they do.
#include "vintrel_readline.hpp"

#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>
#include <typeinfo>
#include <utility>
#ifdef __GLIBCXX__
#include <ext/stdio_sync_filebuf.h>
#if __has_include(<stdio_ext.h>)
#include <stdio_ext.h>
#endif
#endif
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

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

// An ifstream that did not open cannot be read: a read error, as a FILE
// that cannot be read is, never a clean end.
TEST(ReaderRange, AnIfstreamThatDidNotOpenIsAReadError)
{
    std::ifstream missing("no such file, anywhere");
    ASSERT_FALSE(missing.is_open());
    vintrel::reader none(missing);
    errno = EDOM;
    EXPECT_EQ(spans_of(none), Spans{});
    EXPECT_EQ(none.status(), VINTREL_READ_ERROR);
    EXPECT_EQ(errno, EBADF);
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

// The two ways an istream is read: a buffer of its own (a string
// stream's) through the reader's read function, and the C++ library's
// buffer kept in step with a FILE, std::cin's, through that FILE.
enum class Kind { own_buffer, stdio_file };

std::vector<Kind> istream_kinds()
{
#ifdef __GLIBCXX__
    return {Kind::own_buffer, Kind::stdio_file};
#else
    return {Kind::own_buffer};
#endif
}

std::string kind_name(Kind kind) { return kind == Kind::own_buffer ? "own_buffer" : "stdio_file"; }

void PrintTo(Kind kind, std::ostream *out) { *out << kind_name(kind); }

// An istream of `kind` over `bytes`, whose reads fail after the first
// `fail_at` of them where that comes before their end.
class Istream {
public:
    Istream(Kind kind, const std::string &bytes, size_t fail_at = std::string::npos)
        : bytes_(bytes), source_{bytes_.data(), bytes_.size(), std::min(fail_at, bytes_.size()), 0}
    {
        if (kind == Kind::own_buffer && fail_at < bytes.size())
            buffer_ = std::make_unique<Pieces>(
                std::vector<std::optional<std::string>>{bytes.substr(0, fail_at), std::nullopt});
        else if (kind == Kind::own_buffer)
            buffer_ = std::make_unique<std::stringbuf>(bytes, std::ios_base::in);
#ifdef __GLIBCXX__
        else {
            file_.reset(open_failing_stream(&source_));
            if (!file_)
                std::abort();
            buffer_ = std::make_unique<__gnu_cxx::stdio_sync_filebuf<char>>(file_.get());
        }
#endif
        in_.rdbuf(buffer_.get());
    }

    std::istream &get() { return in_; }

private:
    struct Closer {
        void operator()(FILE *file) const { std::fclose(file); }
    };

    std::string bytes_;
    failing_source source_;
    std::unique_ptr<FILE, Closer> file_;
    std::unique_ptr<std::streambuf> buffer_;
    std::istream in_{nullptr};
};

const std::ios_base::iostate good = std::ios_base::goodbit, eof = std::ios_base::eofbit,
                             fail = std::ios_base::failbit, bad = std::ios_base::badbit;

struct StateCase {
    const char *what;
    std::ios_base::iostate before;
    int status;
    int error;  // errno after a read error
    Spans want;
    std::ios_base::iostate after;
};

void PrintTo(const StateCase &c, std::ostream *out) { *out << c.what; }

// The state bits before the reader asks for bytes: its end is the end; a
// failure is a stream that cannot be read, as a FILE that cannot be read
// is, even at its end.  After the end the bits are those a read of the
// istream leaves there.
const StateCase state_cases[] = {
    {"good", good, VINTREL_END, 0, {{"a", 1, 1}, {"b", 2, 2}}, eof | fail},
    {"at_its_end", eof, VINTREL_END, 0, {}, eof | fail},
    {"at_its_end_after_a_failed_read", eof | fail, VINTREL_END, 0, {}, eof | fail},
    {"failed", fail, VINTREL_READ_ERROR, EBADF, {}, fail},
    {"bad", bad, VINTREL_READ_ERROR, EBADF, {}, bad},
    {"bad_at_its_end", eof | bad, VINTREL_READ_ERROR, EBADF, {}, eof | bad},
};

class IstreamState : public testing::TestWithParam<std::tuple<Kind, StateCase>> {};

TEST_P(IstreamState, BeforeTheReadTellsTheOutcome)
{
    const auto &[kind, c] = GetParam();
    Istream in(kind, "a\nb\n");
    in.get().setstate(c.before);
    vintrel::reader lines(in.get());
    errno = EDOM;
    EXPECT_EQ(spans_of(lines), c.want);
    EXPECT_EQ(lines.status(), c.status);
    if (c.status == VINTREL_READ_ERROR) {
        EXPECT_EQ(errno, c.error);
    }
    EXPECT_EQ(in.get().rdstate(), c.after);
}

INSTANTIATE_TEST_SUITE_P(ReaderRange, IstreamState,
                         testing::Combine(testing::ValuesIn(istream_kinds()), testing::ValuesIn(state_cases)),
                         [](const auto &info) {
                             return kind_name(std::get<0>(info.param)) + "_" + std::get<1>(info.param).what;
                         });

class IstreamKind : public testing::TestWithParam<Kind> {};

// An istream that fails in a read is a read error, with EIO, or with the
// errno that the FILE's read left where the reader reads the FILE, and is
// left bad; the line it cut is not given.  Called again while it is bad,
// it cannot be read.
TEST_P(IstreamKind, FailingInAReadIsAReadError)
{
    Istream in(GetParam(), "a\nbc\nd\n", 4);
    vintrel::reader lines(in.get());
    errno = EDOM;
    EXPECT_EQ(spans_of(lines), (Spans{{"a", 1, 1}}));
    EXPECT_EQ(lines.status(), VINTREL_READ_ERROR);
    EXPECT_EQ(errno, GetParam() == Kind::own_buffer ? EIO : failing_stream_errno);
    EXPECT_TRUE(in.get().bad());
    EXPECT_EQ(std::string(lines.state().line, lines.state().length), "bc");
    errno = EDOM;
    EXPECT_TRUE(lines.begin() == lines.end());
    EXPECT_EQ(lines.status(), VINTREL_READ_ERROR);
    EXPECT_EQ(errno, EBADF);
}

INSTANTIATE_TEST_SUITE_P(ReaderRange, IstreamKind, testing::ValuesIn(istream_kinds()),
                         [](const auto &info) { return kind_name(info.param); });

// A string stream that holds more bytes than the reader's buffer gives
// them all, though no read fills more than that buffer.
TEST(ReaderRange, AnIstreamHoldingMoreThanTheReadersBuffer)
{
    std::string text;
    Spans want;
    for (int i = 1; i <= 80; i++) {
        std::string line = "key_" + std::to_string(i) + " = " + std::string(50, 'v');
        text += line + "\n";
        want.emplace_back(line, i, i);
    }
    ASSERT_GT(text.size(), 4097u);
    std::istringstream in(text);
    vintrel::reader lines(in);
    EXPECT_EQ(spans_of(lines), want);
    EXPECT_EQ(lines.status(), VINTREL_END);
}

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

// A pipe and its two ends, as descriptors.
struct Pipe {
    int ends[2] = {-1, -1};
#ifdef _WIN32
    Pipe() { (void)_pipe(ends, 4096, _O_BINARY); }
    bool write_all(const std::string &bytes)
    {
        return _write(ends[1], bytes.data(), static_cast<unsigned>(bytes.size())) ==
               static_cast<int>(bytes.size());
    }
    static long read_some(int fd, char *buffer, size_t size)
    {
        return _read(fd, buffer, static_cast<unsigned>(size));
    }
    static void close_end(int fd) { _close(fd); }
#else
    Pipe() { (void)pipe(ends); }
    bool write_all(const std::string &bytes)
    {
        return write(ends[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    static long read_some(int fd, char *buffer, size_t size) { return read(fd, buffer, size); }
    static void close_end(int fd) { close(fd); }
#endif
};

// A buffer of its own over a descriptor: each read of it fills the get
// area with what the read gives.
class DescriptorBuffer : public std::streambuf {
public:
    explicit DescriptorBuffer(int fd) : fd_(fd) {}

protected:
    int_type underflow() override
    {
        long n = Pipe::read_some(fd_, bytes_, sizeof bytes_);
        if (n <= 0)
            return traits_type::eof();
        setg(bytes_, bytes_, bytes_ + n);
        return traits_type::to_int_type(bytes_[0]);
    }

private:
    int fd_;
    char bytes_[256];
};

// A pipe fed a piece at a time by another thread, which writes the next
// piece only once the loop has given every line the pieces so far ended:
// a reader that waited for more bytes than a line would stop the feed.
// The wait has a bound so that such a reader fails the test rather than
// hanging it; it is not a measure of time.
TEST_P(IstreamKind, OnASlowPipeGivesEachLineAtOnce)
{
    const std::vector<std::pair<std::string, size_t>> pieces = {
        {"first\n", 1}, {"second = a \\\n", 1}, {"   b\n", 2}, {"# note\nthird\n", 3}};
    Pipe pipe;
    ASSERT_GE(pipe.ends[0], 0);
    std::unique_ptr<std::streambuf> buffer;
    FILE *file = nullptr;
    if (GetParam() == Kind::own_buffer) {
        buffer = std::make_unique<DescriptorBuffer>(pipe.ends[0]);
    } else {
#ifdef __GLIBCXX__
#ifdef _WIN32
        file = _fdopen(pipe.ends[0], "rb");
#else
        file = fdopen(pipe.ends[0], "rb");
#endif
        ASSERT_NE(file, nullptr);
        buffer = std::make_unique<__gnu_cxx::stdio_sync_filebuf<char>>(file);
#endif
    }
    std::istream in(buffer.get());
    vintrel::reader lines(in);

    std::mutex mutex;
    std::condition_variable given_more;
    size_t given = 0;
    std::string late;
    std::thread feed([&] {
        for (const auto &piece : pieces) {
            if (!pipe.write_all(piece.first))
                std::abort();
            std::unique_lock<std::mutex> lock(mutex);
            if (!given_more.wait_for(lock, std::chrono::seconds(60), [&] { return given >= piece.second; }))
                late += shown(piece.first) + " ";
        }
        Pipe::close_end(pipe.ends[1]);
    });
    std::vector<std::string> seen;
    for (const auto &line : lines) {
        seen.emplace_back(line.text);
        std::lock_guard<std::mutex> lock(mutex);
        given++;
        given_more.notify_all();
    }
    feed.join();
    EXPECT_EQ(late, "") << "the lines these pieces ended came only after more was written";
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second = a b", "third"}));
    EXPECT_EQ(lines.status(), VINTREL_END);
    if (file)
        std::fclose(file);
    else
        Pipe::close_end(pipe.ends[0]);
}

#ifdef __GLIBCXX__
// The C++ library's buffer kept in step with a FILE that these tests
// read is the one std::cin has as a program starts.
TEST(ReaderRange, StdCinHasTheBufferKeptInStepWithItsFile)
{
    std::streambuf *buffer = std::cin.rdbuf();
    ASSERT_NE(buffer, nullptr);
    EXPECT_TRUE(typeid(*buffer) == typeid(__gnu_cxx::stdio_sync_filebuf<char>));
}

// A buffer that counts the times it is flushed.
struct CountedFlushes : std::stringbuf {
    int flushes = 0;
    int sync() override
    {
        flushes++;
        return 0;
    }
};

// Read through its FILE, an istream's tie is flushed before each line, as
// a read of the istream flushes it: an output of its own buffer, and one
// kept in step with a FILE, where the flush is what leaves the FILE.
TEST(ReaderRange, ReadThroughItsFileAnIstreamFlushesItsTie)
{
    Istream in(Kind::stdio_file, "a\nb\n");
    CountedFlushes counted;
    std::ostream out(&counted);
    in.get().tie(&out);
    vintrel::reader lines(in.get());
    auto it = lines.begin();
    EXPECT_EQ(counted.flushes, 1);
    ++it;
    EXPECT_EQ(counted.flushes, 2);
#if __has_include(<stdio_ext.h>)
    FILE *written = temporary_file();
    ASSERT_NE(written, nullptr);
    __gnu_cxx::stdio_sync_filebuf<char> to_file(written);
    std::ostream prompt(&to_file);
    in.get().tie(&prompt);
    prompt << "> ";
    ASSERT_EQ(__fpending(written), 2u);
    ++it;
    EXPECT_EQ(__fpending(written), 0u);
    EXPECT_TRUE(it == lines.end());
    std::fclose(written);
#endif
}
#endif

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
