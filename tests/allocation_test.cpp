// The routine's own allocations, observed and steered through link-time
// stand-ins (--wrap) for malloc, realloc and free.
#include "vintrel_readline.h"
#include "vintrel_readline.hpp"

#include "allocation_watch.h"
#include "line.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <sstream>
#include <vector>

namespace {

std::string plain_bytes(size_t n)
{
    return std::string(n, 'x');
}

struct GrowthCase {
    size_t length;
    std::vector<size_t> sizes;
};

void PrintTo(const GrowthCase &c, std::ostream *out) { *out << c.length << " bytes"; }

class Growth : public testing::TestWithParam<GrowthCase> {};

// The buffer starts at 128 bytes and doubles when the 128th, 256th, ...
// byte is about to be stored; the line handed back is the last block.
TEST_P(Growth, SizesRequestedAndBlockReturned)
{
    TestStream stream(plain_bytes(GetParam().length) + "\n");
    char *line;
    {
        WatchedAllocations watched;
        line = vintrel_readline(stream.get(), nullptr, nullptr);
    }
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(allocation_watch().sizes, GetParam().sizes);
    EXPECT_EQ(static_cast<void *>(line), allocation_watch().last_block);
    EXPECT_EQ(allocation_watch().live, std::set<void *>{line});
    std::free(line);
}

INSTANTIATE_TEST_SUITE_P(
    Capacity, Growth,
    testing::Values(GrowthCase{1, {128}}, GrowthCase{127, {128}}, GrowthCase{128, {128, 256}},
                    GrowthCase{255, {128, 256}}, GrowthCase{256, {128, 256, 512}},
                    GrowthCase{300, {128, 256, 512}},
                    GrowthCase{1024, {128, 256, 512, 1024, 2048}}),
    [](const auto &info) { return "Length" + std::to_string(info.param.length); });

struct StoredCase {
    const char *what;
    std::string input;
    size_t length;
    std::vector<size_t> sizes;
};

void PrintTo(const StoredCase &c, std::ostream *out) { *out << c.what; }

std::string repeated(const std::string &piece, int times)
{
    std::string out;
    while (times-- > 0)
        out += piece;
    return out;
}

const StoredCase stored_cases[] = {
    // 63 times "x " is 126 bytes: the line grows for "yz", not for the
    // whitespace, comment and continuations read on the way.
    {"dropped and collapsed whitespace", "   # comment\n\\\n" + repeated("x  \t ", 63) + "\\\n   yz\n",
     128, {128, 256}},
    // 127 bytes stored, the last a space; the whitespace after it is
    // dropped, and asks for no room.
    {"whitespace dropped with the block full", "xx " + repeated("x  ", 62) + "\n", 126, {128}},
};

class Stored : public testing::TestWithParam<StoredCase> {};

// Whitespace that is dropped or collapsed takes no room: growth follows
// the bytes stored, not the bytes read.
TEST_P(Stored, GrowthFollowsStoredBytesNotBytesRead)
{
    TestStream stream(GetParam().input);
    char *line;
    size_t length = 0;
    {
        WatchedAllocations watched;
        line = vintrel_readline(stream.get(), nullptr, &length);
    }
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(length, GetParam().length);
    EXPECT_EQ(allocation_watch().sizes, GetParam().sizes);
    std::free(line);
}

INSTANTIATE_TEST_SUITE_P(Growth, Stored, testing::ValuesIn(stored_cases),
                         [](const auto &info) { return test_name(info.param.what); });

struct FailureCase {
    const char *what;
    std::string input;
    int fail_at;
    int counter_after;   // counter after the failed call (from 0)
    long position_after; // stream position after the failed call
    std::string next;    // what the next call returns
};

std::string continued_long_line()
{
    return "a\\\n" + plain_bytes(300) + "\nnext\n";
}

const FailureCase failures[] = {
    {"malloc", "abc\n", 1, 0, 0, "abc"},
    {"first realloc after a continuation", continued_long_line(), 2, 1, 3 + 127,
     plain_bytes(300 - 127)},
    {"second realloc", continued_long_line(), 3, 1, 3 + 255, plain_bytes(300 - 255)},
    {"malloc on a stream at its end", "", 1, 0, 0, ""},
};

void PrintTo(const FailureCase &c, std::ostream *out) { *out << c.what; }

class Failure : public testing::TestWithParam<FailureCase> {};

// A failed allocation: null result, nothing leaked, length untouched, the
// counter raised only for newlines consumed, the stream just past the
// last byte read.
TEST_P(Failure, ReleasesEverythingAndStopsWhereItRead)
{
    const FailureCase &c = GetParam();
    TestStream stream(c.input);
    int counter = 0;
    size_t length = 777;
    char *line;
    {
        WatchedAllocations watched(c.fail_at);
        line = vintrel_readline(stream.get(), &counter, &length);
    }
    EXPECT_EQ(line, nullptr);
    EXPECT_TRUE(allocation_watch().live.empty()) << allocation_watch().live.size() << " blocks leaked";
    EXPECT_EQ(length, 777u);
    EXPECT_EQ(counter, c.counter_after);
    EXPECT_EQ(std::ftell(stream.get()), c.position_after);

    line = vintrel_readline(stream.get(), &counter, &length);
    if (c.next.empty()) {
        EXPECT_EQ(line, nullptr);
    } else {
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(std::string(line, length), c.next);
    }
    std::free(line);
}

INSTANTIATE_TEST_SUITE_P(EachAllocation, Failure, testing::ValuesIn(failures),
                         [](const auto &info) { return test_name(info.param.what); });

// The end of input costs one allocation, released, and nothing else.
TEST(EndOfInput, AllocatesAndReleasesOneBuffer)
{
    TestStream stream("\n\n# x\n");
    int counter = 0;
    {
        WatchedAllocations watched;
        EXPECT_EQ(vintrel_readline(stream.get(), &counter, nullptr), nullptr);
    }
    EXPECT_EQ(allocation_watch().sizes, std::vector<size_t>{128});
    EXPECT_TRUE(allocation_watch().live.empty());
    EXPECT_EQ(counter, 3);
}

// A block that could not double within size_t is refused as realloc
// would refuse it, with ENOMEM, and without asking realloc.
TEST(Capacity, DoublingThatWouldOverflowFailsWithEnomem)
{
    char *block = static_cast<char *>(std::malloc(VINTREL_FIRST_CAPACITY));
    ASSERT_NE(block, nullptr);
    for (size_t capacity : {SIZE_MAX / 2 + 1, SIZE_MAX}) {
        errno = 0;
        WatchedAllocations watched;
        EXPECT_EQ(doubled_block(block, capacity), nullptr);
        EXPECT_EQ(errno, ENOMEM);
        EXPECT_TRUE(allocation_watch().sizes.empty());
    }
    char *grown = doubled_block(block, VINTREL_FIRST_CAPACITY);
    ASSERT_NE(grown, nullptr);
    std::free(grown);
}

// A reader that reads one line at a time, with its allocations watched
// from its first call to its release.
struct WatchedReader {
    vintrel_reader reader = {};
    explicit WatchedReader(FILE *stream, size_t max_length = 0, int fail_at = 0)
    {
        reader.stream = stream;
        reader.max_length = max_length;
        arm_allocation_watch(fail_at);
    }
    ~WatchedReader() { disarm_allocation_watch(); }
    int next() { return vintrel_next(&reader); }
    std::string line() const { return std::string(reader.line, reader.length); }
};

std::string numbered_lines(int count)
{
    std::string input;
    for (int i = 0; i < count; i++)
        input += "key" + std::to_string(i) + " = value " + std::to_string(i) + "\n";
    return input;
}

// The reader's block is allocated once and reused: lines that fit cost no
// allocation, and one that does not grows the block once for all.
TEST(Reader, ReusesItsBlock)
{
    TestStream stream(numbered_lines(1000) + std::string(300, 'x') + "\n" + numbered_lines(1000));
    WatchedReader r(stream.get());
    int lines = 0;
    while (r.next() == VINTREL_LINE) {
        lines++;
        if (lines == 1000) {
            EXPECT_EQ(allocation_watch().sizes, std::vector<size_t>{128});
        }
    }
    EXPECT_EQ(lines, 2001);
    EXPECT_EQ(allocation_watch().sizes, (std::vector<size_t>{128, 256, 512}));
    EXPECT_EQ(allocation_watch().live, std::set<void *>{r.reader.internal_.block});
    vintrel_release(&r.reader);
    EXPECT_TRUE(allocation_watch().live.empty());
}

struct CapCase {
    size_t max_length;
    std::vector<size_t> sizes;  // the first growth step that holds it
};

void PrintTo(const CapCase &c, std::ostream *out) { *out << "longest " << c.max_length; }

class LongestLine : public testing::TestWithParam<CapCase> {};

// However long the line, the block stops at the first size that holds the
// longest line and its terminator.  The line is left out, read to its
// end, and the next line read whole.
TEST_P(LongestLine, BoundsTheBlock)
{
    std::string huge;
    for (int i = 0; i < 20000; i++)
        huge += "word" + std::to_string(i) + (i % 50 == 49 ? " \\\n" : " ");
    TestStream stream(huge + "\nn\n", 65536);
    WatchedReader r(stream.get(), GetParam().max_length);
    EXPECT_EQ(r.next(), VINTREL_TOO_LONG);
    EXPECT_EQ(r.reader.first_line, 1);
    EXPECT_EQ(r.reader.last_line, 401);
    ASSERT_EQ(r.next(), VINTREL_LINE);
    EXPECT_EQ(r.line(), "n");
    EXPECT_EQ(allocation_watch().sizes, GetParam().sizes);
    vintrel_release(&r.reader);
}

INSTANTIATE_TEST_SUITE_P(Reader, LongestLine,
                         testing::Values(CapCase{1, {128}}, CapCase{127, {128}},
                                         CapCase{128, {128, 256}}, CapCase{300, {128, 256, 512}},
                                         CapCase{4096, {128, 256, 512, 1024, 2048, 4096, 8192}}),
                         [](const auto &info) { return "Longest" + std::to_string(info.param.max_length); });

// Out of memory: the first block, then a growth.  The reader keeps what
// it has, the stream stands after the last byte read, and the next call
// reads on.
// Out of memory, the reader passes over the rest of the line, which it
// can read with no more memory, so that the next call gives a whole line;
// the outcome is numbered as that line.
TEST(Reader, OutOfMemoryLosesTheLineOnly)
{
    const std::string input = "first\n" + std::string(300, 'y') + "\nlast\n";
    TestStream stream(input);
    {
        WatchedReader r(stream.get(), 0, 1);
        EXPECT_EQ(r.next(), VINTREL_NO_MEMORY);
        EXPECT_EQ(std::ftell(stream.get()), 0);
        EXPECT_EQ(r.reader.internal_.block, nullptr);
        ASSERT_EQ(r.next(), VINTREL_LINE);
        EXPECT_EQ(r.line(), "first");
        vintrel_release(&r.reader);
        EXPECT_TRUE(allocation_watch().live.empty());
    }
    std::rewind(stream.get());
    WatchedReader r(stream.get(), 0, 2);
    ASSERT_EQ(r.next(), VINTREL_LINE);
    EXPECT_EQ(r.next(), VINTREL_NO_MEMORY);
    EXPECT_EQ(std::ftell(stream.get()), 6 + 301);
    EXPECT_EQ(allocation_watch().sizes, (std::vector<size_t>{128, 256}));
    EXPECT_EQ(allocation_watch().live, std::set<void *>{r.reader.internal_.block});
    EXPECT_EQ(r.reader.line, nullptr);
    EXPECT_EQ(r.reader.first_line, 2);
    EXPECT_EQ(r.reader.last_line, 2);
    ASSERT_EQ(r.next(), VINTREL_LINE);
    EXPECT_EQ(r.line(), "last");
    EXPECT_EQ(r.next(), VINTREL_END);
    vintrel_release(&r.reader);
    EXPECT_TRUE(allocation_watch().live.empty());
}

// A reader of a read function allocates the buffer for the bytes it is
// given, then its block, on its first call; failing either, it reads
// nothing.  Each is allocated once, and released with the reader.
TEST(Reader, ReadFunctionsBufferAndBlock)
{
    static int calls;
    calls = 0;
    auto give = [](void *, char *buffer, size_t size) -> ptrdiff_t {
        const char text[] = "one\ntwo\n";
        if (calls++ || size < sizeof text - 1)
            return 0;
        std::memcpy(buffer, text, sizeof text - 1);
        return static_cast<ptrdiff_t>(sizeof text - 1);
    };
    for (int fail = 1; fail <= 2; fail++) {
        vintrel_reader reader;
        vintrel_init_function(&reader, give, nullptr);
        WatchedAllocations watched(fail);
        EXPECT_EQ(vintrel_next(&reader), VINTREL_NO_MEMORY) << "allocation " << fail << " failing";
        EXPECT_EQ(calls, 0);
        vintrel_release(&reader);
        EXPECT_TRUE(allocation_watch().live.empty());
    }
    vintrel_reader reader;
    vintrel_init_function(&reader, give, nullptr);
    WatchedAllocations watched;
    ASSERT_EQ(vintrel_next(&reader), VINTREL_LINE);
    ASSERT_EQ(vintrel_next(&reader), VINTREL_LINE);
    EXPECT_EQ(vintrel_next(&reader), VINTREL_END);
    EXPECT_EQ(allocation_watch().sizes.size(), 2u);
    EXPECT_EQ(allocation_watch().sizes.back(), static_cast<size_t>(VINTREL_FIRST_CAPACITY));
    vintrel_release(&reader);
    EXPECT_TRUE(allocation_watch().live.empty());
}

// The byte that found the block full is part of the line passed over: a
// backslash there continues it.
TEST(Reader, OutOfMemoryAtABackslashPassesOverItsContinuation)
{
    TestStream stream(std::string(127, 'y') + "\\\nstill the same line\nlast\n");
    WatchedReader r(stream.get(), 0, 2);
    EXPECT_EQ(r.next(), VINTREL_NO_MEMORY);
    EXPECT_EQ(r.reader.first_line, 1);
    EXPECT_EQ(r.reader.last_line, 2);
    ASSERT_EQ(r.next(), VINTREL_LINE);
    EXPECT_EQ(r.line(), "last");
    vintrel_release(&r.reader);
}

// Lines a range gives until its loop ends.
int count_lines(vintrel::reader &lines)
{
    int count = 0;
    for (const auto &line : lines) {
        (void)line;
        count++;
    }
    return count;
}

// The C++ range over a reader allocates nothing per line either, and
// tells running out of memory after its loop.
TEST(ReaderRange, ReusesItsBlockAndTellsOutOfMemory)
{
    TestStream stream(numbered_lines(500) + std::string(200, 'z') + "\n");
    {
        WatchedAllocations watched;
        vintrel::reader lines(stream.get());
        EXPECT_EQ(count_lines(lines), 501);
        EXPECT_EQ(lines.status(), VINTREL_END);
        EXPECT_EQ(allocation_watch().sizes, (std::vector<size_t>{128, 256}));
    }
    std::rewind(stream.get());
    WatchedAllocations watched(2);
    vintrel::reader lines(stream.get());
    EXPECT_EQ(count_lines(lines), 500);
    EXPECT_EQ(lines.status(), VINTREL_NO_MEMORY);
}

// Moved over a reader that has read, a reader releases the block that one
// had, and takes the moved one's block and the bytes it held: nothing is
// left allocated.
TEST(ReaderRange, MoveAssignedReleasesWhatItHad)
{
    TestStream stream("a\nb\n");
    std::istringstream in("c\nd\n");
    WatchedAllocations watched;
    {
        vintrel::reader lines(stream.get());
        ASSERT_TRUE(lines.begin() != lines.end());
        vintrel::reader other(in);
        ASSERT_TRUE(other.begin() != other.end());
        EXPECT_EQ(allocation_watch().live.size(), 3u);
        lines = std::move(other);
        EXPECT_EQ(allocation_watch().live.size(), 2u);
        EXPECT_EQ(count_lines(lines), 2);
    }
    EXPECT_TRUE(allocation_watch().live.empty());
}

TEST(Lines, AllocationFailureThrowsInsteadOfEnding)
{
    TestStream stream("first\nsecond\n");
    auto view = vintrel::lines(stream.get());
    auto it = view.begin();
    ASSERT_TRUE(it != view.end());
    WatchedAllocations watched(1);
    EXPECT_THROW(++it, std::bad_alloc);
}

} // namespace
