/* SPDX-License-Identifier: MIT */
/* The line as a call collects it: its block, where it ends, the room left
   before the block is full or the line at its longest, and how the block
   grows. */
#ifndef VINTREL_LINE_H
#define VINTREL_LINE_H

#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "format.h"
#include "guard.h"
#include "kept.h"

namespace {

/* `block`, of `capacity` bytes, reallocated to twice that; null, with
   `block` as it was, where realloc fails or twice `capacity` does not
   fit in size_t.  Either way errno is then ENOMEM: no block that large
   can exist, which is the failure realloc would report. */
inline char *doubled_block(char *block, size_t capacity)
{
    if (capacity > SIZE_MAX / 2) {
        errno = ENOMEM;
        return nullptr;
    }
    return static_cast<char *>(realloc(block, capacity * 2));
}

/* The bytes collected so far, and room for the terminator. */
struct line_buffer {
    char *data;
    char *end;
    /* Where the block ends (its last byte kept for the terminator), or
       the longest line, if that comes first. */
    char *limit;
    size_t capacity;
    size_t max_length;
    /* The length a continuation left the line at, or 0: a newline joins
       the next line only to a backslash collected past it. */
    size_t joined;
    /* Where the block is kept, so that a thread cancelled in a read
       leaves it where it is freed: in the reader that owns it, or in the
       guard of vintrel_readline's call. */
    vintrel_reader *reader;
    call_guard *guard;

    void set_limit()
    {
        size_t room = capacity - 1;
        limit = data + (room < max_length ? room : max_length);
    }

    size_t size() const { return static_cast<size_t>(end - data); }
    bool empty() const { return end == data; }
    bool at_cap() const { return size() >= max_length; }

    /* Doubles the block, which is full. */
    bool grow()
    {
        size_t length = size();
        char *grown = doubled_block(data, capacity);
        if (!grown)
            return false;
        /* Kept where it is freed first: a store there may, as the
           compiler sees it, change `data`, which is set after it. */
        if (reader)
            keep_block(reader, grown, capacity * 2);
        else
            guard->block = grown;
        data = grown;
        end = grown + length;
        capacity *= 2;
        set_limit();
        return true;
    }

    /* Whitespace is stored as single spaces, so at most one trails; the
       first byte is never one, so the line is never emptied. */
    void trim()
    {
        if (end[-1] == space_byte)
            end--;
    }
};

/* Stores at `end` a byte of `kind` (space or word), `c`, that the rules
   keep where `kept`, which is `kind | after_word`: whitespace after a
   space, or first in the line, is dropped.  A byte of a word and
   whitespace share one path with no branch on which of the two came: the
   byte or a space is written at the end, and the end moves past it
   unless it is whitespace that is dropped.  Words of every length then
   cost the same. */
[[gnu::always_inline]] inline void store(char *&end, unsigned kind, int c, unsigned kept)
{
    *end = kind == word ? static_cast<char>(c) : static_cast<char>(space_byte);
    end += kept;
}

} // namespace

#endif
