/* SPDX-License-Identifier: MIT */
/* What a call on a stream holds, and gives back when its thread is
   cancelled in a read: the stream's lock, where the call took it, and the
   block of a line that vintrel_readline has not handed over yet (a
   reader's block is the reader's at every moment, kept.h, and
   vintrel_release frees it).  The sanitizers are told what they cannot
   see: ThreadSanitizer of the C library's lock, AddressSanitizer of the
   frames a cancellation pops. */
#ifndef VINTREL_GUARD_H
#define VINTREL_GUARD_H

#include <stdio.h>
#include <stdlib.h>

#include "prelude.h"
#include "stream.h"

#ifdef VINTREL_UNDER_TSAN
#include <sanitizer/tsan_interface.h>
#endif
/* A cancellation returns into the frame that registered the handler
   with a jump of the C library's that AddressSanitizer does not see,
   and the unwinding after the handler pops the frames above it without
   their epilogues: the frame goes unchecked, and the handler tells
   AddressSanitizer that the frames above are done with. */
#ifdef VINTREL_UNDER_ASAN
#include <sanitizer/asan_interface.h>
#define VINTREL_JUMPED_INTO __attribute__((no_sanitize_address))
#else
#define VINTREL_JUMPED_INTO
#endif

namespace {

/* A call's guard is its frame's, reached through a pointer that the
   handler's registration lets out: every change to it is made before the
   reads that may be cancelled. */
struct call_guard {
    FILE *stream;
    bool locked;
    char *block;
};

inline void lock_for_call(FILE *stream)
{
    lock_stream(stream);
#ifdef VINTREL_UNDER_TSAN
    __tsan_acquire(stream);
#endif
}

inline void unlock_for_call(FILE *stream)
{
#ifdef VINTREL_UNDER_TSAN
    __tsan_release(stream);
#endif
    unlock_stream(stream);
}

} // namespace

#if VINTREL_CANCELLATION
/* Runs when the thread is cancelled in a read. */
extern "C" {
static inline void release_on_cancel(void *arg)
{
    call_guard *guard = static_cast<call_guard *>(arg);
    if (guard->locked)
        unlock_for_call(guard->stream);
    free(guard->block);
#ifdef VINTREL_UNDER_ASAN
    __asan_handle_no_return();
#endif
}
}
#endif

namespace {

/* The cancellation points of a call are in the stream's reads.  Where
   the stream's buffer can be seen, the stream itself is read only when
   it runs out, and each such read registers the handler: a handler costs
   a jump point, once in a buffer's worth of bytes.  Where every byte is
   read from the stream, the call registers it once (guarded). */
const bool handler_per_read = shows_buffer;

/* A read of the stream in which the thread may be cancelled. */
[[gnu::noinline]] VINTREL_JUMPED_INTO inline int guarded_read(call_guard *guard)
{
#if VINTREL_CANCELLATION
    int c;
    pthread_cleanup_push(release_on_cancel, guard);
    c = read_byte(guard->stream);
    pthread_cleanup_pop(0);
    return c;
#else
    return read_byte(guard->stream);
#endif
}

/* `body`, with the handler registered around the whole of it.  Kept out
   of the body, since the jump point would weigh on the reading loop. */
template <class Result, class Body>
VINTREL_JUMPED_INTO Result guarded(call_guard *guard, const Body &body)
{
    Result result;
#if VINTREL_CANCELLATION
    pthread_cleanup_push(release_on_cancel, guard);
    result = body();
    pthread_cleanup_pop(0);
#else
    (void)guard;
    result = body();
#endif
    return result;
}

/* Under AddressSanitizer every call registers the handler, for it to
   tell of the frames the cancellation pops. */
#ifdef VINTREL_UNDER_ASAN
const bool handler_in_every_call = true;
#else
const bool handler_in_every_call = false;
#endif

/* `body` run on the guard's stream, with the handler registered around
   it where the reads do not register it themselves and there is
   something to give back (the lock, or a block of the body's own,
   `owns_block`, which the body keeps in the guard). */
template <class Result, class Body>
Result with_handler(call_guard *guard, bool owns_block, const Body &body)
{
    return !handler_per_read && (guard->locked || owns_block || handler_in_every_call)
               ? guarded<Result>(guard, body)
               : body();
}

} // namespace

#endif
