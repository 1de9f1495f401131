/* SPDX-License-Identifier: MIT */
/* vintrel_readline: each call reads one logical line with the reading
   loop (loop.h) into a block of its own, which it hands over. */
#if !defined(_WIN32) && !defined(_POSIX_C_SOURCE)
#define _POSIX_C_SOURCE 200809L
#endif
/* The header then declares the routines as this library's own: exported,
   not imported. */
#define VINTREL_BUILDING
#include "vintrel_readline.h"

#include <stdlib.h>

#include "input.h"
#include "line.h"
#include "loop.h"
#include "rules.h"
#include "stream.h"

namespace {

/* One call of vintrel_readline.  A read error is the end of input. */
char *readline_call(FILE *stream, int *line_counter, size_t *length_out, holding *held)
{
    char *first = static_cast<char *>(malloc(VINTREL_FIRST_CAPACITY));
    if (!first)
        return nullptr;
    held->block = first;
    line_buffer line = {first, first, nullptr, VINTREL_FIRST_CAPACITY, SIZE_MAX, 0, nullptr, held};
    line.set_limit();
    stream_input in(stream, held);
    progress pr = {line_counter, 0, 0, false, false, {}};
    outcome o = got_line;
    if (unsigned newlines = take_whole_line(in, line)) {
        if (line_counter)
            *line_counter = counter_plus(*line_counter, newlines);
    } else {
        unsigned after_word = 0;
        int c = next_byte(in, line, kind_of, after_word);
        o = read_line<false>(in, line, pr, kind_of, c, after_word);
    }
    in.take();
    held->block = nullptr;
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

} // namespace

extern "C" char *vintrel_readline(FILE *stream, int *line_counter, size_t *length_out)
{
    holding held = {stream, false, nullptr};
    return stream_call<char *>(&held, true, [&] {
        return readline_call(stream, line_counter, length_out, &held);
    });
}
