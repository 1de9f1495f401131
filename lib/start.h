/* SPDX-License-Identifier: MIT */
/* Where a reader's call starts: what the reader keeps between calls (its
   state word, and the line that a read error cut), its block as the
   line to collect, the byte order mark first in the source, and the
   way back into a cut line, up to where the reading loop takes over. */
#ifndef VINTREL_START_H
#define VINTREL_START_H

#include <ctype.h>
#include <errno.h>
#include <stddef.h>
#include <stdint.h>

#include "vintrel_readline.h"

#include "bound.h"
#include "input.h"
#include "kept.h"
#include "line.h"
#include "loop.h"
#include "rules.h"

namespace {

/* The reader's block as a line to collect, holding the `length` bytes
   already collected, at most `longest` bytes long. */
inline line_buffer reader_buffer(vintrel_reader *reader, size_t length, size_t longest)
{
    char *block = reader->internal_.block;
    line_buffer line = {block, block + length, nullptr, block_capacity(reader), longest, 0, reader,
                        nullptr};
    line.set_limit();
    return line;
}

/* The longest line the reader gives. */
inline size_t longest_line(const vintrel_reader *reader)
{
    return reader->max_length ? reader->max_length : SIZE_MAX;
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
                          : skip_rest(in_apart, pr_apart, kinds, past.backslash, too_long, c);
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
        (from.part == no_cut && !has_started(reader) && (reader->options & VINTREL_SKIP_BOM)))
        return skip_byte_order_mark(in, line, pr, kinds, from.count, c, after_word);
    if (from.part == in_line && from.joined)
        line.joined = line.size();
    if (from.part == no_cut || (from.part == in_line && from.at == at_byte)) {
        c = next_byte(in, line, kinds, after_word);
        return read_on;
    }
    c = byte_to_resume(in, pr, from.at);
    if (from.part == in_line)
        return read_on;
    if (from.part == past_longest) {
        overflow past = {from.space, from.backslash};
        outcome o = past_longest_apart(in, pr, kinds, true, past, c);
        if (o != continued)
            return o;
        line.joined = line.size();
        c = byte_after_continuation(in, pr);
        return read_on;
    }
    int first = c;
    return apart(in, pr, kinds, [&](In &in_apart, progress &pr_apart) {
        return skip_rest(in_apart, pr_apart, kinds, from.backslash,
                         from.part == skipping_too_long ? too_long : no_memory, first);
    });
}

/* The bytes of a cut line that its block holds: all of them where it was
   in the line or past its longest, and none where memory ran out for it. */
inline size_t length_kept(const cut &from)
{
    bool holds = from.part == in_line || from.part == past_longest || from.part == skipping_too_long;
    return holds ? from.count : 0;
}

/* Running out of memory before anything is read: the numbers are the
   line the reader stands at. */
inline int no_memory_to_start(vintrel_reader *reader)
{
    reader->first_line = reader->last_line = counter_plus(reader->line_counter, 1);
    errno = ENOMEM;
    return VINTREL_NO_MEMORY;
}

} // namespace

#endif
