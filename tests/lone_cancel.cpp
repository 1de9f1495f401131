// A process that never starts a second thread cancels itself inside a
// call: at the call's first read, or at the read after its block grew.
// The calls of a lone thread take the path that locks nothing, and it
// must still give back what it holds: vintrel_readline frees its block;
// a reader's block is the reader's, which the caller's own handler
// releases, and the C++ range's destructor releases as the cancellation
// unwinds.  When the process ends, nothing the routine allocated may be
// left.
//   vintrel_lone_cancel WAY ENTRY WHEN
// WAY is a way of reading that has the path of a lone thread
// (routine_builds.h), ENTRY readline, reader or range (as_built only),
// WHEN first or grown.
//   vintrel_lone_cancel --list
// prints every such case, one a line, for the tests
// (cmake/lone_cancel_tests.cmake).
#include "allocation_watch.h"
#include "routine_builds.h"
#include "vintrel_readline.h"
#include "vintrel_readline.hpp"

#include <pthread.h>
#include <sys/single_threaded.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const routine_way *way = nullptr;
FILE *in = nullptr;
bool failed = false;

void fail(const char *what)
{
    std::fprintf(stderr, "vintrel_lone_cancel: %s\n", what);
    failed = true;
}

void cancel_self() { pthread_cancel(pthread_self()); }

void *try_to_lock(void *stream)
{
    if (ftrylockfile(static_cast<FILE *>(stream)) != 0)
        return stream;
    funlockfile(static_cast<FILE *>(stream));
    return nullptr;
}

// A lone thread's call locks nothing, and must unlock nothing: unlocking
// a stream it never locked leaves the lock's count below zero, and the
// stream locked for good once the thread locks and unlocks it again.
bool stream_left_unlocked()
{
    flockfile(in);
    funlockfile(in);
    pthread_t other;
    void *locked_out = in;
    return pthread_create(&other, nullptr, try_to_lock, in) == 0 &&
           pthread_join(other, &locked_out) == 0 && locked_out == nullptr;
}

// The caller's own handler, as the manual invites, run once the call has
// given back what it holds: it releases the reader, if there is one,
// whose block must be one still allocated, and looks at the stream's lock.
// The process may start a thread for that now: the call is over.
void after_cancel(void *reader)
{
    if (vintrel_reader *r = static_cast<vintrel_reader *>(reader)) {
        if (r->internal_.block && !allocation_watch().live.count(r->internal_.block))
            fail("the reader holds a block that is no longer allocated");
        way->release(r);
    }
    if (!stream_left_unlocked())
        fail("the stream was left locked, or its lock's count wrong");
}

// Runs when the cancelled thread, the process's only one, has ended it.
void check_at_exit()
{
    if (!allocation_watch().live.empty())
        fail("a block the routine allocated was left when the thread ended");
    if (failed)
        _exit(1);
    std::puts("ok");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (size_t w = 0; w < routine_way_count; w++) {
            if (!routine_ways[w].info->lone_thread_path)
                continue;
            for (const char *entry : {"readline", "reader", "range"})
                for (const char *when : {"first", "grown"})
                    if (w == 0 || std::strcmp(entry, "range") != 0)
                        std::printf("%s %s %s\n", routine_ways[w].name, entry, when);
        }
        return 0;
    }
    if (argc != 4)
        return 2;
    for (size_t w = 0; w < routine_way_count; w++)
        if (std::strcmp(argv[1], routine_ways[w].name) == 0 && routine_ways[w].info->lone_thread_path)
            way = &routine_ways[w];
    const std::string entry = argv[2];
    const bool after_growth = std::strcmp(argv[3], "grown") == 0;
    if (!way || (entry == "range" && way != &routine_ways[0]))
        return 2;
    if (!__libc_single_threaded) {
        std::fputs("vintrel_lone_cancel: the process has more than one thread\n", stderr);
        return 1;
    }

    // A line of 200 bytes waiting, with no end, when the block is to grow
    // first; then a read that would block, where the cancellation acts.
    int ends[2];
    if (pipe(ends) != 0)
        return 1;
    const std::string waiting(after_growth ? 200 : 0, 'w');
    if (write(ends[1], waiting.data(), waiting.size()) != static_cast<ssize_t>(waiting.size()))
        return 1;
    in = fdopen(ends[0], "r");
    if (!in)
        return 1;

    std::atexit(check_at_exit);
    arm_allocation_watch();
    if (after_growth)
        set_realloc_hook(cancel_self);
    else
        cancel_self();
    vintrel_reader reader;
    vintrel_init(&reader, in);
    pthread_cleanup_push(after_cancel, entry == "reader" ? &reader : nullptr);
    if (entry == "readline") {
        std::free(way->readline(in, nullptr, nullptr));
    } else if (entry == "reader") {
        (void)way->next(&reader);
    } else {
        vintrel::reader lines(in);
        for (const auto &line : lines)
            (void)line;
    }
    pthread_cleanup_pop(0);
    fail("the call returned instead of being cancelled");
    return 1;
}
