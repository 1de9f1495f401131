/* SPDX-License-Identifier: MIT */
/* The one reading loop that both entry points share, which collects a
   logical line by the rules, and the paths that take many bytes at once
   where the stream's bytes can be seen: a stretch of a line's bytes, a
   whole line within a block, and the empty lines before a line. */
#ifndef VINTREL_LOOP_H
#define VINTREL_LOOP_H

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "bound.h"
#include "format.h"
#include "input.h"
#include "line.h"
#include "rules.h"
#include "scan.h"

/* The reading loop is built into each entry point, where what the entry
   point fixes (the byte table, no longest line) is known to the compiler:
   vintrel_readline's loop then does no more than it needs.  Tests also
   build it apart from its callers (VINTREL_INLINE_LOOP=0). */
#ifndef VINTREL_INLINE_LOOP
#define VINTREL_INLINE_LOOP 1
#endif
#if VINTREL_INLINE_LOOP
#define VINTREL_LOOP [[gnu::always_inline]] inline
#else
#define VINTREL_LOOP [[gnu::noinline]]
#endif

namespace {

/* A run of blank bytes, bytes[n] on within the block, becomes one space
   after a byte of a word and none after a space: stores that at `to`,
   moves `to` past it, and returns the length of the run.  The space is
   within the block the line has room for. */
[[gnu::always_inline]] inline size_t collapse_blank_run(const unsigned char *bytes, size_t n,
                                                        char *&to, unsigned &after_word)
{
    *to = static_cast<char>(space_byte);
    to += after_word;
    after_word = 0;
    return blank_run(bytes, n);
}

/* Passes over the empty lines in [from, end), as the rules would pass
   over them a byte at a time: blank bytes, newlines, and comments up to
   the newline that ends them, each newline counted.  Stops at any other
   byte; false where that is a comment whose newline is not in view. */
[[gnu::always_inline]] inline bool pass_empty_lines(const unsigned char *&from,
                                                    const unsigned char *end, unsigned &newlines)
{
    for (; from != end; from++) {
        if (*from == newline_byte) {
            newlines++;
        } else if (*from == comment_start) {
            const unsigned char *newline = newline_in(from, end);
            if (!newline)
                return false;
            from = newline;
            newlines++;
        } else if (!blank(*from)) {
            break;
        }
    }
    return true;
}

/* Stores the bytes that go into the line as they stand, a block at a
   time while the source shows a whole block and the line has room for
   one: stretches of them, and between two a run of blank bytes.  Any
   other byte is left to the rules. */
template <class In>
inline void store_stretch(In &in, line_buffer &line, unsigned &after_word)
{
    while (static_cast<size_t>(in.end - in.next) >= block_size &&
           static_cast<size_t>(line.limit - line.end) >= block_size) {
        const unsigned char *block = in.next;
        size_t n = stretch_in_block(block, line.end, after_word);
        in.next += n;
        line.end += n;
        if (n == block_size)
            continue;
        if (!blank(block[n]))
            return;
        in.next += collapse_blank_run(block, n, line.end, after_word);
    }
}

/* What take_whole_line took: the newlines it passed, and of them those
   before the line's first byte; where it stopped short of the line's
   end, the next byte to look at and the line collected, its length, the
   length a continuation left it at (0 for none), and whether its last
   byte is a word's: the loop can go on from there as from its own
   state. */
struct whole_line {
    unsigned newlines;
    unsigned before_line;
    const unsigned char *next;
    size_t length;
    size_t joined;
    unsigned after_word;
};

/* The empty lines before a line, and the line, where the source shows
   them whole: the empty lines passed over, then physical lines of
   stretches and runs of blank bytes, each within a whole block in view,
   each ended at its newline, maybe after a comment, joined where a
   backslash collected on it ends it.  The rules would make the same of
   them a byte at a time; this takes them at once: `window.next` moves
   past the newline that ends the line and `line.end` past the line.  It
   stops short where the bytes in view or the line's room run out, or at
   a byte the rules must look at, and then changes neither, and returns
   false with where it stopped in `taken`.  Each block is bounded once:
   the line grows by no more than the bytes looked at. */
template <class Window>
inline bool take_whole_line(Window &window, line_buffer &line, whole_line &taken)
{
    const unsigned char *from = window.next;
    const unsigned char *end = window.end;
    unsigned newlines = 0;
    char *start = line.end;
    char *to = start;
    char *joined = nullptr;
    unsigned after_word = 0;
    unsigned before_line = 0;
    if (Window::sees_blocks && pass_empty_lines(from, end, newlines)) {
        before_line = newlines;
        size_t room = static_cast<size_t>(line.limit - to);
        size_t in_view = static_cast<size_t>(end - from);
        if (room > in_view)
            room = in_view;
        /* Where the last whole block starts that both have room for. */
        const unsigned char *last_block = room >= block_size ? from + (room - block_size) : nullptr;
        while (last_block && from <= last_block) {
            const unsigned char *block = from;
            size_t n = stretch_in_block(block, to, after_word);
            from += n;
            to += n;
            if (n == block_size)
                continue;
            const unsigned char *newline = from;
            if (*from == comment_start) {
                newline = newline_in(from, end);
                if (!newline)
                    break;
            } else if (*from != newline_byte) {
                if (!blank(*from))
                    break;
                from += collapse_blank_run(block, n, to, after_word);
                continue;
            }
            /* At the newline: a backslash collected on its physical line
               joins the next, with nothing put in at the join. */
            from = newline + 1;
            newlines++;
            if (to[-1] != backslash_byte || to == joined) {
                taken.newlines = newlines;
                taken.before_line = before_line;
                window.next = from;
                line.end = to;
                return true;
            }
            to--;
            joined = to;
            after_word = to != start && to[-1] != space_byte;
            /* A line emptied so begins again: the rules take it. */
            if (to == start)
                break;
        }
    }
    taken.newlines = newlines;
    taken.before_line = to == start ? newlines : before_line;
    taken.next = from;
    taken.length = static_cast<size_t>(to - line.data);
    taken.joined = to == start || !joined ? 0 : static_cast<size_t>(joined - line.data);
    taken.after_word = after_word;
    return false;
}

/* The next byte the rules must look at.  Where the stream's bytes can be
   seen, one that opens a stretch is stored with the stretch first, and
   blank bytes that would be dropped are passed over. */
template <class In>
[[gnu::always_inline]] inline int next_byte(In &in, line_buffer &line, const byte_kinds &kinds,
                                            unsigned &after_word)
{
    if (In::sees_blocks && in.next != in.end) {
        if (kinds(*in.next) == word) {
            store_stretch(in, line, after_word);
        } else if (!after_word) {
            /* Whitespace that leads or follows a space is dropped: blank
               bytes there are passed over at once. */
            while (in.next != in.end && blank(*in.next))
                in.next++;
        }
    }
    return in.byte();
}

/* Before a line's first byte, where the source's bytes can be seen: the
   empty lines in view are passed over at once.  Any other byte is left
   to the rules. */
template <class In>
inline void skip_empty_lines(In &in, progress &pr)
{
    if (!In::sees_blocks)
        return;
    unsigned newlines = 0;
    pass_empty_lines(in.next, in.end, newlines);
    pr.count_newlines(newlines);
}

/* Reads one logical line into `line`, from `c`, the first byte the rules
   look at, with `after_word` 1 where whitespace would be kept as a space.
   The `reader`'s line has a longest length, and a read error cuts it. */
template <bool reader, class In>
VINTREL_LOOP outcome read_line(In &in, line_buffer &line, progress &pr, const byte_kinds &kinds,
                               int c, unsigned after_word)
{
    if (!In::sees_blocks) {
        /* Read one byte at a time, a line that opens with a word stores
           it without the work below: most short lines are one word. */
        while (kinds(c) == word && line.end != line.limit) {
            *line.end++ = static_cast<char>(c);
            c = in.byte();
            after_word = 1;
        }
    }

    for (;;) {
        unsigned kind = kinds(c);
        if (kind > word) {
            /* The newline, most common, is told first. */
            if (kind != newline)
                kind = classify(in, pr, kinds, c);
            if (kind == end_of_input) {
                if (reader && in.failed)
                    return cut_in(pr, in_line);
                pr.at_end = true;
                return line.empty() ? no_line : got_line;
            }
            if (kind == newline) {
                pr.count_newline();
                if (line.empty()) {
                    skip_empty_lines(in, pr);
                    pr.before_line = pr.newlines;
                    c = next_byte(in, line, kinds, after_word);
                    continue;
                }
                /* A backslash as the last byte collected on the physical
                   line joins the next line to it; one that a continuation
                   left last does not. */
                if (line.end[-1] != backslash_byte || line.size() == line.joined)
                    return got_line;
                line.end--;
                line.joined = line.size();
                after_word = !line.empty() && line.end[-1] != space_byte;
                if (line.empty())
                    pr.before_line = pr.newlines;
                c = byte_after_continuation(in, pr);
                continue;
            }
        }
        unsigned kept = kind | after_word;
        if (line.end == line.limit && kept) {
            outcome o = make_room<reader, In>(in, line, pr, kinds, kind, c, after_word);
            if (o == continued)
                continue;
            if (o != read_on)
                return o;
        }
        store(line.end, kind, c, kept);
        after_word = kind;
        c = next_byte(in, line, kinds, after_word);
    }
}

} // namespace

#endif
