/* SPDX-License-Identifier: MIT */
#include "vintrel_readline.h"

#include "capacity.h"

#include <stdlib.h>

/* Set by the build where flockfile, funlockfile and getc_unlocked exist,
   and where the C library tells whether the process has a single thread. */
#ifndef VINTREL_HAVE_STREAM_LOCKING
#define VINTREL_HAVE_STREAM_LOCKING 0
#endif
#ifndef VINTREL_HAVE_SINGLE_THREADED
#define VINTREL_HAVE_SINGLE_THREADED 0
#endif

#if VINTREL_HAVE_STREAM_LOCKING && VINTREL_HAVE_SINGLE_THREADED
#include <sys/single_threaded.h>
#endif

/* Declared here, not taken from ctype.h: the C++ form of some C
   libraries' ctype.h expands isspace inline from the locale table, which
   would bypass the isspace the program is linked with. */
extern "C" int isspace(int c) noexcept;

namespace {

#if VINTREL_HAVE_STREAM_LOCKING
/* One lock per call instead of one per byte: the same byte-at-a-time read
   from the stream's own buffer, and the call becomes atomic.  With a
   single thread there is no one to lock out, and only the calling thread
   could start another. */
inline bool lock_stream(FILE *stream)
{
#if VINTREL_HAVE_SINGLE_THREADED
    if (__libc_single_threaded)
        return false;
#endif
    flockfile(stream);
    return true;
}
inline void unlock_stream(FILE *stream, bool locked)
{
    if (locked)
        funlockfile(stream);
}
inline int read_byte(FILE *stream) { return getc_unlocked(stream); }
#else
inline bool lock_stream(FILE *) { return false; }
inline void unlock_stream(FILE *, bool) {}
inline int read_byte(FILE *stream) { return fgetc(stream); }
#endif

/* What a byte is to the format.  POSIX fixes 0x09-0x0D and 0x20 as
   whitespace and 0x21-0x7E as not in every locale; the locale is asked
   about the other bytes when they are read. */
enum byte_kind : unsigned char { plain, space, newline, comment, end_of_input, ask_locale };

constexpr byte_kind kind_by_posix(int c)
{
    if (c == '\n')
        return newline;
    if (c == '#')
        return comment;
    if (c == ' ' || (c >= '\t' && c <= '\r'))
        return space;
    if (c > ' ' && c < 0x7f)
        return plain;
    return ask_locale;
}

/* Built by the compiler: one look-up per byte instead of a chain of
   tests. */
struct byte_kinds {
    byte_kind of[256];
    constexpr byte_kinds() : of()
    {
        for (int c = 0; c <= 0xff; c++)
            of[c] = kind_by_posix(c);
    }
};
constexpr byte_kinds kinds;

/* Takes the byte read as a long, so that on the common path it indexes
   the table with no widening instruction. */
inline byte_kind kind_of(long c) { return c == EOF ? end_of_input : kinds.of[c]; }

/* Unsigned arithmetic wraps from INT_MAX to INT_MIN as a two's complement
   counter would, where a signed increment would overflow. */
inline void count_newline(int *line_counter)
{
    if (line_counter)
        *line_counter = static_cast<int>(static_cast<unsigned>(*line_counter) + 1U);
}

/* The bytes collected so far, and room for the terminator. */
struct line_buffer {
    char *data;
    char *end;
    /* The last byte of the block, kept for the terminator. */
    char *limit;
    /* The start of the line, or the end just after the last space stored:
       whitespace met while the line ends here is dropped.  Only a
       backslash stored after it is ever taken back, so it never passes
       the end. */
    char *no_space;

    size_t length() const { return static_cast<size_t>(end - data); }

    bool append(char c)
    {
        if (end == limit) {
            /* Full: the capacity is one more than the length. */
            size_t length = this->length();
            size_t doubled = vintrel_doubled_capacity(length + 1);
            size_t behind_end = static_cast<size_t>(end - no_space);
            char *grown = doubled ? static_cast<char *>(realloc(data, doubled)) : nullptr;
            if (!grown)
                return false;
            data = grown;
            end = grown + length;
            limit = grown + doubled - 1;
            no_space = end - behind_end;
        }
        *end++ = c;
        return true;
    }
};

} // namespace

/* The terminator is stored once, when the line is handed over: nothing
   else sees the buffer before that. */
extern "C" char *vintrel_readline(FILE *stream, int *line_counter,
                                  size_t *length_out)
{
    char *first = static_cast<char *>(malloc(VINTREL_FIRST_CAPACITY));
    if (!first)
        return nullptr;
    line_buffer line = {first, first, first + VINTREL_FIRST_CAPACITY - 1, first};

    bool locked = lock_stream(stream);
    for (;;) {
        long c = read_byte(stream);
        /* Most bytes come in runs of plain ones: stored in a loop of
           their own while they fit. */
        while (kind_of(c) == plain && line.end != line.limit) {
            *line.end++ = static_cast<char>(c);
            c = read_byte(stream);
        }
        byte_kind kind = kind_of(c);
        if (kind == space || (kind == ask_locale && isspace(static_cast<int>(c)))) {
            if (line.end == line.no_space)
                continue;
            if (!line.append(' '))
                goto fail;
            line.no_space = line.end;
            continue;
        }
        if (kind == plain || kind == ask_locale) {
            if (!line.append(static_cast<char>(c)))
                goto fail;
            continue;
        }
        /* The newline or end of input after a comment counts. */
        if (kind == comment) {
            do
                c = read_byte(stream);
            while (c != '\n' && c != EOF);
        }
        if (c == EOF) {
            if (line.end == line.data)
                goto fail;
            break;
        }
        count_newline(line_counter);
        if (line.end == line.data)
            continue;
        /* A backslash as the last byte joins the next line. */
        if (line.end[-1] != '\\')
            break;
        line.end--;
    }
    unlock_stream(stream, locked);

    /* Whitespace is stored as single spaces, so at most one trails. */
    if (line.end[-1] == ' ' && --line.end == line.data) {
        free(line.data);
        return nullptr;
    }
    *line.end = '\0';
    if (length_out)
        *length_out = line.length();
    return line.data;

fail:
    unlock_stream(stream, locked);
    free(line.data);
    return nullptr;
}
