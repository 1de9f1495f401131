/* SPDX-License-Identifier: MIT */
/* How a reader's call ends, whatever path it took: its status, the line
   numbers, the line shown, errno, whether the reader has started, and the
   line that a read error cut, kept for the next call. */
#ifndef VINTREL_FINISH_H
#define VINTREL_FINISH_H

#include <errno.h>

#include "vintrel_readline.h"

#include "kept.h"
#include "line.h"
#include "rules.h"
#include "start.h"

namespace {

/* Shows the bytes collected to the reader's caller. */
inline void show_line(vintrel_reader *reader, line_buffer &line)
{
    *line.end = '\0';
    reader->line = line.data;
    reader->length = line.size();
}

/* Ends a call that came to `o`, having taken a byte from the source
   (`took_a_byte`) or not.  The line numbers count from the counter as
   the call found it, which is the counter now less the newlines the call
   read.  The first is where the line's first byte stands, or where a
   read error stopped a line with no byte yet; the last, where the
   newline that ended it stands, or where the input ended on a byte that
   belongs to it. */
[[gnu::always_inline]] inline int finish(vintrel_reader *reader, reading &r, outcome o,
                                         bool took_a_byte)
{
    progress &pr = r.pr;
    int counter = reader->line_counter;
    if (o == no_block) {
        reader->first_line = reader->last_line = counter_plus(counter, 1);
        errno = ENOMEM;
        return VINTREL_NO_MEMORY;
    }
    if (took_a_byte || r.from.part != no_cut)
        mark_started(reader);
    if (o == no_line)
        return VINTREL_END;
    reader->first_line = counter_plus(counter, pr.before_line - pr.newlines + 1);
    if (o == cut_by_error) {
        cut_place &stop = pr.stop;
        line_buffer &line = r.line;
        if (stop.part != in_byte_order_mark)
            stop.count = stop.part == skipping_no_memory ? 0 : line.size();
        stop.joined = stop.part == in_line && line.joined && line.size() == line.joined;
        stop.spanned = pr.newlines - pr.before_line;
        /* A line with no byte yet is kept only where the loop must read
           on as it was: in a comment, after a CR or a continuation. */
        if (stop.part != in_line || stop.count || stop.at != at_byte)
            keep_cut(reader, stop);
        reader->last_line = counter_plus(counter, 1);
        /* A line that memory ran out for shows none of its bytes. */
        if (stop.part == skipping_no_memory)
            line.end = line.data;
        show_line(reader, line);
        if (errno == 0)
            errno = EBADF;
        return VINTREL_READ_ERROR;
    }
    reader->last_line = counter_plus(counter, pr.at_end && !pr.at_end_after_newline);
    if (o == no_memory) {
        errno = ENOMEM;
        return VINTREL_NO_MEMORY;
    }
    if (o == too_long) {
        show_line(reader, r.line);
        return VINTREL_TOO_LONG;
    }
    r.line.trim();
    show_line(reader, r.line);
    return VINTREL_LINE;
}

} // namespace

#endif
