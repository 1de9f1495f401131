/* SPDX-License-Identifier: MIT */
/* The stream as the reading loop sees it: the bytes it holds, which the
   loop scans where the C library shows them, a byte held back to be read
   again, and the stream's own reads when the held bytes run out. */
#ifndef VINTREL_INPUT_H
#define VINTREL_INPUT_H

#include <stdio.h>
#include <string.h>

#include "format.h"
#include "stream.h"

namespace {

/* No byte held back. */
const int no_byte = -2;

/* The held bytes not yet looked at are [next, end), and those looked at
   but not yet taken from the stream [taken, next).  Everything looked at
   is taken before the stream is read further and before the call
   returns, so that a caller sees what reading the bytes one by one with
   fgetc leaves: the position, the indicators, pushed-back bytes and the
   next read. */
struct input {
    FILE *stream;
    /* What a thread cancelled in a read of the stream gives back. */
    volatile holding *held;
    const unsigned char *taken;
    const unsigned char *next;
    const unsigned char *end;
    /* A byte read and held back for the next byte() to return, and
       where the held bytes behind it end: they wait until it is read. */
    int held_back = no_byte;
    const unsigned char *end_behind = nullptr;
    /* The stream's indicators before the call's first read, which is
       where they could first change. */
    bool has_read = false;
    indicators before = {false, false};
    /* The call took a byte from the stream. */
    bool consumed = false;
    /* The end of input that the last read met was a read error. */
    bool failed = false;

    input(FILE *s, volatile holding *h) : stream(s), held(h) { look(); }

    void look()
    {
        size_t count;
        taken = next = held_bytes(stream, &count);
        end = next + count;
    }

    void take()
    {
        if (next != taken) {
            take_bytes(stream, static_cast<size_t>(next - taken));
            consumed = true;
        }
        taken = next;
    }

    /* A byte read from the stream itself.  The first read of a call
       notes the indicators, and at the end of input the two tell a read
       error: one the read set; else an end-of-file indicator still set
       is the end, and neither an error (a stream that cannot be read). */
    int read()
    {
        if (has_read) {
            int c = handler_per_read ? read_holding(held) : read_byte(stream);
            if (c == EOF)
                failed = ended_in_error();
            return c;
        }
        before = stream_indicators(stream);
        has_read = true;
        int c = handler_per_read ? read_holding(held) : read_byte(stream);
        consumed = consumed || c != EOF;
        if (c == EOF)
            failed = ended_in_error();
        return c;
    }

    bool ended_in_error() const
    {
        indicators now = stream_indicators(stream);
        return (now.error && !before.error) || !now.end;
    }

    /* The byte held back, or the stream's own read, which fills its
       buffer again when it is empty. */
    int refill()
    {
        if (held_back != no_byte) {
            int c = held_back;
            held_back = no_byte;
            end = end_behind;
            return c;
        }
        if (!reads_held_bytes)
            return read();
        take();
        int c = read();
        look();
        return c;
    }

    int byte() { return next != end ? *next++ : refill(); }

    /* Makes `c`, the byte just read, the next that byte() returns.  It
       stays read, as it would be had it been handled at once. */
    void hold_back(int c)
    {
        held_back = c;
        end_behind = end;
        end = next;
    }

    /* Passes over the held bytes up to and including a newline, if they
       hold one. */
    bool pass_held_newline()
    {
        const void *newline = memchr(next, newline_byte, static_cast<size_t>(end - next));
        if (newline)
            next = static_cast<const unsigned char *>(newline) + 1;
        return newline != nullptr;
    }

    /* Returns the newline or end of input that ends a comment. */
    int skip_comment()
    {
        if (!reads_held_bytes) {
            /* The comment's "#" was the last byte read: none is held
               back. */
            int c;
            while ((c = read()) != newline_byte && c != EOF)
                continue;
            return c;
        }
        for (;;) {
            if (next != end) {
                if (pass_held_newline())
                    return newline_byte;
                next = end;
            }
            int c = refill();
            if (c == newline_byte || c == EOF)
                return c;
        }
    }
};

} // namespace

#endif
