/* SPDX-License-Identifier: MIT */
/* vintrel_readline: each call reads one logical line, whole where the
   bytes in view hold it, else with the reading loop (loop.h), into a
   block of its own, which it hands over. */
#include "prelude.h"

#include <stdlib.h>

#include "format.h"
#include "guard.h"
#include "input.h"
#include "kept.h"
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

/* A line that the stream's buffer holds whole, put in `block`, a block
   of the first capacity, and handed over; null, nothing taken, where
   there is none. */
[[gnu::always_inline]] inline char *whole_line_into(char *block, FILE *stream, int *line_counter,
                                                    size_t *length_out)
{
    size_t count;
    const unsigned char *bytes = buffered_bytes(stream, &count);
    byte_window<shows_buffer> window = {bytes, bytes + count};
    line_buffer line = {block,    block, nullptr, VINTREL_FIRST_CAPACITY,
                        SIZE_MAX, 0,     nullptr, nullptr};
    line.set_limit();
    whole_line taken = take_whole_line(window, line);
    if (!taken.newlines)
        return nullptr;
    take_buffered(stream, static_cast<size_t>(window.next - bytes));
    if (line_counter)
        *line_counter = counter_plus(*line_counter, taken.newlines);
    return hand_over(line, got_line, length_out);
}

/* One call of vintrel_readline, into `first`, a block of the first
   capacity where the caller allocated one, and then looked at the
   stream's buffer for a whole line in vain.  A read error is the end of
   input. */
char *readline_call(FILE *stream, int *line_counter, size_t *length_out, call_guard *guard,
                    char *first)
{
    bool looked = first != nullptr;
    if (!first)
        first = static_cast<char *>(malloc(VINTREL_FIRST_CAPACITY));
    if (!first)
        return nullptr;
    guard->block = first;
    line_buffer line = {first, first, nullptr, VINTREL_FIRST_CAPACITY, SIZE_MAX, 0, nullptr, guard};
    line.set_limit();
    stream_input in(stream, guard);
    progress pr = {line_counter, 0, 0, false, false, {}};
    outcome o = got_line;
    whole_line taken = {0, 0};
    if (!looked)
        taken = take_whole_line(in, line);
    if (taken.newlines) {
        pr.count_newlines(taken.newlines);
    } else {
        unsigned after_word = 0;
        int c = next_byte(in, line, kind_of, after_word);
        o = read_line<false>(in, line, pr, kind_of, c, after_word);
    }
    in.take();
    guard->block = nullptr;
    return hand_over(line, o, length_out);
}

/* The same on the stream, locked where another thread could share it. */
[[gnu::noinline]] char *readline_on_stream(FILE *stream, int *line_counter, size_t *length_out,
                                           char *first)
{
    call_guard guard = {stream, false, first};
    return with_stream<char *>(&guard, true, [&] {
        return readline_call(stream, line_counter, length_out, &guard, first);
    });
}

} // namespace

extern "C" char *vintrel_readline(FILE *stream, int *line_counter, size_t *length_out)
{
    /* The most common call, a lone thread's on a stream whose buffer
       holds the line whole, is taken here, where nothing else is, past
       its first allocation: the compiler saves no register for what the
       other calls need. */
    char *first = nullptr;
    if (shows_buffer && only_thread()) {
        first = static_cast<char *>(malloc(VINTREL_FIRST_CAPACITY));
        if (!first)
            return nullptr;
        if (char *line = whole_line_into(first, stream, line_counter, length_out))
            return line;
    }
    return readline_on_stream(stream, line_counter, length_out, first);
}
