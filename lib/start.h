/* SPDX-License-Identifier: MIT */
/* Where a reader's call starts: what it takes up of what the reader kept
   (kept.h) -- its block as the line to collect, and a line that a read
   error cut -- then a byte order mark first in the source, and the way
   back into a cut line, up to where the reading loop takes over. */
#ifndef VINTREL_START_H
#define VINTREL_START_H

#include <ctype.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "vintrel_readline.h"

#include "bound.h"
#include "format.h"
#include "kept.h"
#include "line.h"
#include "loop.h"
#include "rules.h"

namespace {

/* A reader's call: the line a read error cut that it goes on with, the
   line it collects in the reader's block, what it learns as it reads,
   and where the loop takes over: the next byte to look at, and whether
   whitespace there would be kept. */
struct reading {
    cut_place from;
    line_buffer line;
    progress pr;
    int c;
    unsigned after_word;
};

/* The longest line the reader gives. */
inline size_t longest_line(const vintrel_reader *reader)
{
    return reader->max_length ? reader->max_length : SIZE_MAX;
}

/* The reader's block as a line to collect, holding the `length` bytes
   already collected, at most `longest` bytes long. */
inline line_buffer reader_buffer(vintrel_reader *reader, size_t length, size_t longest)
{
    char *block = reader->internal_.block;
    size_t capacity = block_capacity(reader);
    line_buffer line = {block, block + length, nullptr, capacity, longest, 0, reader, nullptr};
    line.set_limit();
    return line;
}

/* The bytes of a cut line that its block holds: all of them where it was
   in the line or past its longest, and none where memory ran out for it. */
inline size_t length_kept(const cut_place &from)
{
    bool holds =
        from.part == in_line || from.part == past_longest || from.part == skipping_too_long;
    return holds ? from.count : 0;
}

/* Sets up a call: the reader's block, allocated by its first call, and
   the line a read error cut, which the call takes over (should the
   thread be cancelled, the reader reads afresh).  The cut line goes on
   with the bytes it kept, which a longest line set since does not cut
   short, and keeps the first line it had.  False where the block cannot
   be allocated. */
inline bool begin(vintrel_reader *reader, reading &r)
{
    r.pr = {&reader->line_counter, 0, 0, false, false, {}};
    if (!reader->internal_.block) {
        char *block = static_cast<char *>(malloc(VINTREL_FIRST_CAPACITY));
        if (!block)
            return false;
        keep_block(reader, block, VINTREL_FIRST_CAPACITY);
    }
    r.from = cut_kept(reader);
    keep_cut(reader, cut_place());
    size_t kept = length_kept(r.from);
    size_t longest = longest_line(reader);
    if (r.from.part == past_longest || kept > longest)
        longest = kept;
    r.line = reader_buffer(reader, kept, longest);
    if (r.from.part == in_line && r.from.joined)
        r.line.joined = kept;
    if (kept || r.from.part == skipping_no_memory)
        r.pr.before_line = 0u - static_cast<unsigned>(r.from.spanned);
    r.c = EOF;
    r.after_word = kept && r.line.end[-1] != space_byte;
    return true;
}

/* Sets up a call in the reader's plain state, the most common: its
   block there, no line a read error cut, no byte order mark to look for.
   Such a call may take its line whole from the bytes in view (loop.h),
   and needs none of start()'s ways in.  False in any other state. */
[[gnu::always_inline]] inline bool is_plain(const vintrel_reader *reader)
{
    return reader->internal_.block && !has_cut(reader) &&
           (has_started(reader) || !(reader->options & VINTREL_SKIP_BOM));
}

[[gnu::always_inline]] inline void set_up_plain(vintrel_reader *reader, reading &r)
{
    r.pr = {&reader->line_counter, 0, 0, false, false, {}};
    r.from.part = no_cut;
    r.line = reader_buffer(reader, 0, longest_line(reader));
    r.c = EOF;
    r.after_word = 0;
}

[[gnu::always_inline]] inline bool begin_plain(vintrel_reader *reader, reading &r)
{
    if (!is_plain(reader))
        return false;
    set_up_plain(reader, r);
    return true;
}

/* A UTF-8 byte order mark, skipped where it is first in the source. */
const unsigned char byte_order_mark[] = {0xef, 0xbb, 0xbf};

/* The part of a line too long that comes past its longest, `past`, then
   `c`: read on, as the loop does, on copies of its state. */
template <class In>
inline outcome past_longest_out_of_loop(In &in, progress &pr, const byte_kinds &kinds,
                                        bool taken_back, overflow past, int c)
{
    return out_of_loop(
        in, pr, kinds, [&kinds, taken_back, past, c](In &in_copy, progress &pr_copy) {
            return taken_back ? past_cap(in_copy, pr_copy, kinds, past, c)
                              : skip_rest(in_copy, pr_copy, kinds, past.backslash, too_long, c);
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
            in.consumed = true;
            c = next_byte(in, line, kinds, after_word);
            return read_on;
        }
    if (matched)
        in.consumed = true;
    if (c == EOF && in.failed && matched) {
        pr.stop.count = matched;
        return cut_in(pr, in_byte_order_mark);
    }
    /* Neither byte of the mark is special to the format: the locale
       says whether each is whitespace.  Only the second can reach past
       the longest line, of one byte. */
    for (size_t i = 0; i < matched; i++) {
        unsigned kind = isspace(byte_order_mark[i]) ? space : word;
        unsigned kept = kind | after_word;
        if (kept && line.end == line.limit) {
            overflow past = {false, false};
            bool taken_back = past.add(kind, byte_order_mark[i]);
            return past_longest_out_of_loop(in, pr, kinds, taken_back, past, c);
        }
        store(line.end, kind, byte_order_mark[i], kept);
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
   the loop takes over (read_on, at r.c).  The parts seldom taken run out
   of the loop, on copies of its state. */
template <class In>
[[gnu::always_inline]] inline outcome start(vintrel_reader *reader, In &in, reading &r,
                                            const byte_kinds &kinds)
{
    const cut_place &from = r.from;
    line_buffer &line = r.line;
    if (from.part == in_byte_order_mark ||
        (from.part == no_cut && !has_started(reader) && (reader->options & VINTREL_SKIP_BOM)))
        return skip_byte_order_mark(in, line, r.pr, kinds, from.count, r.c, r.after_word);
    if (from.part == no_cut || (from.part == in_line && from.at == at_byte)) {
        r.c = next_byte(in, line, kinds, r.after_word);
        return read_on;
    }
    r.c = byte_to_resume(in, r.pr, from.at);
    if (from.part == in_line)
        return read_on;
    if (from.part == past_longest) {
        overflow past = {from.space, from.backslash};
        outcome o = past_longest_out_of_loop(in, r.pr, kinds, true, past, r.c);
        if (o != continued)
            return o;
        line.joined = line.size();
        r.c = byte_after_continuation(in, r.pr);
        return read_on;
    }
    /* Only copies go out of the loop: a reference to the call's own
       state there would keep all of it in memory for every byte. */
    int first = r.c;
    bool backslash = from.backslash;
    outcome ending = from.part == skipping_too_long ? too_long : no_memory;
    return out_of_loop(in, r.pr, kinds,
                       [&kinds, first, backslash, ending](In &in_copy, progress &pr_copy) {
                           return skip_rest(in_copy, pr_copy, kinds, backslash, ending, first);
                       });
}

} // namespace

#endif
