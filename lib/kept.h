/* SPDX-License-Identifier: MIT */
/* What a reader keeps between calls, in the part of its structure that
   is the library's own (internal_), and the only code that reads or
   writes it but for the sources' own fields (read and source, which
   vintrel_reader.cpp keeps):

     block    the line's block, null before the first call
     kept     the bytes of a line that a read error cut, or of a byte
              order mark matched before it
     spanned  the newlines that line spans so far
     state    bit 0      a call took a byte from the source
              bits 1-3   where a read error cut the line (cut_part)
              bits 4-5   what the loop had just read there (stop_point)
              bit 6      a space came past the line's longest
              bit 7      a backslash is the last byte collected on the
                         physical line, past the longest or in a line
                         passed over
              bit 8      nothing was collected on the physical line since
                         the continuation that began it
              bits 9-11  the source (source_kind; 0, a stream, as in 1.1)
              bits 12-17 the block's size, as doublings of the first
              bits 18-31 free

   A zeroed structure is a reader of a stream that has read nothing.  The
   structure's size and layout are fixed (version 1.1's): an option that
   needs state of its own takes free bits of the state word; a source
   takes a kind here and keeps its place in read and source[2], and what
   more it needs behind a pointer there to memory the library allocates
   at its first call and vintrel_release frees, as a read function's
   buffer is. */
#ifndef VINTREL_KEPT_H
#define VINTREL_KEPT_H

#include <stddef.h>

#include "vintrel_readline.h"

/* The first capacity of a line's block, in bytes. */
#define VINTREL_FIRST_CAPACITY 128

namespace {

enum source_kind : unsigned char { from_stream, from_memory, from_function };

/* Where in a line a read error stopped the reader: the part of the loop
   it was in, and what it had just read there. */
enum cut_part : unsigned {
    no_cut,
    in_line,
    past_longest,
    skipping_too_long,
    skipping_no_memory,
    in_byte_order_mark
};
enum stop_point : unsigned { at_byte, after_continuation, in_comment, after_cr };

struct cut_place {
    cut_part part;
    stop_point at;
    bool space;     /* past the longest: a space came after it */
    bool backslash; /* past the longest, or passed over: the physical
                       line's last byte collected is a backslash */
    bool joined;    /* in the line: nothing collected on the physical
                       line since a continuation */
    size_t count;   /* the bytes kept, or the mark's bytes matched */
    size_t spanned; /* the newlines from the line's first byte */
};

const unsigned started = 1;
const unsigned part_shift = 1, part_mask = 7u << part_shift;
const unsigned at_shift = 4, at_mask = 3u << at_shift;
const unsigned space_bit = 1u << 6, backslash_bit = 1u << 7, joined_bit = 1u << 8;
const unsigned source_shift = 9, source_mask = 7u << source_shift;
const unsigned doublings_shift = 12, doublings_mask = 63u << doublings_shift;

inline source_kind source_of(const vintrel_reader *reader)
{
    return static_cast<source_kind>((reader->internal_.state & source_mask) >> source_shift);
}

inline bool has_started(const vintrel_reader *reader) { return reader->internal_.state & started; }

inline void mark_started(vintrel_reader *reader) { reader->internal_.state |= started; }

inline bool has_cut(const vintrel_reader *reader) { return reader->internal_.state & part_mask; }

inline size_t block_capacity(const vintrel_reader *reader)
{
    unsigned doublings = (reader->internal_.state & doublings_mask) >> doublings_shift;
    return static_cast<size_t>(VINTREL_FIRST_CAPACITY) << doublings;
}

/* The reader's block is `block`, of `capacity` bytes: a doubling of the
   first, as every capacity a reader's block has. */
inline void keep_block(vintrel_reader *reader, char *block, size_t capacity)
{
    unsigned doublings = 0;
    while ((static_cast<size_t>(VINTREL_FIRST_CAPACITY) << doublings) < capacity)
        doublings++;
    unsigned others = reader->internal_.state & ~doublings_mask;
    reader->internal_.block = block;
    reader->internal_.state = others | doublings << doublings_shift;
}

inline cut_place cut_kept(const vintrel_reader *reader)
{
    unsigned state = reader->internal_.state;
    cut_place kept = {static_cast<cut_part>((state & part_mask) >> part_shift),
                      static_cast<stop_point>((state & at_mask) >> at_shift),
                      (state & space_bit) != 0,
                      (state & backslash_bit) != 0,
                      (state & joined_bit) != 0,
                      reader->internal_.kept,
                      reader->internal_.spanned};
    return kept;
}

inline void keep_cut(vintrel_reader *reader, const cut_place &stop)
{
    unsigned state = reader->internal_.state & (started | source_mask | doublings_mask);
    reader->internal_.state = state | static_cast<unsigned>(stop.part) << part_shift |
                              static_cast<unsigned>(stop.at) << at_shift |
                              (stop.space ? space_bit : 0) | (stop.backslash ? backslash_bit : 0) |
                              (stop.joined ? joined_bit : 0);
    reader->internal_.kept = stop.count;
    reader->internal_.spanned = stop.spanned;
}

/* A reader of `kind` that has read nothing, every other field zero. */
inline void keep_source(vintrel_reader *reader, source_kind kind)
{
    reader->internal_.state = static_cast<unsigned>(kind) << source_shift;
}

/* Released: no block, no cut, not started; the source kept. */
inline void forget(vintrel_reader *reader)
{
    reader->internal_.block = nullptr;
    reader->internal_.kept = 0;
    reader->internal_.spanned = 0;
    reader->internal_.state &= source_mask;
}

} // namespace

#endif
