/* SPDX-License-Identifier: MIT */
/* A reader's line at its longest (max_length): what may still come after
   it and be taken back, and the rest of a line that is too long, or that
   memory ran out for, read to its end with no more memory. */
#ifndef VINTREL_BOUND_H
#define VINTREL_BOUND_H

#include <stddef.h>
#include <stdio.h>

#include "input.h"
#include "line.h"
#include "rules.h"

namespace {

/* The rest of a line that is not given, read to where the rules end it,
   from `c`, the next byte to look at.  Only what they need of the line
   is kept: whether the last byte collected on the physical line is a
   backslash, which makes its newline a continuation.  Returns `ending`
   (too_long or no_memory) there. */
template <class In>
outcome skip_rest(In &in, progress &pr, const byte_kinds &kinds, bool backslash, outcome ending,
                  int c)
{
    for (;;) {
        unsigned kind = classify(in, pr, kinds, c);
        if (kind == end_of_input) {
            if (in.failed)
                return cut_in(pr, ending == too_long ? skipping_too_long : skipping_no_memory,
                              backslash);
            pr.at_end = true;
            return ending;
        }
        if (kind == newline) {
            pr.count_newline();
            if (!backslash)
                return ending;
            backslash = false;
            c = byte_after_continuation(in, pr);
            continue;
        }
        backslash = kind == word && c == backslash_byte;
        c = in.byte();
    }
}

/* What came past the line's longest, on the physical line being read,
   that may still be taken back: a space that the end of the line drops,
   and after it a backslash that the newline takes back.  A byte after
   the backslash, or a second one, stays in the line. */
struct overflow {
    bool space;
    bool backslash;

    /* Adds a byte the rules keep, `c` of `kind` (a space for
       whitespace); false where it cannot be taken back. */
    bool add(unsigned kind, int c)
    {
        if (backslash)
            return false;
        if (kind == word) {
            backslash = c == backslash_byte;
            return backslash;
        }
        space = true;
        return true;
    }
};

/* The line is at its longest, `past` came after it, and `c` is the next
   byte to look at.  Reads on while what came past the end may still be
   taken back; anything else makes the line too long.  Returns got_line
   where the line ends at its longest, continued where a newline took
   back all that came past it. */
template <class In>
outcome past_cap(In &in, progress &pr, const byte_kinds &kinds, overflow past, int c)
{
    for (;;) {
        unsigned kind = classify(in, pr, kinds, c);
        if (kind == end_of_input) {
            if (in.failed)
                return cut_in(pr, past_longest, past.backslash, past.space);
            pr.at_end = true;
            return past.backslash ? too_long : got_line;
        }
        if (kind == newline) {
            pr.count_newline();
            if (!past.backslash)
                return got_line;
            past.backslash = false;
            if (!past.space)
                return continued;
            c = byte_after_continuation(in, pr);
            continue;
        }
        if (!past.add(kind, c))
            return skip_rest(in, pr, kinds, kind == word && c == backslash_byte, too_long,
                             in.byte());
        c = in.byte();
    }
}

/* Makes room for a byte the rules keep, `c` of `kind`, at the end of a
   full line: the block grows, or, at the line's longest, past_cap reads
   on.  A reader whose block cannot grow reads the rest of the line, so
   that its next call gives the next whole line; vintrel_readline stops
   where it is.  Returns read_on where the byte is to be stored,
   continued, with `c` the byte after the newline that took back what
   came past the longest, or what the line came to. */
template <bool reader, class In>
[[gnu::always_inline]] inline outcome make_room(In &in, line_buffer &line, progress &pr,
                                                const byte_kinds &kinds, unsigned kind, int &c,
                                                unsigned &after_word)
{
    if (!reader || !line.at_cap()) {
        if (line.grow())
            return read_on;
        if (!reader)
            return no_memory;
        bool backslash = kind == word && c == backslash_byte;
        return out_of_loop(in, pr, kinds, [&](In &in_copy, progress &pr_copy) {
            return skip_rest(in_copy, pr_copy, kinds, backslash, no_memory, in_copy.byte());
        });
    }
    overflow past = {false, false};
    bool taken_back = past.add(kind, c);
    outcome o = out_of_loop(in, pr, kinds, [&](In &in_copy, progress &pr_copy) {
        int after = in_copy.byte();
        return taken_back ? past_cap(in_copy, pr_copy, kinds, past, after)
                          : skip_rest(in_copy, pr_copy, kinds, false, too_long, after);
    });
    if (o == continued) {
        after_word = line.end[-1] != space_byte;
        line.joined = line.size();
        c = byte_after_continuation(in, pr);
    }
    return o;
}

} // namespace

#endif
