/* SPDX-License-Identifier: MIT */
/* vintrel_readline: each call reads one logical line, whole where the
   bytes in view hold it, else with the reading loop (loop.h), into a
   block of its own, which it hands over. */
#include "prelude.h"

#include <stdlib.h>

#include "format.h"
#include "guard.h"
#include "input.h"
#include "line.h"
#include "loop.h"
#include "rules.h"

namespace {

/* How a call ends: the line handed over, or, where it came to anything
   else, its block freed and null. */
inline char *hand_over(line_buffer &line, outcome o, size_t *length_out)
{
    if (o != got_line) {
        free(line.data);
        return nullptr;
    }
    line.trim();
    /* The terminator is stored once, when the line is handed over:
       nothing else sees the block before that. */
    *line.end = '\0';
    if (length_out)
        *length_out = line.size();
    return line.data;
}

/* One call of vintrel_readline.  A read error is the end of input. */
char *readline_call(FILE *stream, int *line_counter, size_t *length_out, call_guard *guard)
{
    char *first = static_cast<char *>(malloc(VINTREL_FIRST_CAPACITY));
    if (!first)
        return nullptr;
    guard->block = first;
    line_buffer line = {first, first, nullptr, VINTREL_FIRST_CAPACITY, SIZE_MAX, 0, nullptr, guard};
    line.set_limit();
    stream_input in(stream, guard);
    progress pr = {line_counter, 0, 0, false, false, {}};
    outcome o = got_line;
    if (unsigned newlines = take_whole_line(in, line)) {
        pr.count_newlines(newlines);
    } else {
        unsigned after_word = 0;
        int c = next_byte(in, line, kind_of, after_word);
        o = read_line<false>(in, line, pr, kind_of, c, after_word);
    }
    in.take();
    guard->block = nullptr;
    return hand_over(line, o, length_out);
}

} // namespace

extern "C" char *vintrel_readline(FILE *stream, int *line_counter, size_t *length_out)
{
    call_guard guard = {stream, false, nullptr};
    return with_stream<char *>(
        &guard, true, [&] { return readline_call(stream, line_counter, length_out, &guard); });
}
