// A call holds the stream's lock for the whole line, and a thread
// cancelled inside a call gives back the lock and its buffer.  Each is
// shown at a known point inside the call, the buffer's first growth (seen
// through the allocation seam) and a read blocked on an empty pipe, so
// that every run catches the fault, not most runs.
#include "allocation_watch.h"
#include "routine_builds.h"
#include "support.h"
#include "vintrel_readline.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <set>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// While one thread's call is inside its first growth, another thread
// tries the stream: it should find it locked, and where it does not, it
// reads what it can from it.
struct Handover {
    std::mutex mutex;
    std::condition_variable changed;
    FILE *stream = nullptr;
    bool turn = false;        // the other thread may try the stream
    bool done = false;        // it has
    bool locked_out = false;  // it found the stream locked
    std::string taken;        // what it read when it was not
};

Handover *handover = nullptr;

void hand_over_once()
{
    Handover &h = *handover;
    std::unique_lock<std::mutex> lock(h.mutex);
    if (h.turn)
        return;
    h.turn = true;
    h.changed.notify_all();
    h.changed.wait(lock, [&h] { return h.done; });
}

#ifdef _WIN32
// The Windows C runtime cannot try a stream's lock: a thread takes it,
// and the stream is taken as locked when that thread has not got it
// within a second.  Without the lock it gets it at once.  The thread goes
// on waiting; join it once the lock is given back.
bool stream_locked(FILE *stream, std::thread *taker)
{
    struct Taking {
        std::mutex mutex;
        std::condition_variable got;
        bool done = false;
    };
    auto taking = std::make_shared<Taking>();
    *taker = std::thread([stream, taking] {
        _lock_file(stream);
        _unlock_file(stream);
        std::lock_guard<std::mutex> lock(taking->mutex);
        taking->done = true;
        taking->got.notify_all();
    });
    std::unique_lock<std::mutex> lock(taking->mutex);
    return !taking->got.wait_for(lock, std::chrono::seconds(1), [&] { return taking->done; });
}
#else
bool stream_locked(FILE *stream, std::thread *)
{
    if (ftrylockfile(stream) != 0)
        return true;
    funlockfile(stream);
    return false;
}
#endif

// The handover's mutex is not held while reading: the read may grow a
// line and come back through the hook.
void try_the_stream(Handover &h, std::thread *taker)
{
    std::unique_lock<std::mutex> lock(h.mutex);
    h.changed.wait(lock, [&h] { return h.turn; });
    lock.unlock();
    bool locked_out = stream_locked(h.stream, taker);
    std::string taken;
    if (!locked_out) {
        size_t length = 0;
        if (char *line = vintrel_readline(h.stream, nullptr, &length)) {
            taken.assign(line, length);
            std::free(line);
        }
    }
    lock.lock();
    h.locked_out = locked_out;
    h.taken = taken;
    h.done = true;
    h.changed.notify_all();
}

// vintrel_readline, or a reader of the stream that the test keeps.
enum class Entry { readline, reader };

// The next line of `stream` by `entry`, with `reader` the test's.
std::string next_line(Entry entry, FILE *stream, vintrel_reader *reader)
{
    if (entry == Entry::reader) {
        reader->stream = stream;
        return vintrel_next(reader) == VINTREL_LINE ? std::string(reader->line, reader->length)
                                                      : "(none)";
    }
    size_t length = 0;
    char *line = vintrel_readline(stream, nullptr, &length);
    std::string text = line ? std::string(line, length) : "(none)";
    std::free(line);
    return text;
}

class Lock : public testing::TestWithParam<Entry> {};

TEST_P(Lock, HeldForTheWholeLine)
{
    const std::string first(200, 'a');
    TestStream stream(first + "\nsecond\n");
    Handover h;
    h.stream = stream.get();
    handover = &h;
    // Started first, so the process is not single-threaded during the call.
    std::thread taker;
    std::thread other(try_the_stream, std::ref(h), &taker);
    set_realloc_hook(hand_over_once);
    vintrel_reader reader = {};
    std::string line = next_line(GetParam(), stream.get(), &reader);
    set_realloc_hook(nullptr);
    other.join();
    if (taker.joinable())
        taker.join();
    handover = nullptr;

    EXPECT_TRUE(h.turn) << "the line never grew: no handover happened";
    EXPECT_TRUE(h.locked_out) << "another thread got the stream in the middle of a line"
                              << " and read \"" << h.taken << "\"";
    EXPECT_EQ(line, first);
    EXPECT_EQ(next_line(GetParam(), stream.get(), &reader), "second");
    vintrel_release(&reader);
}

// Built without a lock, callers must not share a stream: nothing to show.
std::vector<Entry> entries_that_lock()
{
    if (!vintrel_build_as_built.locks)
        return {};
    return {Entry::readline, Entry::reader};
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Lock);
INSTANTIATE_TEST_SUITE_P(EachEntry, Lock, testing::ValuesIn(entries_that_lock()),
                         [](const auto &info) {
                             return info.param == Entry::readline ? "Readline" : "Reader";
                         });

// No read in the Windows C runtime is a cancellation point.
#ifndef _WIN32
void *read_a_line(void *stream)
{
    std::free(vintrel_readline(static_cast<FILE *>(stream), nullptr, nullptr));
    return nullptr;
}

void *read_with_reader(void *reader)
{
    int status = vintrel_next(static_cast<vintrel_reader *>(reader));
    return status == VINTREL_LINE ? reader : nullptr;
}

// The C++ range over a reader, whose destructor frees the block when the
// cancellation unwinds through the loop.
void *loop_over_range(void *stream)
{
    vintrel::reader lines(static_cast<FILE *>(stream));
    for (const auto &line : lines)
        (void)line;
    return nullptr;
}

// Set from the reader's first growth, so the cancellation comes after it.
struct Growth {
    std::mutex mutex;
    std::condition_variable seen;
    bool grown = false;
};

Growth *growth = nullptr;

void note_growth()
{
    std::lock_guard<std::mutex> lock(growth->mutex);
    growth->grown = true;
    growth->seen.notify_all();
}

// Says it is about to read, then blocks in a read of an empty pipe.
void *wait_on(void *fds)
{
    int *ends = static_cast<int *>(fds);
    char byte = 0;
    if (write(ends[3], &byte, 1) != 1)
        return fds;
    return read(ends[0], &byte, 1) < 0 ? fds : nullptr;
}

// Whether a thread blocked in a read can be cancelled here at all: tried
// in a child process, since where that fails the attempt aborts the
// process (qemu-user for PowerPC, clang 14's AddressSanitizer runtime).
// The cancellation is sent once the thread has had time to block: one
// that comes before is acted on where it works everywhere.
bool cancellation_works()
{
    pid_t child = fork();
    if (child == 0) {
        int ends[4];
        pthread_t waiter;
        void *result = nullptr;
        char byte;
        if (pipe(ends) != 0 || pipe(ends + 2) != 0 ||
            pthread_create(&waiter, nullptr, wait_on, ends) != 0 || read(ends[2], &byte, 1) != 1)
            _exit(1);
        usleep(100000);
        if (pthread_cancel(waiter) != 0 || pthread_join(waiter, &result) != 0)
            _exit(1);
        _exit(result == PTHREAD_CANCELED ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

struct CancelCase {
    const char *what;
    Entry entry;
    bool range;                 // the reader's C++ range
    size_t waiting;             // bytes of a line in the pipe before the call
    std::vector<size_t> sizes;  // the allocations of the cancelled call
};

void PrintTo(const CancelCase &c, std::ostream *out) { *out << c.what; }

class Cancel : public testing::TestWithParam<CancelCase> {};

// Deferred cancellation acts at the reader's next cancellation point: the
// read inside the call that blocks on the empty pipe, with the stream
// locked and the buffer allocated, or grown when the call had bytes to
// store first.  vintrel_readline's call frees its buffer; a reader keeps
// its block, the one now allocated, and frees it when released.
TEST_P(Cancel, BlockedReaderGivesBackLockAndBuffer)
{
    if (!cancellation_works())
        GTEST_SKIP() << "cancelling a thread blocked in a read fails here, in any program"
                        " (as under qemu-user for PowerPC or clang 14's AddressSanitizer)";
    const CancelCase &c = GetParam();
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    FILE *in = fdopen(ends[0], "r");
    ASSERT_NE(in, nullptr);
    const std::string waiting(c.waiting, 'w');
    ASSERT_EQ(write(ends[1], waiting.data(), waiting.size()), static_cast<ssize_t>(waiting.size()));

    Growth seen;
    growth = &seen;
    if (c.waiting)
        set_realloc_hook(note_growth);
    arm_allocation_watch();
    vintrel_reader owner = {};
    owner.stream = in;
    pthread_t thread;
    if (c.range)
        ASSERT_EQ(pthread_create(&thread, nullptr, loop_over_range, in), 0);
    else if (c.entry == Entry::reader)
        ASSERT_EQ(pthread_create(&thread, nullptr, read_with_reader, &owner), 0);
    else
        ASSERT_EQ(pthread_create(&thread, nullptr, read_a_line, in), 0);
    if (c.waiting) {
        std::unique_lock<std::mutex> lock(seen.mutex);
        seen.seen.wait(lock, [&seen] { return seen.grown; });
    }
    ASSERT_EQ(pthread_cancel(thread), 0);
    void *result = nullptr;
    ASSERT_EQ(pthread_join(thread, &result), 0);
    set_realloc_hook(nullptr);
    growth = nullptr;
    EXPECT_EQ(result, PTHREAD_CANCELED);
    EXPECT_EQ(allocation_watch().sizes, c.sizes);
    const bool owns_block = c.entry == Entry::reader && !c.range;
    if (owns_block) {
        EXPECT_EQ(allocation_watch().live, std::set<void *>{owner.internal_.block})
            << "the reader does not own the block the cancelled call had";
    }

    // Checked before anything that would wait for the lock for ever.
    ASSERT_EQ(ftrylockfile(in), 0) << "the cancelled call still holds the stream's lock";
    funlockfile(in);

    if (owns_block) {
        // The reader knows the size of the block it kept: a line that
        // fills it asks for no more memory.
        const std::string fills = std::string(c.sizes.back() - 1, 'f') + "\n";
        ASSERT_EQ(write(ends[1], fills.data(), fills.size()), static_cast<ssize_t>(fills.size()));
        ASSERT_EQ(vintrel_next(&owner), VINTREL_LINE);
        EXPECT_EQ(owner.length, c.sizes.back() - 1);
        EXPECT_EQ(allocation_watch().sizes, c.sizes) << "the reader forgot its block's size";
        vintrel_release(&owner);
    }
    disarm_allocation_watch();
    EXPECT_TRUE(allocation_watch().live.empty()) << "the cancelled call leaked its buffer";

    const char more[] = "after\n";
    ASSERT_EQ(write(ends[1], more, sizeof more - 1), static_cast<ssize_t>(sizeof more - 1));
    ASSERT_EQ(close(ends[1]), 0);
    ReadAll all = read_all(in);
    ASSERT_EQ(all.lines.size(), 1u);
    EXPECT_EQ(all.lines[0].text, "after");
    EXPECT_TRUE(std::feof(in));
    EXPECT_EQ(std::fclose(in), 0);
}

INSTANTIATE_TEST_SUITE_P(
    InARead, Cancel,
    testing::Values(CancelCase{"first read", Entry::readline, false, 0, {128}},
                    CancelCase{"read after the buffer grew", Entry::readline, false, 200, {128, 256}},
                    CancelCase{"a reader's first read", Entry::reader, false, 0, {128}},
                    CancelCase{"a reader's read after its block grew", Entry::reader, false, 200,
                               {128, 256}},
                    CancelCase{"the C++ range's first read", Entry::reader, true, 0, {128}},
                    CancelCase{"the C++ range's read after its block grew", Entry::reader, true, 200,
                               {128, 256}}),
    [](const auto &info) { return test_name(info.param.what); });
#endif

} // namespace
