/* SPDX-License-Identifier: MIT */
/* The format's rules, the reading loop that applies them, and the entry
   points.  How the stream is reached is stream.h's business, what each
   byte is and how a block of them is scanned scan.h's. */
#if !defined(_WIN32) && !defined(_POSIX_C_SOURCE)
#define _POSIX_C_SOURCE 200809L
#endif
/* The header then declares the routine as this library's own: exported,
   not imported. */
#define VINTREL_BUILDING
#include "vintrel_readline.h"

#include "capacity.h"
#include "scan.h"
#include "stream.h"

#include <ctype.h>
#include <stdlib.h>

/* How the reading loop is built into its callers: the compiler's choice,
   or, for tests, always inlined (1) or never (0). */
#if defined(VINTREL_INLINE_LOOP) && (defined(__GNUC__) || defined(__clang__))
#if VINTREL_INLINE_LOOP
#define VINTREL_LOOP __attribute__((always_inline)) inline
#else
#define VINTREL_LOOP __attribute__((noinline))
#endif
#else
#define VINTREL_LOOP inline
#endif

namespace {

/* What a call holds while it reads, the stream's lock and the block (null
   until allocated): a thread cancelled in a read gives both back.  The
   cancellation returns into the frame that registered the handler, past
   the changes made since; only an object of volatile type is sure to keep
   them, so every call reaches it as volatile. */
struct holding {
    FILE *stream;
    char *data;
};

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
    bool grow(volatile holding *held)
    {
        size_t length = static_cast<size_t>(end - data);
        char *grown = vintrel_doubled_block(data, length + 1);
        if (!grown)
            return false;
        if (held)
            held->data = grown;
        data = grown;
        end = grown + length;
        limit = grown + 2 * (length + 1) - 1;
        return true;
    }
};

/* Stores the stretch of bytes that go into the line as they stand, a
   block at a time while the stream holds a whole block and the line has
   room for one. */
inline void store_stretch(input &in, line_buffer &line, unsigned &after_word)
{
    while (static_cast<size_t>(in.end - in.next) >= block_size &&
           static_cast<size_t>(line.limit - line.end) >= block_size) {
        size_t n = stretch_in_block(in.next, line.end, after_word);
        in.next += n;
        line.end += n;
        after_word = line.end[-1] != ' ';
        if (n < block_size)
            return;
    }
}

/* The next byte the rules must look at.  Where the stream's bytes can be
   seen, one that opens a stretch is stored with the stretch first. */
inline int next_byte(input &in, line_buffer &line, unsigned &after_word)
{
    if (reads_held_bytes && in.next != in.end && kind_of(*in.next) == word)
        store_stretch(in, line, after_word);
    return in.byte();
}

/* Reads one logical line.  Where `held` is not null, it follows the
   block for the cancellation handler. */
VINTREL_LOOP char *read_line(FILE *stream, int *line_counter, size_t *length_out,
                             volatile holding *held)
{
    char *first = static_cast<char *>(malloc(VINTREL_FIRST_CAPACITY));
    if (!first)
        return nullptr;
    if (held)
        held->data = first;
    line_buffer line = {first, first, first + VINTREL_FIRST_CAPACITY - 1};
    input in(stream);
    /* 1 after a byte of a word: whitespace is kept as one space only
       then, so none leads and none follows another. */
    unsigned after_word = 0;
    int c = next_byte(in, line, after_word);
    if (!reads_held_bytes) {
        /* Read one byte at a time, a line that opens with a word stores
           it without the work below: most short lines are one word. */
        while (kind_of(c) == word && line.end != line.limit) {
            *line.end++ = static_cast<char>(c);
            c = in.byte();
        }
        after_word = line.end != line.data;
    }

    for (;; c = next_byte(in, line, after_word)) {
        unsigned kind = kind_of(c);
        if (kind > word) {
            if (kind == ask_locale) {
                kind = isspace(c) ? space : word;
            } else {
                /* The newline or end of input after a comment counts. */
                if (kind == comment)
                    c = in.skip_comment();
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
    in.take();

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
    in.take();
    free(line.data);
    return nullptr;
}

} // namespace

#if VINTREL_CANCELLATION
/* Runs when the thread is cancelled in a read. */
extern "C" {
static void release_on_cancel(void *arg)
{
    volatile holding *held = static_cast<volatile holding *>(arg);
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
    volatile holding held = {stream, nullptr};
    char *line;
#if VINTREL_CANCELLATION
    pthread_cleanup_push(release_on_cancel, const_cast<holding *>(&held));
    line = read_line(stream, line_counter, length_out, &held);
    pthread_cleanup_pop(0);
#else
    line = read_line(stream, line_counter, length_out, &held);
#endif
    unlock_stream(stream);
    return line;
}

} // namespace

extern "C" char *vintrel_readline(FILE *stream, int *line_counter, size_t *length_out)
{
    /* A lone thread that cancels itself ends the process with the call,
       so it has nothing to give back either. */
    if (only_thread())
        return read_line(stream, line_counter, length_out, nullptr);
    return read_line_shared(stream, line_counter, length_out);
}
