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
   of the first capacity, and handed over.  Where the buffer holds less,
   null, with what was taken of it in `taken`: its bytes taken from the
   stream and its newlines counted, for the loop to go on with. */
[[gnu::always_inline]] inline char *whole_line_into(char *block, FILE *stream, int *line_counter,
                                                    size_t *length_out, whole_line &taken)
{
    size_t count;
    const unsigned char *bytes = buffered_bytes(stream, &count);
    byte_window<shows_buffer> window = {bytes, bytes + count};
    line_buffer line = {block,    block, nullptr, VINTREL_FIRST_CAPACITY,
                        SIZE_MAX, 0,     nullptr, nullptr};
    line.set_limit();
    bool whole = take_whole_line(window, line, taken);
    const unsigned char *next = whole ? window.next : taken.next;
    take_buffered(stream, bytes, next);
    if (line_counter)
        *line_counter = counter_plus(*line_counter, taken.newlines);
    return whole ? hand_over(line, got_line, length_out) : nullptr;
}

/* One call of vintrel_readline, into `first`, a block of the first
   capacity where the caller allocated one, going on from `begun`, what
   the caller took of the line, where it took some.  A read error is the
   end of input. */
char *readline_call(FILE *stream, int *line_counter, size_t *length_out, call_guard *guard,
                    char *first, const whole_line *begun)
{
    if (!first)
        first = static_cast<char *>(malloc(VINTREL_FIRST_CAPACITY));
    if (!first)
        return nullptr;
    guard->block = first;
    line_buffer line = {first, first, nullptr, VINTREL_FIRST_CAPACITY, SIZE_MAX, 0, nullptr, guard};
    line.set_limit();
    stream_input in(stream, guard);
    progress pr = {line_counter, 0, 0, false, false, {}};
    whole_line taken;
    bool whole = false;
    if (begun) {
        taken = *begun;
    } else {
        whole = take_whole_line(in, line, taken);
        pr.count_newlines(taken.newlines);
        if (!whole)
            in.next = taken.next;
    }
    outcome o = got_line;
    if (!whole) {
        line.end = first + taken.length;
        line.joined = taken.joined;
        unsigned after_word = taken.after_word;
        int c = next_byte(in, line, kind_of, after_word);
        o = read_line<false>(in, line, pr, kind_of, c, after_word);
    }
    in.take();
    guard->block = nullptr;
    return hand_over(line, o, length_out);
}

/* The same on the stream, locked where another thread could share it. */
[[gnu::noinline]] char *readline_on_stream(FILE *stream, int *line_counter, size_t *length_out,
                                           char *first, const whole_line *begun)
{
    call_guard guard = {stream, false, first};
    return with_stream<char *>(&guard, true, [&] {
        return readline_call(stream, line_counter, length_out, &guard, first, begun);
    });
}

} // namespace

extern "C" char *vintrel_readline(FILE *stream, int *line_counter, size_t *length_out)
{
    /* The most common call, a lone thread's on a stream whose buffer
       holds the line whole, is taken here, where nothing else is, past
       its first allocation: the compiler saves no register for what the
       other calls need.  Where the buffer holds less, the loop goes on
       from where this stopped. */
    if (shows_buffer && only_thread()) {
        char *first = static_cast<char *>(malloc(VINTREL_FIRST_CAPACITY));
        if (!first)
            return nullptr;
        whole_line taken;
        if (char *line = whole_line_into(first, stream, line_counter, length_out, taken))
            return line;
        return readline_on_stream(stream, line_counter, length_out, first, &taken);
    }
    return readline_on_stream(stream, line_counter, length_out, nullptr, nullptr);
}
