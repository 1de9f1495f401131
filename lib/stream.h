/* SPDX-License-Identifier: MIT */
/* How the routine reaches a stream, one section per C library: the lock a
   call holds for the whole line, the byte read under it, the bytes the
   stream already holds in its buffer, and what a thread cancelled in a
   read gives back.  What a C library's headers show is decided here; the
   build adds only what no header shows (VINTREL_HAVE_FREADPTR), and may
   turn off getc_unlocked (VINTREL_USE_GETC_UNLOCKED=0) or blocks
   (VINTREL_READ_BLOCKS=0).  VINTREL_STREAM_LOCK=0 builds the section of
   a C library with no lock, which the tests build on this one.

   A port to another C library is one section here: lock_stream and
   unlock_stream, read_byte, and, where the C library shows them,
   held_bytes and take_bytes. */
#ifndef VINTREL_STREAM_H
#define VINTREL_STREAM_H

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

#include "vintrel_readline.h"

#ifndef VINTREL_USE_GETC_UNLOCKED
#define VINTREL_USE_GETC_UNLOCKED 1
#endif
#ifndef VINTREL_READ_BLOCKS
#define VINTREL_READ_BLOCKS 1
#endif
#ifndef VINTREL_HAVE_FREADPTR
#define VINTREL_HAVE_FREADPTR 0
#endif
#ifndef VINTREL_STREAM_LOCK
#define VINTREL_STREAM_LOCK 1
#endif

#if VINTREL_STREAM_LOCK && defined(_WIN32)
#define VINTREL_WINDOWS 1
#elif VINTREL_STREAM_LOCK && defined(_POSIX_THREAD_SAFE_FUNCTIONS) && _POSIX_THREAD_SAFE_FUNCTIONS > 0
#define VINTREL_POSIX 1
#endif

#if defined(VINTREL_POSIX) && defined(_POSIX_THREADS) && _POSIX_THREADS > 0
/* With C++ exceptions, glibc registers a cancellation handler as an
   object whose destructor the unwinding runs, which needs the C++
   runtime; its C form needs only the C library, whatever the flags. */
#pragma push_macro("__EXCEPTIONS")
#undef __EXCEPTIONS
#include <pthread.h>
#pragma pop_macro("__EXCEPTIONS")
#define VINTREL_CANCELLATION 1
#else
#define VINTREL_CANCELLATION 0
#endif
#if defined(VINTREL_POSIX) && defined(__has_include)
#if __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>
#endif
#endif

/* glibc's getc_unlocked reads through the pointers of its FILE where
   __getc_unlocked_body is defined; musl's __freadptr is announced by no
   macro, so the build looks for it. */
#if defined(VINTREL_POSIX) && VINTREL_USE_GETC_UNLOCKED && VINTREL_READ_BLOCKS
#if defined(__GLIBC__) && defined(__getc_unlocked_body)
#define VINTREL_GLIBC_FILE 1
#elif VINTREL_HAVE_FREADPTR
#include <stdio_ext.h>
#define VINTREL_MUSL_FREADPTR 1
#endif
#endif

/* ThreadSanitizer sees the routine use the stream's pointers, but not
   the C library's lock that guards them, so it is told of the lock. */
#if defined(__SANITIZE_THREAD__)
#define VINTREL_TELLS_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VINTREL_TELLS_TSAN 1
#endif
#endif
#ifdef VINTREL_TELLS_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace {

#if defined(VINTREL_WINDOWS)
/* ---- Windows C runtimes.  Every one locks a stream with _lock_file, and
   no read there is a cancellation point.  Under the lock each byte is
   read with fgetc, which takes the lock again: msvcrt's _getc_nolock is
   a macro on the FILE's count, which Wine leaves below zero on an
   unbuffered stream, losing a byte pushed back after the call. */
const bool stream_locks = true;
inline void lock_stream(FILE *stream) { _lock_file(stream); }
inline void unlock_stream(FILE *stream) { _unlock_file(stream); }
inline int read_byte(FILE *stream) { return fgetc(stream); }

#elif defined(VINTREL_POSIX)
/* ---- POSIX: flockfile, and getc_unlocked under it. */
const bool stream_locks = true;

inline void lock_stream(FILE *stream)
{
    flockfile(stream);
#ifdef VINTREL_TELLS_TSAN
    __tsan_acquire(stream);
#endif
}

inline void unlock_stream(FILE *stream)
{
#ifdef VINTREL_TELLS_TSAN
    __tsan_release(stream);
#endif
    funlockfile(stream);
}

#if VINTREL_USE_GETC_UNLOCKED
inline int read_byte(FILE *stream) { return getc_unlocked(stream); }
#else
inline int read_byte(FILE *stream) { return fgetc(stream); }
#endif

#else
/* ---- Any other C library: one fgetc per byte and no lock, so callers
   must not share a stream. */
const bool stream_locks = false;
inline void lock_stream(FILE *) {}
inline void unlock_stream(FILE *) {}
inline int read_byte(FILE *stream) { return fgetc(stream); }
#endif

/* glibc tells when the process has one thread: then there is no one to
   lock out, and only the calling thread could start another. */
#ifdef _SYS_SINGLE_THREADED_H
const bool has_lone_thread_path = true;
inline bool only_thread() { return __libc_single_threaded; }
#else
const bool has_lone_thread_path = false;
inline bool only_thread() { return false; }
#endif

/* The bytes the stream holds in its buffer now, and taking some of them.
   getc_unlocked takes them the same way, one at a time. */
#if defined(VINTREL_GLIBC_FILE)
/* ---- glibc: the read pointers of its FILE. */
const bool reads_held_bytes = true;

inline const unsigned char *held_bytes(FILE *stream, size_t *count)
{
    char *next = stream->_IO_read_ptr, *end = stream->_IO_read_end;
    *count = next < end ? static_cast<size_t>(end - next) : 0;
    return reinterpret_cast<const unsigned char *>(next);
}

inline void take_bytes(FILE *stream, size_t count) { stream->_IO_read_ptr += count; }

#elif defined(VINTREL_MUSL_FREADPTR)
/* ---- musl: __freadptr and __freadptrinc. */
const bool reads_held_bytes = true;

inline const unsigned char *held_bytes(FILE *stream, size_t *count)
{
    const char *bytes = __freadptr(stream, count);
    if (!bytes)
        *count = 0;
    return reinterpret_cast<const unsigned char *>(bytes);
}

inline void take_bytes(FILE *stream, size_t count) { __freadptrinc(stream, count); }

#else
/* ---- Every other C library (the BSDs and macOS, Windows): the stream
   holds nothing as far as the routine knows, and every byte is read with
   read_byte. */
const bool reads_held_bytes = false;

inline const unsigned char *held_bytes(FILE *, size_t *count)
{
    *count = 0;
    return nullptr;
}

inline void take_bytes(FILE *, size_t) {}
#endif

/* The stream's end-of-file and error indicators, as a call finds them
   under its lock. */
struct indicators {
    bool end;
    bool error;
};

/* Where glibc's header shows how its own unlocked tests read them, the
   call reads them so too: it holds the lock, and feof and ferror would
   take it again. */
#if defined(VINTREL_POSIX) && VINTREL_USE_GETC_UNLOCKED && defined(__feof_unlocked_body) && \
    defined(__ferror_unlocked_body)
inline indicators stream_indicators(FILE *stream)
{
    return {__feof_unlocked_body(stream), __ferror_unlocked_body(stream)};
}
#else
inline indicators stream_indicators(FILE *stream)
{
    return {feof(stream) != 0, ferror(stream) != 0};
}
#endif

/* What a thread cancelled in a read of the stream gives back: the lock,
   where the call took it, and the block of a line that vintrel_readline
   has not handed over yet.  A reader's block is the reader's at every
   moment (line.h), and vintrel_release frees it.  The holding is the
   calling frame's, reached through a pointer that the handler's
   registration lets out: every change to it is made before the reads
   that may be cancelled. */
struct holding {
    FILE *stream;
    bool locked;
    char *block;
};

} // namespace

/* A cancellation returns into the frame that registered the handler
   with a jump of the C library's that AddressSanitizer does not see,
   and the unwinding after the handler pops the frames above it without
   their epilogues: the frame goes unchecked, and the handler tells
   AddressSanitizer that the frames above are done with. */
#if defined(__SANITIZE_ADDRESS__)
#define VINTREL_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VINTREL_UNDER_ASAN 1
#endif
#endif
#ifdef VINTREL_UNDER_ASAN
#include <sanitizer/asan_interface.h>
#define VINTREL_JUMPED_INTO __attribute__((no_sanitize_address))
#else
#define VINTREL_JUMPED_INTO
#endif

#if VINTREL_CANCELLATION
/* Runs when the thread is cancelled in a read. */
extern "C" {
static inline void release_on_cancel(void *arg)
{
    holding *held = static_cast<holding *>(arg);
    if (held->locked)
        unlock_stream(held->stream);
    free(held->block);
#ifdef VINTREL_UNDER_ASAN
    __asan_handle_no_return();
#endif
}
}
#endif

namespace {

/* The cancellation points of a call are in the stream's reads.  Where
   the held bytes can be seen, the stream itself is read only when they
   run out, and each such read registers the handler: a handler costs a
   jump point, once in a buffer's worth of bytes.  Where every byte is
   read from the stream, the call registers it once (call_holding). */
const bool handler_per_read = reads_held_bytes;

/* A read of the stream in which the thread may be cancelled. */
[[gnu::noinline]] VINTREL_JUMPED_INTO inline int read_holding(holding *held)
{
#if VINTREL_CANCELLATION
    int c;
    pthread_cleanup_push(release_on_cancel, held);
    c = read_byte(held->stream);
    pthread_cleanup_pop(0);
    return c;
#else
    return read_byte(held->stream);
#endif
}

/* `call`, with the handler registered around the whole of it: for a call
   that reads every byte from the stream, and holds what a cancellation
   must give back (the lock, or a block of its own).  Kept out of the
   call, since the jump point would weigh on the reading loop. */
template <class Result, class Call>
VINTREL_JUMPED_INTO Result call_holding(holding *held, Call call)
{
    Result result;
#if VINTREL_CANCELLATION
    pthread_cleanup_push(release_on_cancel, held);
    result = call();
    pthread_cleanup_pop(0);
#else
    (void)held;
    result = call();
#endif
    return result;
}

/* A call on `stream`: the stream locked for the whole call, where
   another thread could share it, and the handler registered around the
   call where the reads do not register it themselves and the call holds
   something to give back.  `held->block` is then what the call must free
   if cancelled.  Under AddressSanitizer every call registers it, for
   the handler to tell of the frames the cancellation pops. */
#ifdef VINTREL_UNDER_ASAN
const bool handler_in_every_call = true;
#else
const bool handler_in_every_call = false;
#endif

template <class Result, class Call>
Result stream_call(holding *held, bool holds_block, Call call)
{
    held->locked = !only_thread();
    if (held->locked)
        lock_stream(held->stream);
    Result result = !handler_per_read && (held->locked || holds_block || handler_in_every_call)
                        ? call_holding<Result>(held, call)
                        : call();
    if (held->locked)
        unlock_stream(held->stream);
    return result;
}

} // namespace

#endif
