/* SPDX-License-Identifier: MIT */
/* A source as the reading loop sees it: the bytes in view, which the
   loop scans a block at a time, a byte put back to be read again, and
   the source's own reads when the bytes in view run out.  A source is a
   stream, bytes in memory, or a read function; a new one is a kind here
   (kept.h numbers it), what it shows and how it reads more. */
#ifndef VINTREL_INPUT_H
#define VINTREL_INPUT_H

#include <errno.h>
#include <stddef.h>
#include <stdio.h>

#include "guard.h"
#include "kept.h"
#include "stream.h"

/* Every part of an input is built into the loop that uses it: one not
   built in would take the input's address, and the loop would then keep
   the input in memory for every byte. */
#define VINTREL_IN_LOOP [[gnu::always_inline]] inline

namespace {

/* No byte put back. */
const int no_byte = -2;

/* The bytes a read function gave a reader past the line: the reader's
   own, kept from one call to the next. */
struct read_ahead {
    size_t next, end;
    unsigned char bytes[4096];
};

/* A read function, its context, and the bytes it gave. */
struct function_source {
    vintrel_read_function *read;
    void *context;
    read_ahead *ahead;
};

/* The bytes a source shows, [next, end), as a path that only looks at
   them sees them. */
template <bool blocks>
struct byte_window {
    static const bool sees_blocks = blocks;
    const unsigned char *next;
    const unsigned char *end;
};

/* The bytes in view not yet looked at are [next, end), and those looked
   at but not yet taken from the source [taken, next).  Everything looked
   at is taken before the source is read further and before the call
   returns, so that a caller of a stream sees what reading the bytes one
   by one with fgetc leaves: the position, the indicators, pushed-back
   bytes and the next read.  With `blocks`, the bytes can be seen: those
   of a stream's buffer where the C library shows them, the caller's
   bytes in memory, or those a read function gave; without, every byte
   is read from a stream. */
template <bool blocks>
struct input {
    static const bool sees_blocks = blocks;

    /* A stream, or a read function; and what a stream's call gives back
       when its thread is cancelled in a read. */
    FILE *stream = nullptr;
    function_source *function = nullptr;
    call_guard *guard = nullptr;
    const unsigned char *taken = nullptr;
    const unsigned char *next = nullptr;
    const unsigned char *end = nullptr;
    /* A byte read and put back for the next byte() to return, and where
       the bytes in view behind it end: they wait until it is read. */
    int put_back = no_byte;
    const unsigned char *end_behind = nullptr;
    source_kind kind;
    /* The stream's indicators before the call's first read, which is
       where they could first change. */
    bool has_read = false;
    indicators before = {false, false};
    /* The call took a byte from the source. */
    bool consumed = false;
    /* The end of input that the last read met was a read error. */
    bool failed = false;

    /* A stream read a byte at a time is read in every call: its
       indicators are taken at once, and each read need not ask. */
    input(FILE *s, call_guard *g) : stream(s), guard(g), kind(from_stream)
    {
        look();
        if (!blocks) {
            before = indicators_of(stream);
            has_read = true;
        }
    }

    input(const unsigned char *bytes, const unsigned char *bytes_end)
        : taken(bytes), next(bytes), end(bytes_end), kind(from_memory)
    {
    }

    explicit input(function_source *source) : function(source), kind(from_function)
    {
        taken = next = source->ahead->bytes + source->ahead->next;
        end = source->ahead->bytes + source->ahead->end;
    }

    VINTREL_IN_LOOP void look()
    {
        if (kind == from_stream) {
            size_t count;
            taken = next = buffered_bytes(stream, &count);
            end = next + count;
        }
    }

    /* A stream's bytes are taken from its buffer; the others' are the
       source's own, whose place the reader keeps. */
    VINTREL_IN_LOOP void take()
    {
        if (next != taken) {
            if (kind == from_stream)
                take_buffered(stream, taken, next);
            consumed = true;
        }
        taken = next;
    }

    /* A byte read from the stream itself.  The first read of a call
       notes the indicators, and at the end of input the two tell a read
       error: one the read set; else an end-of-file indicator still set
       is the end, and neither an error (a stream that cannot be read).
       Where every byte is read from the stream, the caller tells whether
       the call took one from what its first read gave. */
    VINTREL_IN_LOOP int read()
    {
        bool first = blocks && !has_read;
        if (first) {
            before = indicators_of(stream);
            has_read = true;
        }
        int c = handler_per_read ? guarded_read(guard) : read_byte(stream);
        if (first && c != EOF)
            consumed = true;
        if (c == EOF)
            failed = ended_in_error();
        return c;
    }

    VINTREL_IN_LOOP bool ended_in_error() const
    {
        indicators now = indicators_of(stream);
        return (now.error && !before.error) || !now.end;
    }

    /* The next bytes of a read function, in the reader's own buffer.
       It reports bytes (no more than asked), the end, or a failure with
       errno set, where EIO stands in for none.  The bytes in the buffer
       before are all taken: the reader keeps none while the function
       runs, so that a function that throws, or a thread cancelled in it,
       leaves nothing to be read twice. */
    VINTREL_IN_LOOP int pull()
    {
        read_ahead *ahead = function->ahead;
        const size_t room = sizeof ahead->bytes;
        ahead->next = ahead->end = 0;
        int errno_before = errno;
        errno = 0;
        ptrdiff_t n =
            function->read(function->context, reinterpret_cast<char *>(ahead->bytes), room);
        bool gave = n > 0 && static_cast<size_t>(n) <= room;
        failed = !gave && n != 0;
        if (!failed)
            errno = errno_before;
        else if (errno == 0)
            errno = EIO;
        taken = next = ahead->bytes;
        end = next + (gave ? n : 0);
        return gave ? *next++ : EOF;
    }

    /* The byte put back, or the source's own read: a stream fills its
       buffer again when it is empty, and a read function the reader's;
       bytes in memory end where they end. */
    VINTREL_IN_LOOP int refill()
    {
        if (put_back != no_byte) {
            int c = put_back;
            put_back = no_byte;
            end = end_behind;
            return c;
        }
        if (!blocks)
            return read();
        take();
        if (kind == from_memory)
            return EOF;
        if (kind == from_function)
            return pull();
        int c = read();
        look();
        return c;
    }

    VINTREL_IN_LOOP int byte() { return blocks && next != end ? *next++ : refill(); }

    /* Makes `c`, the byte just read, the next that byte() returns.  It
       stays read, as it would be had it been handled at once. */
    VINTREL_IN_LOOP void give_back(int c)
    {
        put_back = c;
        end_behind = end;
        end = next;
    }
};

/* How a stream is read on this C library. */
using stream_input = input<shows_buffer>;
/* Bytes in memory, and a read function's. */
using buffer_input = input<true>;

} // namespace

#endif
