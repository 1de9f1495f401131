/* SPDX-License-Identifier: MIT */
/* Where a reader's call starts: what the reader keeps between calls (its
   state word, and the line that a read error cut), its block as the
   line to collect, the byte order mark first in the source, and the
   way back into a cut line, up to where the reading loop takes over. */
#ifndef VINTREL_START_H
#define VINTREL_START_H

#include <ctype.h>
#include <stddef.h>
#include <stdint.h>

#include "vintrel_readline.h"

#include "bound.h"
#include "input.h"
#include "line.h"
#include "loop.h"
#include "rules.h"

namespace {

/* The reader's state word: it has read a byte of its source, where a
   read error cut a line (rules.h), whose count is internal_.kept, and
   which source it reads. */
const unsigned started = 1;
const unsigned part_shift = 1, part_mask = 7u << part_shift;
const unsigned at_shift = 4, at_mask = 3u << at_shift;
const unsigned space_past_longest = 1u << 6;
/* Which source the reader reads (input.h): a stream for 0, as in 1.1. */
const unsigned source_shift = 7, source_mask = 3u << source_shift;

cut cut_kept(const vintrel_reader *reader)
{
    unsigned state = reader->internal_.state;
    cut kept = {static_cast<line_part>((state & part_mask) >> part_shift),
                static_cast<stop_point>((state & at_mask) >> at_shift),
                (state & space_past_longest) != 0, reader->internal_.kept};
    return kept;
}

void keep_cut(vintrel_reader *reader, const cut &stop)
{
    reader->internal_.state = (reader->internal_.state & (started | source_mask)) |
                              static_cast<unsigned>(stop.part) << part_shift |
                              static_cast<unsigned>(stop.at) << at_shift |
                              (stop.space ? space_past_longest : 0);
    reader->internal_.kept = stop.count;
}

/* The reader's block as a line to collect, bounded by its longest line,
   holding the `length` bytes already collected. */
inline line_buffer reader_buffer(vintrel_reader *reader, size_t length)
{
    char *block = reader->internal_.block;
    size_t max_length = reader->max_length ? reader->max_length : SIZE_MAX;
    line_buffer line = {block, block + length, nullptr, reader->internal_.capacity, max_length,
                        reader, nullptr};
    line.set_limit();
    return line;
}

/* Hands the bytes collected over to the reader's caller. */
inline void show(vintrel_reader *reader, line_buffer &line)
{
    *line.end = '\0';
    reader->line = line.data;
    reader->length = line.size();
}

/* A UTF-8 byte order mark, skipped where it is first in the source. */
const unsigned char byte_order_mark[] = {0xef, 0xbb, 0xbf};

/* The part of a line too long that comes past its longest, `past`, then
   `c`: read on, as the loop does, on copies of its state. */
template <class In>
outcome past_longest_apart(In &in, progress &pr, const byte_kinds &kinds, bool taken_back,
                           overflow past, int c)
{
    return apart(in, pr, kinds, [&](In &in_apart, progress &pr_apart) {
        return taken_back ? past_cap(in_apart, pr_apart, kinds, past, c)
                          : skip_rest(in_apart, pr_apart, kinds, past.backslashes, too_long, c);
    });
}

/* Skips a UTF-8 byte order mark at the start of the source, of which
   `matched` bytes were read by an earlier call.  Where the source starts
   otherwise, the bytes read that matched its start are collected as the
   rules collect them, and `c` is the byte after them.  Returns read_on,
   or what the line came to where the bytes already reach past its
   longest. */
template <class In>
inline outcome skip_byte_order_mark(In &in, line_buffer &line, progress &pr,
                                    const byte_kinds &kinds, size_t matched, int &c,
                                    unsigned &after_word)
{
    while ((c = in.byte()) == byte_order_mark[matched])
        if (++matched == sizeof byte_order_mark) {
            c = next_byte(in, line, kinds, after_word);
            return read_on;
        }
    if (c == EOF && in.failed && matched)
        return cut_in(pr, in_byte_order_mark, matched);
    /* Neither byte of the mark is special to the format: the locale
       says whether each is whitespace.  Only the second can reach past
       the longest line, of one byte. */
    for (size_t i = 0; i < matched; i++) {
        unsigned kind = isspace(byte_order_mark[i]) ? space : word;
        unsigned kept = kind | after_word;
        if (kept && line.end == line.limit) {
            overflow past = {0, false};
            bool taken_back = past.add(kind, byte_order_mark[i]);
            return past_longest_apart(in, pr, kinds, taken_back, past, c);
        }
        *line.end = kind == word ? static_cast<char>(byte_order_mark[i]) : static_cast<char>(space_byte);
        line.end += kept;
        after_word = kind;
    }
    return read_on;
}

/* The first byte to look at where a read error stopped a line: what the
   loop was about to read there.  A comment is passed over again to its
   end, and a CR told again by the byte after it. */
template <class In>
inline int byte_to_resume(In &in, progress &pr, stop_point at)
{
    if (at == after_continuation)
        return byte_after_continuation(in, pr);
    if (at == in_comment)
        return comment_start;
    if (at == after_cr)
        return carriage_return_byte;
    return in.byte();
}

/* Reads the line, or goes on with the one a read error cut, up to where
   the loop takes over.  The parts seldom taken run apart, on copies of
   the loop's state. */
template <class In>
[[gnu::always_inline]] inline outcome start(vintrel_reader *reader, In &in, line_buffer &line,
                                            progress &pr, const byte_kinds &kinds,
                                            const cut &from, int &c, unsigned &after_word)
{
    if (from.part == in_byte_order_mark ||
        (from.part == no_cut && !(reader->internal_.state & started) &&
         (reader->options & VINTREL_SKIP_BOM)))
        return skip_byte_order_mark(in, line, pr, kinds, from.count, c, after_word);
    if (from.part == no_cut || (from.part == in_line && from.at == at_byte)) {
        c = next_byte(in, line, kinds, after_word);
        return read_on;
    }
    c = byte_to_resume(in, pr, from.at);
    if (from.part == in_line)
        return read_on;
    if (from.part == past_longest) {
        overflow past = {from.count, from.space};
        outcome o = past_longest_apart(in, pr, kinds, true, past, c);
        if (o != continued)
            return o;
        c = byte_after_continuation(in, pr);
        return read_on;
    }
    int first = c;
    return apart(in, pr, kinds, [&](In &in_apart, progress &pr_apart) {
        return skip_rest(in_apart, pr_apart, kinds, from.count,
                         from.part == skipping_too_long ? too_long : no_memory, first);
    });
}

/* The bytes a cut line had collected: all of it where it was in the
   line, its first max_length where it was past them. */
size_t length_kept(const vintrel_reader *reader, const cut &from)
{
    if (from.part == in_line)
        return from.count;
    if (from.part == past_longest || from.part == skipping_too_long) {
        size_t room = reader->internal_.capacity - 1;
        return reader->max_length < room ? reader->max_length : room;
    }
    return 0;
}

/* Running out of memory before anything is read: the numbers are the
   line the reader stands at. */
int no_memory_to_start(vintrel_reader *reader)
{
    reader->first_line = reader->last_line = counter_plus(reader->line_counter, 1);
    return VINTREL_NO_MEMORY;
}

} // namespace

#endif
