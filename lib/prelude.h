/* SPDX-License-Identifier: MIT */
/* What the C library's headers and the build decide, first in each
   entry's source: the interfaces asked of the C library, the build's
   options and their defaults, which C library's section of stream.h
   reaches the stream, whether a read can be a cancellation point, and
   which sanitizer watches.  The build defines only what no header shows
   (VINTREL_HAVE_FREADPTR) and the options it is given:

     VINTREL_READ_BLOCKS=0        every byte read from the stream
     VINTREL_USE_GETC_UNLOCKED=0  each byte read with fgetc
     VINTREL_STREAM_LOCK=0        the section of a C library with no lock
     VINTREL_GENERIC_POSIX=1      the section of a POSIX C library that
                                  shows nothing of a stream's buffer
     VINTREL_SCAN_SSE2=0          blocks scanned a size_t at a time
     VINTREL_INLINE_LOOP=0        the reading loop apart from its callers */
#ifndef VINTREL_PRELUDE_H
#define VINTREL_PRELUDE_H

/* POSIX's interfaces, and the unlocked tests of a stream's indicators
   where the C library has them (glibc, musl). */
#if !defined(_WIN32) && !defined(_POSIX_C_SOURCE)
#define _POSIX_C_SOURCE 200809L
#endif
#if !defined(_WIN32) && !defined(_DEFAULT_SOURCE)
#define _DEFAULT_SOURCE 1
#endif

/* The header then declares the routines as this library's own: exported,
   not imported. */
#define VINTREL_BUILDING
#include "vintrel_readline.h"

#include <stdio.h>
#if defined(__has_include)
#if __has_include(<unistd.h>)
#include <unistd.h>
#endif
#endif

#ifndef VINTREL_READ_BLOCKS
#define VINTREL_READ_BLOCKS 1
#endif
#ifndef VINTREL_USE_GETC_UNLOCKED
#define VINTREL_USE_GETC_UNLOCKED 1
#endif
#ifndef VINTREL_STREAM_LOCK
#define VINTREL_STREAM_LOCK 1
#endif
#ifndef VINTREL_GENERIC_POSIX
#define VINTREL_GENERIC_POSIX 0
#endif
#ifndef VINTREL_HAVE_FREADPTR
#define VINTREL_HAVE_FREADPTR 0
#endif

/* The section of stream.h for this C library: exactly one of these. */
#if !VINTREL_STREAM_LOCK
#define VINTREL_STREAM_UNLOCKED 1
#elif defined(_WIN32)
#define VINTREL_STREAM_WINDOWS 1
#elif !defined(_POSIX_THREAD_SAFE_FUNCTIONS) || _POSIX_THREAD_SAFE_FUNCTIONS <= 0
#define VINTREL_STREAM_UNLOCKED 1
#elif defined(__GLIBC__) && !VINTREL_GENERIC_POSIX
#define VINTREL_STREAM_GLIBC 1
#elif VINTREL_HAVE_FREADPTR && !VINTREL_GENERIC_POSIX
#define VINTREL_STREAM_FREADPTR 1
#else
#define VINTREL_STREAM_POSIX 1
#endif

#if defined(VINTREL_STREAM_FREADPTR)
#include <stdio_ext.h>
#endif
/* glibc says when the process has one thread. */
#if defined(VINTREL_STREAM_GLIBC) && defined(__has_include)
#if __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>
#define VINTREL_LONE_THREAD_PATH 1
#endif
#endif

/* A read is a cancellation point where a POSIX C library with threads
   locks the stream.  With C++ exceptions, glibc registers a cancellation
   handler as an object whose destructor the unwinding runs, which needs
   the C++ runtime; its C form needs only the C library. */
#if !defined(VINTREL_STREAM_UNLOCKED) && !defined(VINTREL_STREAM_WINDOWS) &&                       \
    defined(_POSIX_THREADS) && _POSIX_THREADS > 0
#pragma push_macro("__EXCEPTIONS")
#undef __EXCEPTIONS
#include <pthread.h>
#pragma pop_macro("__EXCEPTIONS")
#define VINTREL_CANCELLATION 1
#else
#define VINTREL_CANCELLATION 0
#endif

#if defined(__SANITIZE_ADDRESS__)
#define VINTREL_UNDER_ASAN 1
#elif defined(__SANITIZE_THREAD__)
#define VINTREL_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VINTREL_UNDER_ASAN 1
#elif __has_feature(thread_sanitizer)
#define VINTREL_UNDER_TSAN 1
#endif
#endif

#endif
