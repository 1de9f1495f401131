/* SPDX-License-Identifier: MIT */
/* A line at its longest (a reader's max_length): what may still come
   after it and be taken back, and the rest of a line too long to give,
   read to its end with no more memory. */
#ifndef VINTREL_BOUND_H
#define VINTREL_BOUND_H

#include <stddef.h>
#include <stdio.h>

#include "input.h"
#include "line.h"
#include "rules.h"

namespace {

/* The rest of a line too long to give, read to where the rules end it.
   Only what they need of the line is kept: the run of backslashes at its
   end, of which a newline takes back one each. */
outcome skip_rest(input &in, progress &pr, const byte_kinds &kinds)
{
    size_t backslashes = 0;
    int c = in.byte();
    for (;;) {
        unsigned kind = classify(in, kinds, c);
        if (kind == end_of_input) {
            pr.at_end = true;
            return too_long;
        }
        if (kind == newline) {
            pr.count_newline();
            if (!backslashes)
                return too_long;
            backslashes--;
            c = byte_after_continuation(in, pr);
            continue;
        }
        backslashes = kind == word && c == backslash ? backslashes + 1 : 0;
        c = in.byte();
    }
}

/* The line is at its longest, and `c`, of `kind`, is a byte the rules
   keep (a space for whitespace) past it.  Reads on while what came past
   the end may still be taken back: a space that the end of the line
   drops, and after it a run of backslashes, of which each newline takes
   back one.  Anything else makes the line too long.  Returns got_line
   where the line ends at its longest, continued where newlines took back
   all that came past it. */
outcome past_cap(input &in, progress &pr, const byte_kinds &kinds, unsigned kind, int c)
{
    size_t backslashes = 0;
    bool space = false;
    for (;;) {
        if (kind == word) {
            if (c != backslash)
                return skip_rest(in, pr, kinds);
            backslashes++;
        } else {
            if (backslashes)
                return skip_rest(in, pr, kinds);
            space = true;
        }
        /* On to the next byte that is not a newline. */
        c = in.byte();
        for (;;) {
            kind = classify(in, kinds, c);
            if (kind == end_of_input) {
                pr.at_end = true;
                return backslashes ? too_long : got_line;
            }
            if (kind != newline)
                break;
            pr.count_newline();
            if (!backslashes)
                return got_line;
            if (--backslashes == 0 && !space)
                return continued;
            c = byte_after_continuation(in, pr);
        }
    }
}

/* Makes room for a byte the rules keep, `c` of `kind`, at the end of a
   full line: the block grows, or, at the line's longest where the line
   is `bounded`, past_cap reads on.  Returns read_on where the byte is to
   be stored, continued, with `c` the byte after the newline that took
   back what came past the longest, or what the line came to. */
template <bool bounded>
inline outcome make_room(input &in, line_buffer &line, progress &pr, const byte_kinds &kinds,
                         volatile holding *held, unsigned kind, int &c, unsigned &after_word)
{
    if (!bounded || !line.at_cap())
        return line.grow(held) ? read_on : no_memory;
    outcome o = past_cap(in, pr, kinds, kind, c);
    if (o == continued) {
        after_word = line.end[-1] != space_byte;
        c = byte_after_continuation(in, pr);
    }
    return o;
}

} // namespace

#endif
