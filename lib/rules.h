/* SPDX-License-Identifier: MIT */
/* The rules for one byte that every part of the reading loop applies:
   what a byte is, a CR told by the byte after it and a comment passed
   over to its end, and what a call learns of the stream besides the line:
   the newlines it read, and where the input ended. */
#ifndef VINTREL_RULES_H
#define VINTREL_RULES_H

#include <ctype.h>
#include <stdio.h>

#include "format.h"
#include "input.h"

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
    bool at_end;               /* it met the end of input (or a read error) */
    bool at_end_after_newline; /* right after a newline that continued the line */

    void count_newline()
    {
        newlines++;
        if (line_counter)
            *line_counter = counter_plus(*line_counter, 1);
    }
};

/* What reading a line came to, or, within the loop, how it goes on:
   read_on, or continued where newlines took back what came past the
   line's longest. */
enum outcome { got_line, no_line, too_long, no_memory, read_on, continued };

/* What the rules make of byte `c`: its kind, with whitespace and words
   told apart where the locale decides, a CR before a newline taken as
   the newline (and a CR before anything else whitespace), and a comment
   skipped to the newline or end of input that ends it. */
inline unsigned classify(input &in, const byte_kinds &kinds, int &c)
{
    unsigned kind = kinds(c);
    if (kind == ask_locale)
        return isspace(c) ? space : word;
    /* Only a table where a CR may belong to a newline has CRs of their
       own kind: the compiler leaves the case out of the others' loops. */
    if (kinds.crlf && kind == carriage_return) {
        if (!in.newline_follows())
            return space;
        c = newline_byte;
        return newline;
    }
    if (kind == comment) {
        c = in.skip_comment();
        return c == EOF ? end_of_input : newline;
    }
    return kind;
}

/* The byte after a newline that continued the line, noting whether the
   input ended right there. */
inline int byte_after_continuation(input &in, progress &pr)
{
    int c = in.byte();
    if (c == EOF)
        pr.at_end_after_newline = true;
    return c;
}

} // namespace

#endif
