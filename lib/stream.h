/* SPDX-License-Identifier: MIT */
/* How a stream is reached on each C library, one section each (prelude.h
   chooses it), every section with the same hooks:

     stream_locks, lock_stream, unlock_stream
                      the lock a call holds for the whole line
     read_byte        a byte read under that lock
     shows_buffer, buffered_bytes, take_buffered
                      the bytes the stream's buffer holds, and taking those
                      of them from `from` to `to` as reading them one by
                      one would
     indicators_of    the end-of-file and error indicators, under the lock
     has_lone_thread_path, only_thread
                      whether the process is known to have one thread,
                      when no one else can hold the lock

   A port to another C library is a section here, chosen in prelude.h. */
#ifndef VINTREL_STREAM_H
#define VINTREL_STREAM_H

#include <stddef.h>
#include <stdio.h>

#include "prelude.h"

namespace {

struct indicators {
    bool end;
    bool error;
};

#if defined(VINTREL_STREAM_GLIBC)
/* ---- glibc: getc_unlocked under flockfile, which reads through the read
   pointers of its FILE where its header's getc_unlocked does. */
const bool stream_locks = true;
inline void lock_stream(FILE *stream) { flockfile(stream); }
inline void unlock_stream(FILE *stream) { funlockfile(stream); }
#if VINTREL_USE_GETC_UNLOCKED
inline int read_byte(FILE *stream) { return getc_unlocked(stream); }
#else
inline int read_byte(FILE *stream) { return fgetc(stream); }
#endif

#if VINTREL_READ_BLOCKS && VINTREL_USE_GETC_UNLOCKED && defined(__getc_unlocked_body)
const bool shows_buffer = true;
#else
const bool shows_buffer = false;
#endif
inline const unsigned char *buffered_bytes(FILE *stream, size_t *count)
{
    char *next = stream->_IO_read_ptr, *end = stream->_IO_read_end;
    *count = next < end ? static_cast<size_t>(end - next) : 0;
    return reinterpret_cast<const unsigned char *>(next);
}
/* The read pointer is set, not moved on: the line's stores before it
   may, as the compiler sees them, have changed it, and it would be read
   again after them. */
inline void take_buffered(FILE *stream, const unsigned char *, const unsigned char *to)
{
    stream->_IO_read_ptr = reinterpret_cast<char *>(const_cast<unsigned char *>(to));
}

inline indicators indicators_of(FILE *stream)
{
    return {feof_unlocked(stream) != 0, ferror_unlocked(stream) != 0};
}

#ifdef VINTREL_LONE_THREAD_PATH
const bool has_lone_thread_path = true;
inline bool only_thread() { return __libc_single_threaded; }
#else
const bool has_lone_thread_path = false;
inline bool only_thread() { return false; }
#endif

#elif defined(VINTREL_STREAM_FREADPTR)
/* ---- musl, and a C library with __freadptr (announced by no macro: the
   build looks for it): getc_unlocked under flockfile, and the buffer's
   bytes through __freadptr and __freadptrinc. */
const bool stream_locks = true;
inline void lock_stream(FILE *stream) { flockfile(stream); }
inline void unlock_stream(FILE *stream) { funlockfile(stream); }
#if VINTREL_USE_GETC_UNLOCKED
inline int read_byte(FILE *stream) { return getc_unlocked(stream); }
#else
inline int read_byte(FILE *stream) { return fgetc(stream); }
#endif

const bool shows_buffer = VINTREL_READ_BLOCKS && VINTREL_USE_GETC_UNLOCKED;
inline const unsigned char *buffered_bytes(FILE *stream, size_t *count)
{
    const char *bytes = __freadptr(stream, count);
    if (!bytes)
        *count = 0;
    return reinterpret_cast<const unsigned char *>(bytes);
}
inline void take_buffered(FILE *stream, const unsigned char *from, const unsigned char *to)
{
    __freadptrinc(stream, static_cast<size_t>(to - from));
}

inline indicators indicators_of(FILE *stream)
{
    return {feof_unlocked(stream) != 0, ferror_unlocked(stream) != 0};
}

const bool has_lone_thread_path = false;
inline bool only_thread() { return false; }

#elif defined(VINTREL_STREAM_POSIX)
/* ---- Any other POSIX C library (the BSDs, macOS): getc_unlocked under
   flockfile, and nothing shown of the buffer. */
const bool stream_locks = true;
inline void lock_stream(FILE *stream) { flockfile(stream); }
inline void unlock_stream(FILE *stream) { funlockfile(stream); }
#if VINTREL_USE_GETC_UNLOCKED
inline int read_byte(FILE *stream) { return getc_unlocked(stream); }
#else
inline int read_byte(FILE *stream) { return fgetc(stream); }
#endif

const bool shows_buffer = false;
inline const unsigned char *buffered_bytes(FILE *, size_t *count)
{
    *count = 0;
    return nullptr;
}
inline void take_buffered(FILE *, const unsigned char *, const unsigned char *) {}

/* The lock is recursive: the tests take it again. */
inline indicators indicators_of(FILE *stream) { return {feof(stream) != 0, ferror(stream) != 0}; }

const bool has_lone_thread_path = false;
inline bool only_thread() { return false; }

#elif defined(VINTREL_STREAM_WINDOWS)
/* ---- The Windows C runtimes (msvcrt, UCRT): _lock_file, and under it
   fgetc, which takes the lock again: msvcrt's _getc_nolock is a macro
   on the FILE's count, which Wine leaves below zero on an unbuffered
   stream, losing a byte pushed back after the call.  No read is a
   cancellation point. */
const bool stream_locks = true;
inline void lock_stream(FILE *stream) { _lock_file(stream); }
inline void unlock_stream(FILE *stream) { _unlock_file(stream); }
inline int read_byte(FILE *stream) { return fgetc(stream); }

const bool shows_buffer = false;
inline const unsigned char *buffered_bytes(FILE *, size_t *count)
{
    *count = 0;
    return nullptr;
}
inline void take_buffered(FILE *, const unsigned char *, const unsigned char *) {}

inline indicators indicators_of(FILE *stream) { return {feof(stream) != 0, ferror(stream) != 0}; }

const bool has_lone_thread_path = false;
inline bool only_thread() { return false; }

#else
/* ---- A C library with no lock: one fgetc per byte, so callers must not
   share a stream. */
const bool stream_locks = false;
inline void lock_stream(FILE *) {}
inline void unlock_stream(FILE *) {}
inline int read_byte(FILE *stream) { return fgetc(stream); }

const bool shows_buffer = false;
inline const unsigned char *buffered_bytes(FILE *, size_t *count)
{
    *count = 0;
    return nullptr;
}
inline void take_buffered(FILE *, const unsigned char *, const unsigned char *) {}

inline indicators indicators_of(FILE *stream) { return {feof(stream) != 0, ferror(stream) != 0}; }

const bool has_lone_thread_path = false;
inline bool only_thread() { return false; }
#endif

} // namespace

#endif
