/* SPDX-License-Identifier: MIT */
/* The rules for one byte that every part of the reading loop applies:
   what a byte is, a CR told by the byte after it, a comment passed over
   to its end; and what a call learns of its source besides the line
   (progress): the newlines it read, where the input ended, and where a
   read error stopped the line (kept.h keeps it for the reader's next
   call), and what reading the line came to (outcome). */
#ifndef VINTREL_RULES_H
#define VINTREL_RULES_H

#include <ctype.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "format.h"
#include "input.h"
#include "kept.h"

namespace {

/* Unsigned arithmetic wraps from INT_MAX to INT_MIN as a two's complement
   counter would, where a signed increment would overflow. */
inline int counter_plus(int counter, unsigned n)
{
    return static_cast<int>(static_cast<unsigned>(counter) + n);
}

/* What a call learns of the stream as it reads, besides the line. */
struct progress {
    int *line_counter;         /* may be null */
    unsigned newlines;         /* newline bytes this call read */
    unsigned before_line;      /* of them, those before the line's first byte */
    bool at_end;               /* it met the end of input */
    bool at_end_after_newline; /* right after a newline that continued the line */
    cut_place stop;            /* where a read error stopped it */

    void count_newline() { count_newlines(1); }

    void count_newlines(unsigned n)
    {
        newlines += n;
        if (line_counter)
            *line_counter = counter_plus(*line_counter, n);
    }
};

/* What reading a line came to, or, within the loop, how it goes on:
   read_on, or continued where newlines took back what came past the
   line's longest.  A read error cuts a reader's line (vintrel_readline
   takes it as the end of input); no_block is a reader's first allocation
   failed, before anything is read. */
enum outcome { got_line, no_line, too_long, no_memory, cut_by_error, no_block, read_on, continued };

/* A read error stopped the line in `part`; past its longest, or passing
   it over, the loop knows whether a space came past the longest and
   whether a backslash is the last byte collected on the physical line. */
inline outcome cut_in(progress &pr, cut_part part, bool backslash = false, bool space = false)
{
    pr.stop.part = part;
    pr.stop.backslash = backslash;
    pr.stop.space = space;
    return cut_by_error;
}

/* Runs `cold`, a part of the loop that is seldom taken and not built
   into it, on copies of the source and the progress, which it copies
   back after.  A pointer to the loop's own would let them out of the
   loop, which would then keep them in memory and load and store them at
   every byte; its copies stay in registers. */
template <class In, class Cold>
inline outcome out_of_loop(In &in, progress &pr, const byte_kinds &kinds, Cold cold)
{
    In in_copy = in;
    progress pr_copy = pr;
    outcome o = cold(in_copy, pr_copy);
    in = in_copy;
    pr = pr_copy;
    /* Only a CR of its own kind has a byte put back after it: said here,
       the loop of a table without one never asks. */
    if (!kinds.crlf)
        in.put_back = no_byte;
    return o;
}

/* Passes over the bytes in view up to and including a newline, if they
   hold one. */
template <class In>
[[gnu::always_inline]] inline bool pass_newline_in_view(In &in)
{
    const void *newline = memchr(in.next, newline_byte, static_cast<size_t>(in.end - in.next));
    if (newline)
        in.next = static_cast<const unsigned char *>(newline) + 1;
    return newline != nullptr;
}

/* Passes over a comment, its "#" read: returns the newline or end of
   input that ends it. */
template <class In>
[[gnu::always_inline]] inline int skip_comment(In &in)
{
    if (!In::sees_blocks) {
        /* The "#" was the last byte read: none is put back. */
        int c;
        while ((c = in.read()) != newline_byte && c != EOF)
            continue;
        return c;
    }
    for (;;) {
        if (in.next != in.end) {
            if (pass_newline_in_view(in))
                return newline_byte;
            in.next = in.end;
        }
        int c = in.refill();
        if (c == newline_byte || c == EOF)
            return c;
    }
}

/* What the rules make of byte `c`: its kind, with whitespace and words
   told apart where the locale decides, a CR before a newline taken as
   the newline (and a CR before anything else whitespace), and a comment
   skipped to the newline or end of input that ends it. */
template <class In>
inline unsigned classify(In &in, progress &pr, const byte_kinds &kinds, int &c)
{
    unsigned kind = kinds(c);
    if (kind == ask_locale)
        return isspace(c) ? space : word;
    /* Only a table where a CR may belong to a newline has CRs of their
       own kind: the compiler leaves the case out of the others' loops. */
    if (kinds.crlf && kind == carriage_return) {
        int after = in.byte();
        if (after == newline_byte) {
            c = newline_byte;
            return newline;
        }
        if (after == EOF && in.failed) {
            pr.stop.at = after_cr;
            return end_of_input;
        }
        in.give_back(after);
        return space;
    }
    if (kind == comment) {
        c = skip_comment(in);
        if (c != EOF)
            return newline;
        if (in.failed)
            pr.stop.at = in_comment;
        return end_of_input;
    }
    return kind;
}

/* The byte after a newline that continued the line, noting whether the
   input ended right there. */
template <class In>
inline int byte_after_continuation(In &in, progress &pr)
{
    int c = in.byte();
    if (c == EOF) {
        if (in.failed)
            pr.stop.at = after_continuation;
        else
            pr.at_end_after_newline = true;
    }
    return c;
}

} // namespace

#endif
