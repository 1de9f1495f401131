/* SPDX-License-Identifier: MIT */
/* The rules for one byte that every part of the reading loop applies:
   what a byte is, a CR told by the byte after it and a comment passed
   over to its end; and what a call learns of the stream besides the
   line: the newlines it read, where the input ended, and where a read
   error stopped the line, for a reader's next call to go on from. */
#ifndef VINTREL_RULES_H
#define VINTREL_RULES_H

#include <ctype.h>
#include <stddef.h>
#include <stdio.h>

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
    cut stop;                  /* where a read error stopped it */

    void count_newline()
    {
        newlines++;
        if (line_counter)
            *line_counter = counter_plus(*line_counter, 1);
    }
};

/* What reading a line came to, or, within the loop, how it goes on:
   read_on, or continued where newlines took back what came past the
   line's longest.  A read error cuts a reader's line (vintrel_readline
   takes it as the end of input). */
enum outcome { got_line, no_line, too_long, no_memory, cut_by_error, read_on, continued };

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
inline outcome apart(In &in, progress &pr, const byte_kinds &kinds, Cold cold)
{
    In in_apart = in;
    progress pr_apart = pr;
    outcome o = cold(in_apart, pr_apart);
    in = in_apart;
    pr = pr_apart;
    /* Only a CR of its own kind has a byte held back after it: said
       here, the loop of a table without one never asks. */
    if (!kinds.crlf)
        in.held_back = no_byte;
    return o;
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
        in.hold_back(after);
        return space;
    }
    if (kind == comment) {
        c = in.skip_comment();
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
