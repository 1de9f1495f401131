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

/* One call of vintrel_readline. */
char *readline_call(FILE *stream, int *line_counter, size_t *length_out, volatile holding *held)
{
    char *first = static_cast<char *>(malloc(VINTREL_FIRST_CAPACITY));
    if (!first)
        return nullptr;
    if (held)
        held->data = first;
    line_buffer line = {first, first, nullptr, VINTREL_FIRST_CAPACITY, SIZE_MAX};
    line.set_limit();
    input in(stream);
    progress pr = {line_counter, 0, 0, false, false};
    outcome o = got_line;
    if (!take_whole_line(in, line, pr)) {
        unsigned after_word = 0;
        int c = next_byte(in, line, kind_of, after_word);
        o = read_line<false>(in, line, pr, kind_of, held, c, after_word);
    }
    in.take();
    if (o != got_line) {
        free(line.data);
        return nullptr;
    }
    line.trim();
    /* The terminator is stored once, when the line is handed over:
       nothing else sees the block before that. */
    *line.end = '\0';
    if (length_out)
        *length_out = static_cast<size_t>(line.end - line.data);
    return line.data;
}

} // namespace

extern "C" char *vintrel_readline(FILE *stream, int *line_counter, size_t *length_out)
{
    if (only_thread())
        return readline_call(stream, line_counter, length_out, nullptr);
    return shared_call<char *>(stream, nullptr, [=](volatile holding *held) {
        return readline_call(stream, line_counter, length_out, held);
    });
}
