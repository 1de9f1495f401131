/* SPDX-License-Identifier: MIT */
/*
 * vintrel_readline - read normalised logical lines from a text stream.
 *
 * The text format is line-oriented:
 *   - "#" starts a comment that runs to the end of the physical line,
 *     wherever it stands; nothing escapes it;
 *   - a backslash as the last byte collected on a physical line joins the
 *     next physical line to this one, with nothing put in at the join;
 *   - every run of whitespace (isspace on the byte as an unsigned char)
 *     becomes one space; whitespace at the start and end is dropped.
 *     0x09-0x0D and 0x20 are taken as whitespace and 0x21-0x7E as not,
 *     without asking, as in every ASCII-based locale that has the
 *     printable ASCII characters as letters, digits and punctuation; the
 *     current locale decides for the rest;
 *   - physical lines left empty are skipped between logical lines.
 *
 * Each call reads up to and including the newline that ends the next
 * logical line, or to the end of input, and never past it.
 */
#ifndef VINTREL_READLINE_H
#define VINTREL_READLINE_H

#include <stddef.h>
#include <stdio.h>

/* On Windows the DLL exports the routine and its users import it; users
   of the static archive define VINTREL_STATIC (its CMake target does). */
#if defined(_WIN32) && defined(VINTREL_BUILDING_DLL)
#define VINTREL_API __declspec(dllexport)
#elif defined(_WIN32) && !defined(VINTREL_BUILDING) && !defined(VINTREL_STATIC)
#define VINTREL_API __declspec(dllimport)
#elif defined(VINTREL_BUILDING) && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
#define VINTREL_API __attribute__((visibility("default")))
#else
#define VINTREL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Returns the next logical line of `stream` as a NUL-terminated string
 * allocated with malloc, which the caller releases with free.  The block
 * may be larger than the line.  Bytes other than whitespace, newline and
 * "#" are kept as read, NUL and 0x80-0xFF included.
 *
 * stream        an open input stream; never checked for null.
 * line_counter  may be null; otherwise 1 is added to *line_counter for
 *               every newline byte consumed, blank, comment and continued
 *               lines included.  It is never reset.  The increment wraps
 *               from INT_MAX to INT_MIN instead of overflowing.  Started
 *               at 0, it numbers the last physical line of the line
 *               returned, plus 1 where the call newly set feof or ferror
 *               (one too many only after a backslash and a newline as
 *               the very last bytes).
 * length_out    may be null; otherwise receives the line's length in
 *               bytes, NUL bytes inside the line counted, the terminator
 *               not.  Left untouched when the result is null.
 *
 * Returns null when the input ends (or a read error occurs) before a
 * byte of a further line is collected, or when memory runs out; the
 * bytes consumed by a failed call are lost.  Nothing is allocated on
 * return of null.  Memory ran out if errno became ENOMEM during the call
 * (malloc and realloc set it, and so does the routine where the buffer
 * could not double within size_t) and the call set neither feof(stream)
 * nor ferror(stream): note both and clear errno before the call.  Either
 * test alone misleads.  The C library may leave ENOMEM from an
 * allocation of its own that it did without (glibc reads a stream
 * unbuffered when it cannot allocate its buffer); an indicator may be
 * set from before; and on a stream not open for reading (glibc's
 * open_memstream) fgetc returns EOF with neither set.
 *
 * Where the library was built with flockfile (its build looks for it;
 * every POSIX C library has it), and on Windows with _lock_file, a call
 * locks the stream once and holds the lock until it returns, however it
 * takes the bytes: calls from threads sharing a stream each get whole
 * lines.  A thread cancelled at a cancellation point inside a call (in
 * the stream's I/O) gives back the lock and the buffer; the bytes the
 * call consumed are lost.  The stream is left as reading its bytes one
 * by one with fgetc would leave it, also where the routine takes the
 * bytes it already holds a block at a time.
 */
VINTREL_API char *vintrel_readline(FILE *stream, int *line_counter,
                                   size_t *length_out);

#ifdef __cplusplus
}
#endif

#endif
