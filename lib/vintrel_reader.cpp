/* SPDX-License-Identifier: MIT */
/* The reader: vintrel_next reads each logical line with the reading loop
   (loop.h) into the block the reader keeps, and says what the call found.
   Here are its options, each outcome with its line numbers, the call on
   each source with its whole-line path, and vintrel_init and its kin,
   vintrel_release and vintrel_status_text; where a call starts is in
   start.h. */
#if !defined(_WIN32) && !defined(_POSIX_C_SOURCE)
#define _POSIX_C_SOURCE 200809L
#endif
/* The header then declares the routines as this library's own: exported,
   not imported. */
#define VINTREL_BUILDING
#include "vintrel_readline.h"

#include <errno.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "bound.h"
#include "input.h"
#include "kept.h"
#include "line.h"
#include "loop.h"
#include "rules.h"
#include "start.h"
#include "stream.h"

namespace {

/* Programs built against version 1.1 made room for this layout. */
struct layout_of_1_1 {
    FILE *stream;
    unsigned options;
    size_t max_length;
    int line_counter;
    char *line;
    size_t length;
    int first_line;
    int last_line;
    void *reserved[4];
    struct {
        char *block;
        size_t capacity;
        unsigned state;
    } internal_;
};
static_assert(sizeof(vintrel_reader) == sizeof(layout_of_1_1) &&
                  alignof(vintrel_reader) == alignof(layout_of_1_1),
              "a reader keeps the size of version 1.1's");
static_assert(offsetof(vintrel_reader, stream) == offsetof(layout_of_1_1, stream) &&
                  offsetof(vintrel_reader, options) == offsetof(layout_of_1_1, options) &&
                  offsetof(vintrel_reader, max_length) == offsetof(layout_of_1_1, max_length) &&
                  offsetof(vintrel_reader, line_counter) == offsetof(layout_of_1_1, line_counter) &&
                  offsetof(vintrel_reader, line) == offsetof(layout_of_1_1, line) &&
                  offsetof(vintrel_reader, length) == offsetof(layout_of_1_1, length) &&
                  offsetof(vintrel_reader, first_line) == offsetof(layout_of_1_1, first_line) &&
                  offsetof(vintrel_reader, last_line) == offsetof(layout_of_1_1, last_line),
              "each field a caller sets or reads keeps its place in version 1.1's reader");

const unsigned known_options = VINTREL_CRLF | VINTREL_SKIP_BOM;

/* One call of vintrel_next on `in`, as the rules read with `kinds`. */
template <class In>
[[gnu::always_inline]] inline int read_from(vintrel_reader *reader, In &in, const byte_kinds &kinds)
{
    int counter = reader->line_counter;
    if (!reader->internal_.block) {
        char *block = static_cast<char *>(malloc(VINTREL_FIRST_CAPACITY));
        if (!block)
            return no_memory_to_start(reader);
        keep_block(reader, block, VINTREL_FIRST_CAPACITY);
    }
    /* The call takes over a line a read error cut: should the thread be
       cancelled, the reader reads afresh.  The cut line goes on with the
       bytes it kept, which a longest line set since does not cut short. */
    cut from = cut_kept(reader);
    keep_cut(reader, cut());
    size_t kept = length_kept(from);
    size_t longest = longest_line(reader);
    if (from.part == past_longest || kept > longest)
        longest = kept;
    line_buffer line = reader_buffer(reader, kept, longest);
    progress pr = {&reader->line_counter, 0, 0, false, false, {}};
    /* A line begun before this call keeps the first line it had. */
    if (!line.empty() || from.part == skipping_no_memory)
        pr.before_line = 0u - static_cast<unsigned>(from.spanned);
    unsigned after_word = !line.empty() && line.end[-1] != space_byte;
    int c = EOF;
    outcome o = start(reader, in, line, pr, kinds, from, c, after_word);
    if (!In::sees_blocks && c != EOF)
        in.consumed = true;
    if (o == read_on)
        o = read_line<true, In>(in, line, pr, kinds, c, after_word);
    in.take();
    if (in.consumed || from.part != no_cut)
        mark_started(reader);

    if (o == no_line)
        return VINTREL_END;
    reader->first_line = counter_plus(counter, pr.before_line + 1);
    if (o == cut_by_error) {
        cut &stop = pr.stop;
        if (stop.part != in_byte_order_mark)
            stop.count = stop.part == skipping_no_memory ? 0 : line.size();
        stop.joined = stop.part == in_line && line.joined && line.size() == line.joined;
        stop.spanned = pr.newlines - pr.before_line;
        /* A line with no byte yet is kept only where the loop must read
           on as it was: in a comment, after a CR or a continuation. */
        if (stop.part != in_line || stop.count || stop.at != at_byte)
            keep_cut(reader, stop);
        reader->last_line = counter_plus(counter, pr.newlines + 1);
        /* A line that memory ran out for shows none of its bytes. */
        if (stop.part == skipping_no_memory)
            line.end = line.data;
        show(reader, line);
        if (errno == 0)
            errno = EBADF;
        return VINTREL_READ_ERROR;
    }
    reader->last_line = counter_plus(counter, pr.newlines + (pr.at_end && !pr.at_end_after_newline));
    if (o == no_memory) {
        errno = ENOMEM;
        return VINTREL_NO_MEMORY;
    }
    if (o == too_long) {
        show(reader, line);
        return VINTREL_TOO_LONG;
    }
    line.trim();
    show(reader, line);
    return VINTREL_LINE;
}

const byte_kinds &kinds_of(const vintrel_reader *reader)
{
    return reader->options & VINTREL_CRLF ? kind_of_crlf : kind_of;
}

/* The same, where the source's place is kept past the call. */
template <class In>
[[gnu::noinline]] int reader_read(vintrel_reader *reader, In &in)
{
    return read_from(reader, in, kinds_of(reader));
}

/* The same on a stream, with an input of the call's own, which the loop
   keeps in registers.  Each table has a loop of its own: the one without
   CRs of their own kind never holds a byte back, and does not ask at
   each byte whether it did. */
template <bool crlf>
[[gnu::noinline]] int stream_read(vintrel_reader *reader, holding *held)
{
    stream_input in(reader->stream, held);
    return read_from(reader, in, crlf ? kind_of_crlf : kind_of);
}

/* The whole-line path: a line that the source holds whole, with the
   empty lines before it, the most common line, is given at once, in a
   call that then costs little more than the line, and `held.next` is
   moved past it.
   False where the source holds no such line, or the reader has a line a
   read error cut, or a byte order mark may be first. */
template <class Held>
[[gnu::always_inline]] inline bool gave_whole_line(vintrel_reader *reader, Held &held)
{
    if (!reader->internal_.block || has_cut(reader) ||
        (!has_started(reader) && (reader->options & VINTREL_SKIP_BOM)))
        return false;
    line_buffer line = reader_buffer(reader, 0, longest_line(reader));
    unsigned newlines = take_whole_line(held, line);
    if (!newlines)
        return false;
    mark_started(reader);
    reader->line_counter = counter_plus(reader->line_counter, newlines);
    reader->first_line = reader->last_line = reader->line_counter;
    line.trim();
    show(reader, line);
    return true;
}

/* A call on each source.  A stream is locked for the call; the caller's
   bytes in memory and a read function are the caller's, and nothing is
   locked.  Where a source's place is kept between calls, the call leaves
   it there: the next byte in memory, the bytes a read function gave that
   the reader holds. */
int stream_call_of(vintrel_reader *reader)
{
    holding held = {reader->stream, false, nullptr};
    return stream_call<int>(&held, false, [&] {
        if (reads_held_bytes) {
            size_t count;
            const unsigned char *bytes = held_bytes(reader->stream, &count);
            held_bytes_of<reads_held_bytes> window = {bytes, bytes + count};
            if (gave_whole_line(reader, window)) {
                take_bytes(reader->stream, static_cast<size_t>(window.next - bytes));
                return static_cast<int>(VINTREL_LINE);
            }
        }
        return reader->options & VINTREL_CRLF ? stream_read<true>(reader, &held)
                                              : stream_read<false>(reader, &held);
    });
}

int memory_call(vintrel_reader *reader)
{
    const void **place = reader->internal_.source;
    held_bytes_of<true> window = {static_cast<const unsigned char *>(place[0]),
                                  static_cast<const unsigned char *>(place[1])};
    if (gave_whole_line(reader, window)) {
        place[0] = window.next;
        return VINTREL_LINE;
    }
    buffer_input in(window.next, window.end);
    int status = reader_read(reader, in);
    place[0] = in.next;
    return status;
}

int function_call(vintrel_reader *reader)
{
    read_ahead *ahead = static_cast<read_ahead *>(const_cast<void *>(reader->internal_.source[1]));
    if (!ahead) {
        ahead = static_cast<read_ahead *>(malloc(sizeof *ahead));
        if (!ahead)
            return no_memory_to_start(reader);
        ahead->next = ahead->end = 0;
        reader->internal_.source[1] = ahead;
    }
    held_bytes_of<true> window = {ahead->bytes + ahead->next, ahead->bytes + ahead->end};
    if (gave_whole_line(reader, window)) {
        ahead->next = static_cast<size_t>(window.next - ahead->bytes);
        return VINTREL_LINE;
    }
    function_source function = {reader->internal_.read,
                                const_cast<void *>(reader->internal_.source[0]), ahead};
    buffer_input in(&function);
    int status = reader_read(reader, in);
    ahead->next = static_cast<size_t>(in.next - ahead->bytes);
    ahead->end = static_cast<size_t>(in.end - ahead->bytes);
    return status;
}

/* A reader of `kind`, every field but the source zero. */
void init_source(vintrel_reader *reader, source_kind kind)
{
    memset(reader, 0, sizeof *reader);
    keep_source(reader, kind);
}

} // namespace

extern "C" void vintrel_init(struct vintrel_reader *reader, FILE *stream)
{
    init_source(reader, from_stream);
    reader->stream = stream;
}

extern "C" void vintrel_init_memory(struct vintrel_reader *reader, const void *bytes, size_t size)
{
    init_source(reader, from_memory);
    reader->internal_.source[0] = bytes;
    reader->internal_.source[1] = static_cast<const char *>(bytes) + size;
}

extern "C" void vintrel_init_function(struct vintrel_reader *reader, vintrel_read_function *read,
                                      void *context)
{
    init_source(reader, from_function);
    reader->internal_.read = read;
    reader->internal_.source[0] = context;
}

extern "C" int vintrel_next(struct vintrel_reader *reader)
{
    reader->line = nullptr;
    reader->length = 0;
    if (reader->options & ~known_options)
        return VINTREL_UNKNOWN_OPTION;
    switch (source_of(reader)) {
    case from_memory:
        return memory_call(reader);
    case from_function:
        return function_call(reader);
    case from_stream:
        break;
    }
    return stream_call_of(reader);
}

/* The block and the bytes a read function gave are freed; the source's
   place, and which source it is, are kept. */
extern "C" void vintrel_release(struct vintrel_reader *reader)
{
    free(reader->internal_.block);
    forget(reader);
    if (source_of(reader) == from_function) {
        free(const_cast<void *>(reader->internal_.source[1]));
        reader->internal_.source[1] = nullptr;
    }
    reader->line = nullptr;
    reader->length = 0;
}

extern "C" const char *vintrel_status_text(int status)
{
    switch (status) {
    case VINTREL_LINE:
        return "a line";
    case VINTREL_TOO_LONG:
        return "line too long";
    case VINTREL_END:
        return "end of input";
    case VINTREL_READ_ERROR:
        return "read error";
    case VINTREL_NO_MEMORY:
        return "out of memory";
    case VINTREL_UNKNOWN_OPTION:
        return "unknown option";
    }
    return "unknown status";
}
