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

/* Where the stream's buffer cannot be seen, a call takes nothing before
   the loop. */
const whole_line nothing_taken = {};

/* The rest of a call of vintrel_readline, in the guard's block, a block
   of the first capacity, going on from what was `taken` of the line (of
   a stream whose buffer cannot be seen, nothing).  A read error is the
   end of input. */
char *readline_call(call_guard *guard, int *line_counter, size_t *length_out,
                    const whole_line &taken)
{
    char *first = guard->block;
    line_buffer line = {first,    first + taken.length, nullptr, VINTREL_FIRST_CAPACITY,
                        SIZE_MAX, taken.joined,         nullptr, guard};
    line.set_limit();
    stream_input in(guard->stream, guard);
    progress pr = {line_counter, 0, 0, false, false, {}};
    unsigned after_word = taken.after_word;
    int c = next_byte(in, line, kind_of, after_word);
    outcome o = read_line<false>(in, line, pr, kind_of, c, after_word);
    in.take();
    guard->block = nullptr;
    return hand_over(line, o, length_out);
}

/* The same, on a stream the caller locked where another thread could
   share it (`locked`). */
[[gnu::noinline]] char *readline_on_stream(FILE *stream, int *line_counter, size_t *length_out,
                                           bool locked, char *first, const whole_line &taken)
{
    call_guard guard = {stream, locked, first};
    return with_handler<char *>(
        &guard, true, [&] { return readline_call(&guard, line_counter, length_out, taken); });
}

/* A call on the stream, locked for the whole of it where another thread
   could share the stream (`shared`).  The most common call, on a stream
   whose buffer holds the line whole, is taken here, where nothing else
   is, past its first allocation: the compiler saves no register for what
   the other calls need.  Where the buffer holds less, the loop goes on
   from where this stopped. */
template <bool shared>
[[gnu::always_inline]] inline char *readline_on(FILE *stream, int *line_counter, size_t *length_out)
{
    if (shared)
        lock_for_call(stream);
    char *line = nullptr;
    char *first = static_cast<char *>(malloc(VINTREL_FIRST_CAPACITY));
    whole_line taken;
    if (shows_buffer && first)
        line = whole_line_into(first, stream, line_counter, length_out, taken);
    if (first && !line)
        line = readline_on_stream(stream, line_counter, length_out, shared, first,
                                  shows_buffer ? taken : nothing_taken);
    if (shared)
        unlock_for_call(stream);
    return line;
}

/* Each out of the other's way: neither saves a register for the
   other, nor the lone thread's for the lock. */
[[gnu::noinline]] char *readline_on_lone(FILE *stream, int *line_counter, size_t *length_out)
{
    return readline_on<false>(stream, line_counter, length_out);
}

[[gnu::noinline]] char *readline_on_shared(FILE *stream, int *line_counter, size_t *length_out)
{
    return readline_on<true>(stream, line_counter, length_out);
}

} // namespace

extern "C" char *vintrel_readline(FILE *stream, int *line_counter, size_t *length_out)
{
    if (only_thread())
        return readline_on_lone(stream, line_counter, length_out);
    return readline_on_shared(stream, line_counter, length_out);
}
