// A source interrupted in its read at every offset of a small input,
// through every build: a read function that throws, a thread cancelled in
// the read of a read function or of a stream, and a read that fails.
// After a throw or a cancellation the reader goes on from what the source
// gives next: the bytes the interrupted call had taken are lost, and
// their newlines counted.  After a failure it goes on with the line the
// failure cut, and loses nothing.
#include "differential.h"
#include "support.h"
#include "test_policy.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <pthread.h>
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VINTREL_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VINTREL_TEST_UNDER_ASAN 1
#endif
#endif
#ifdef VINTREL_TEST_UNDER_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

enum class Interruption { throws, cancelled, fails };
enum class Source { function, stream };

const char *name_of(Interruption kind)
{
    return kind == Interruption::throws ? "throws" : kind == Interruption::cancelled ? "cancelled" : "fails";
}

void PrintTo(Interruption kind, std::ostream *out) { *out << name_of(kind); }
void PrintTo(Source source, std::ostream *out)
{
    *out << (source == Source::function ? "function" : "stream");
}

struct Interrupted {};

// The input's bytes, `chunk` at a time, but never past byte `at`, whose
// read is interrupted once.
struct Feed {
    const std::string *bytes;
    size_t at;
    Interruption kind;
    size_t chunk;
    size_t served = 0;
    bool interrupted = false;

    // Stores the next bytes at `into`, no more than `size`; 0 at the end,
    // -1 on the failure.
    ptrdiff_t give(char *into, size_t size)
    {
        if (served == at && !interrupted) {
            interrupted = true;
            if (kind == Interruption::throws)
                throw Interrupted();
#ifndef _WIN32
            if (kind == Interruption::cancelled) {
#ifdef VINTREL_TEST_UNDER_ASAN
                // The cancellation pops the frames above without their
                // epilogues, which AddressSanitizer would not see.
                __asan_handle_no_return();
#endif
                pthread_cancel(pthread_self());
                pthread_testcancel();
            }
#endif
            errno = EIO;
            return -1;
        }
        size_t n = std::min({size, chunk, bytes->size() - served});
        if (served < at)
            n = std::min(n, at - served);
        std::memcpy(into, bytes->data() + served, n);
        served += n;
        return static_cast<ptrdiff_t>(n);
    }
};

ptrdiff_t read_feed(void *context, char *buffer, size_t size)
{
    return static_cast<Feed *>(context)->give(buffer, size);
}

#if defined(__GLIBC__) || defined(__linux__)
#define VINTREL_TEST_COOKIES 1
ssize_t read_cookie(void *cookie, char *buffer, size_t size)
{
    return size ? static_cast<Feed *>(cookie)->give(buffer, size) : 0;
}

// A stream over the feed: with no buffer, each read of it asks for a
// byte; with one, the stream holds what the feed gives.
FILE *stream_over(Feed *feed)
{
    cookie_io_functions_t io = {read_cookie, nullptr, nullptr, nullptr};
    FILE *stream = fopencookie(feed, "r", io);
    if (stream && feed->chunk == 1)
        setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}
#endif

// What a call gave, and where the source then stood.
struct Seen {
    int status;
    std::string text;
    int first_line, last_line;
};

bool operator==(const Seen &a, const Seen &b)
{
    return a.status == b.status && a.text == b.text && a.first_line == b.first_line &&
           a.last_line == b.last_line;
}

void PrintTo(const Seen &s, std::ostream *out)
{
    *out << vintrel_status_text(s.status) << " \"" << shown(s.text) << "\" " << s.first_line << "-"
         << s.last_line;
}

Seen seen_of(const vintrel_reader &reader, int status)
{
    Seen s = {status, "", 0, 0};
    if (status == VINTREL_LINE)
        s = {status, std::string(reader.line, reader.length), reader.first_line, reader.last_line};
    return s;
}

// The lines of `bytes` read from memory, numbered from `counter`, with
// the offset each call stopped at.
std::vector<std::pair<Seen, size_t>> read_in_memory(const RoutineBuild &build, const std::string &bytes,
                                                    int counter)
{
    std::vector<std::pair<Seen, size_t>> seen;
    vintrel_reader reader;
    vintrel_init_memory(&reader, bytes.data(), bytes.size());
    reader.line_counter = counter;
    int status;
    do {
        status = build.next(&reader);
        size_t at = static_cast<size_t>(static_cast<const char *>(reader.internal_.source[0]) - bytes.data());
        seen.emplace_back(seen_of(reader, status), at);
    } while (status == VINTREL_LINE);
    build.release(&reader);
    return seen;
}

// Ends in a newline, so that only the call that meets the end asks for
// a byte past it.
const std::string input = "x\na \\\nb # c\n\n  d\\\\\n\ne f\\\n\\\ng\n";

// What the reader gives when the read of byte `at` is interrupted: the
// lines of the calls that ended before it, then, after a throw or a
// cancellation, those of the bytes from `at` on, counted on from there;
// after a failure, the lines of a read that never failed.
std::vector<Seen> expected(const RoutineBuild &build, size_t at, Interruption kind)
{
    std::vector<Seen> want;
    for (const auto &[s, stopped] : read_in_memory(build, input, 0)) {
        if (kind == Interruption::fails || (s.status == VINTREL_LINE && stopped <= at))
            want.push_back(s);
    }
    if (kind != Interruption::fails) {
        int counter = static_cast<int>(std::count(input.begin(), input.begin() + static_cast<long>(at), '\n'));
        for (const auto &read_on : read_in_memory(build, input.substr(at), counter))
            want.push_back(read_on.first);
    }
    return want;
}

// Calls the reader until the end, into `seen`; a read error is passed
// over, with clearerr on a stream.
void read_to_the_end(const RoutineBuild &build, vintrel_reader &reader, std::vector<Seen> &seen)
{
    for (;;) {
        int status = build.next(&reader);
        if (status == VINTREL_READ_ERROR) {
            EXPECT_NE(errno, 0);
            if (reader.stream)
                std::clearerr(reader.stream);
            continue;
        }
        seen.push_back(seen_of(reader, status));
        if (status != VINTREL_LINE)
            return;
    }
}

#ifndef _WIN32
struct ReadingThread {
    const RoutineBuild *build;
    vintrel_reader *reader;
    std::vector<Seen> *seen;
};

void *read_until_cancelled(void *arg)
{
    ReadingThread &run = *static_cast<ReadingThread *>(arg);
    read_to_the_end(*run.build, *run.reader, *run.seen);
    return nullptr;
}
#endif

using Param = std::tuple<RoutineBuild, Source, Interruption>;

class Interrupt : public testing::TestWithParam<Param> {};

TEST_P(Interrupt, AtEveryOffsetReadsOnFromWhatTheSourceGives)
{
    const auto &[build, source, kind] = GetParam();
    for (size_t chunk : {size_t(1), size_t(3)})
    for (size_t at = 0; at <= input.size(); at++) {
        SCOPED_TRACE("interrupted at " + std::to_string(at) + ", " + std::to_string(chunk) +
                     " bytes a read");
        Feed feed{&input, at, kind, chunk};
        vintrel_reader reader;
#ifdef VINTREL_TEST_COOKIES
        FILE *stream = source == Source::stream ? stream_over(&feed) : nullptr;
        if (source == Source::stream) {
            ASSERT_NE(stream, nullptr);
            vintrel_init(&reader, stream);
        } else {
            vintrel_init_function(&reader, read_feed, &feed);
        }
#else
        vintrel_init_function(&reader, read_feed, &feed);
#endif
        std::vector<Seen> seen;
        if (kind == Interruption::throws) {
            try {
                read_to_the_end(build, reader, seen);
            } catch (const Interrupted &) {
            }
        }
#ifndef _WIN32
        if (kind == Interruption::cancelled) {
            ReadingThread run = {&build, &reader, &seen};
            pthread_t thread;
            void *result = nullptr;
            ASSERT_EQ(pthread_create(&thread, nullptr, read_until_cancelled, &run), 0);
            ASSERT_EQ(pthread_join(thread, &result), 0);
            EXPECT_EQ(result, PTHREAD_CANCELED);
        }
#endif
        EXPECT_TRUE(kind == Interruption::fails || feed.interrupted);
        read_to_the_end(build, reader, seen);
        EXPECT_EQ(seen, expected(build, at, kind));
        EXPECT_EQ(reader.line_counter, 9);
        build.release(&reader);
#ifdef VINTREL_TEST_COOKIES
        if (stream)
            std::fclose(stream);
#endif
    }
}

std::vector<Source> sources()
{
#ifdef VINTREL_TEST_COOKIES
    return {Source::function, Source::stream};
#else
    return {Source::function};
#endif
}

// A stream's read is C: only a read function throws.  No read is a
// cancellation point on Windows.
std::vector<Param> interruptions()
{
    std::vector<Param> params;
    for (const RoutineBuild &build : tested_ways()) {
        for (Source source : sources()) {
            if (source == Source::function)
                params.emplace_back(build, source, Interruption::throws);
#ifndef _WIN32
            params.emplace_back(build, source, Interruption::cancelled);
#endif
            params.emplace_back(build, source, Interruption::fails);
        }
    }
    return params;
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Interrupt);
INSTANTIATE_TEST_SUITE_P(EachBuild, Interrupt, testing::ValuesIn(interruptions()),
                         [](const testing::TestParamInfo<Param> &info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    (std::get<1>(info.param) == Source::function ? "function_" : "stream_") +
                                    name_of(std::get<2>(info.param));
                         });

// A read function that fails without setting errno reports EIO, whatever
// errno held before the call.
TEST(ReadFunction, FailureWithoutErrnoIsEioWhateverCameBefore)
{
    for (int before : {0, EDOM, ENOENT}) {
        vintrel_reader reader;
        vintrel_init_function(&reader, [](void *, char *, size_t) -> ptrdiff_t { return -1; }, nullptr);
        errno = before;
        EXPECT_EQ(vintrel_next(&reader), VINTREL_READ_ERROR);
        EXPECT_EQ(errno, EIO) << "errno before the call " << before;
        vintrel_release(&reader);
    }
}

// A read function that fills all the room it is given: every line of an
// input larger than the reader's buffer of 4 KB, and no more asked.
struct Filling {
    std::string bytes;
    size_t served = 0;
    size_t largest_ask = 0;
};

ptrdiff_t fill_all(void *context, char *buffer, size_t size)
{
    Filling &f = *static_cast<Filling *>(context);
    f.largest_ask = std::max(f.largest_ask, size);
    size_t n = std::min(size, f.bytes.size() - f.served);
    std::memcpy(buffer, f.bytes.data() + f.served, n);
    f.served += n;
    return static_cast<ptrdiff_t>(n);
}

TEST(ReadFunction, ReadsThatFillTheRoomGiven)
{
    Filling filling;
    for (int i = 0; i < 400; i++)
        filling.bytes += "key" + std::to_string(i) + " = value\n";
    vintrel_reader reader;
    vintrel_init_function(&reader, fill_all, &filling);
    int lines = 0, status;
    while ((status = vintrel_next(&reader)) == VINTREL_LINE)
        EXPECT_EQ(std::string(reader.line, reader.length), "key" + std::to_string(lines++) + " = value");
    EXPECT_EQ(status, VINTREL_END);
    EXPECT_EQ(lines, 400);
    EXPECT_EQ(filling.largest_ask, 4096u);
    EXPECT_GT(filling.bytes.size(), filling.largest_ask) << "the input is to be larger than one read";
    vintrel_release(&reader);
}

} // namespace
