/* SPDX-License-Identifier: MIT */
#include "vintrel_readline.h"

#include "capacity.h"

#include <ctype.h>
#include <errno.h>
#include <stdlib.h>

/* Set by the build from what the C library offers; each defaults to the
   portable choice.
     VINTREL_HAVE_FLOCKFILE        flockfile and funlockfile: a call holds
                                   the stream's lock for the whole line
     VINTREL_HAVE_GETC_UNLOCKED    with the lock held, bytes are read with
                                   getc_unlocked instead of fgetc
     VINTREL_HAVE_SINGLE_THREADED  __libc_single_threaded: no lock while
                                   the process has one thread
     VINTREL_HAVE_PTHREAD_CLEANUP  pthread_cleanup_push: a thread cancelled
                                   inside a call releases what it holds */
#ifndef VINTREL_HAVE_FLOCKFILE
#define VINTREL_HAVE_FLOCKFILE 0
#endif
#ifndef VINTREL_HAVE_GETC_UNLOCKED
#define VINTREL_HAVE_GETC_UNLOCKED 0
#endif
#ifndef VINTREL_HAVE_SINGLE_THREADED
#define VINTREL_HAVE_SINGLE_THREADED 0
#endif
#ifndef VINTREL_HAVE_PTHREAD_CLEANUP
#define VINTREL_HAVE_PTHREAD_CLEANUP 0
#endif

#if VINTREL_HAVE_SINGLE_THREADED
#include <sys/single_threaded.h>
#endif
#if VINTREL_HAVE_PTHREAD_CLEANUP
#include <pthread.h>
#endif

namespace {

/* What a call holds while it reads, the stream's lock and the buffer
   (null until allocated): a thread cancelled in a read must give both
   back.  The buffer is volatile because a cancellation returns into the
   frame that registered the handler, past the changes made to it since. */
struct holding {
    FILE *stream;
    char *volatile data;
};

/* With one thread there is no one to lock out, and only the calling
   thread could start another. */
inline bool only_thread()
{
#if VINTREL_HAVE_SINGLE_THREADED
    return __libc_single_threaded;
#else
    return false;
#endif
}

/* One lock per call makes the call atomic. */
#if VINTREL_HAVE_FLOCKFILE
inline void lock_stream(FILE *stream) { flockfile(stream); }
inline void unlock_stream(FILE *stream) { funlockfile(stream); }
#else
inline void lock_stream(FILE *) {}
inline void unlock_stream(FILE *) {}
#endif

#if VINTREL_HAVE_FLOCKFILE && VINTREL_HAVE_GETC_UNLOCKED
inline int read_byte(FILE *stream) { return getc_unlocked(stream); }
#else
inline int read_byte(FILE *stream) { return fgetc(stream); }
#endif

/* What a byte is to the format.  0x09-0x0D and 0x20 are whitespace and
   0x21-0x7E are not in every locale the C library builds, so those are
   not asked about; the locale is asked about the other bytes when they
   are read.  Space is 0 and a byte of a
   word 1: the reading loop computes with them. */
enum byte_kind : unsigned char { space, word, newline, comment, end_of_input, ask_locale };

constexpr byte_kind kind_by_posix(int c)
{
    if (c == EOF)
        return end_of_input;
    if (c == '\n')
        return newline;
    if (c == '#')
        return comment;
    if (c == ' ' || (c >= '\t' && c <= '\r'))
        return space;
    if (c > ' ' && c < 0x7f)
        return word;
    return ask_locale;
}

/* Built by the compiler, indexed by what a read returns, EOF included:
   one look-up per byte instead of a chain of tests. */
struct byte_kinds {
    byte_kind of[1 + 256];
    constexpr byte_kinds() : of()
    {
        for (int c = EOF; c <= 0xff; c++)
            of[c - EOF] = kind_by_posix(c);
    }
    unsigned operator()(int c) const { return (of - EOF)[c]; }
};
constexpr byte_kinds kind_of;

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

    /* Doubles the block when it is full: the capacity is then one more
       than the length. */
    bool grow(holding *held)
    {
        size_t length = static_cast<size_t>(end - data);
        size_t doubled = vintrel_doubled_capacity(length + 1);
        if (!doubled) {
            /* No block that large can exist: the failure realloc would
               report. */
            errno = ENOMEM;
            return false;
        }
        char *grown = static_cast<char *>(realloc(data, doubled));
        if (!grown)
            return false;
        if (held)
            held->data = grown;
        data = grown;
        end = grown + length;
        limit = grown + doubled - 1;
        return true;
    }
};

/* Reads one logical line.  Where `held` is not null, it follows the
   buffer for the cancellation handler. */
char *read_line(FILE *stream, int *line_counter, size_t *length_out, holding *held)
{
    char *first = static_cast<char *>(malloc(VINTREL_FIRST_CAPACITY));
    if (!first)
        return nullptr;
    if (held)
        held->data = first;
    line_buffer line = {first, first, first + VINTREL_FIRST_CAPACITY - 1};
    /* A line that opens with a word stores it without the work below:
       most short lines are one word. */
    int c = read_byte(stream);
    while (kind_of(c) == word && line.end != line.limit) {
        *line.end++ = static_cast<char>(c);
        c = read_byte(stream);
    }
    /* 1 after a byte of a word: whitespace is kept as one space only
       then, so none leads and none follows another. */
    unsigned after_word = line.end != line.data;

    for (;; c = read_byte(stream)) {
        unsigned kind = kind_of(c);
        if (kind > word) {
            if (kind == ask_locale) {
                kind = isspace(c) ? space : word;
            } else {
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
                after_word = line.end != line.data && line.end[-1] != ' ';
                continue;
            }
        }
        /* A byte of a word and whitespace share one path with no branch
           on which of the two came: the byte or a space is written at the
           end, and the end moves past it unless it is whitespace that is
           dropped.  Words of every length then cost the same. */
        unsigned kept = kind | after_word;
        if (line.end == line.limit && kept && !line.grow(held))
            goto fail;
        *line.end = kind == word ? static_cast<char>(c) : ' ';
        line.end += kept;
        after_word = kind;
    }

    /* Whitespace is stored as single spaces, so at most one trails. */
    if (line.end[-1] == ' ' && --line.end == line.data)
        goto fail;
    /* The terminator is stored once, when the line is handed over:
       nothing else sees the buffer before that. */
    *line.end = '\0';
    if (length_out)
        *length_out = static_cast<size_t>(line.end - line.data);
    return line.data;

fail:
    free(line.data);
    return nullptr;
}

} // namespace

#if VINTREL_HAVE_PTHREAD_CLEANUP
/* Runs when the thread is cancelled in a read. */
extern "C" {
static void release_on_cancel(void *arg)
{
    holding *held = static_cast<holding *>(arg);
    unlock_stream(held->stream);
    free(held->data);
}
}
#endif

namespace {

/* A call while other threads may read the stream or cancel this one.
   Kept out of the call alone: registering the handler sets a jump point,
   which would weigh on the reading loop. */
char *read_line_shared(FILE *stream, int *line_counter, size_t *length_out)
{
    lock_stream(stream);
    holding held = {stream, nullptr};
    char *line;
#if VINTREL_HAVE_PTHREAD_CLEANUP
    pthread_cleanup_push(release_on_cancel, &held);
    line = read_line(stream, line_counter, length_out, &held);
    pthread_cleanup_pop(0);
#else
    line = read_line(stream, line_counter, length_out, &held);
#endif
    unlock_stream(stream);
    return line;
}

} // namespace

extern "C" char *vintrel_readline(FILE *stream, int *line_counter,
                                  size_t *length_out)
{
    /* A lone thread that cancels itself ends the process with the call,
       so it has nothing to give back either. */
    if (only_thread())
        return read_line(stream, line_counter, length_out, nullptr);
    return read_line_shared(stream, line_counter, length_out);
}
