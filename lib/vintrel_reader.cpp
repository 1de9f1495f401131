/* SPDX-License-Identifier: MIT */
/* The reader's entry points.  A call of vintrel_next on each source takes
   the line whole where the bytes in view hold it (loop.h), or else sets
   up (start.h), runs the reading loop (loop.h) into the block the reader
   keeps, and ends (finish.h).  Here also are vintrel_init and its kin,
   the options, vintrel_release and vintrel_status_text. */
#include "prelude.h"

#include <errno.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "finish.h"
#include "format.h"
#include "guard.h"
#include "input.h"
#include "kept.h"
#include "loop.h"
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

/* One call of vintrel_next on `in`, as the rules read with `kinds`:
   set up, plainly in the reader's most common state, the loop, the end. */
template <class In>
[[gnu::always_inline]] inline int next_line(vintrel_reader *reader, In &in, const byte_kinds &kinds)
{
    reading r;
    outcome o = read_on;
    if (begin_plain(reader, r))
        r.c = next_byte(in, r.line, kinds, r.after_word);
    else if (begin(reader, r))
        o = start(reader, in, r, kinds);
    else
        return finish(reader, r, no_block, false);
    if (!In::sees_blocks && r.c != EOF)
        in.consumed = true;
    if (o == read_on)
        o = read_line<true, In>(in, r.line, r.pr, kinds, r.c, r.after_word);
    in.take();
    return finish(reader, r, o, in.consumed);
}

const byte_kinds &kinds_of(const vintrel_reader *reader)
{
    return reader->options & VINTREL_CRLF ? kind_of_crlf : kind_of;
}

/* The same, for a source whose place the caller keeps past the call. */
template <class In>
[[gnu::noinline]] int next_line_kept_in(vintrel_reader *reader, In &in)
{
    return next_line(reader, in, kinds_of(reader));
}

/* The same on a stream, with an input of the call's own, which the loop
   keeps in registers.  Each table has a loop of its own: the one without
   CRs of their own kind never puts a byte back, and does not ask at each
   byte whether it did.  Where every byte is read from the stream, a call
   in the reader's plain state goes straight into the loop. */
template <bool crlf>
[[gnu::noinline]] int next_line_on_stream(vintrel_reader *reader, call_guard *guard)
{
    stream_input in(reader->stream, guard);
    return next_line(reader, in, crlf ? kind_of_crlf : kind_of);
}

/* A call on a stream read a byte at a time, in the reader's plain state:
   into the loop with nothing else, in a function whose frame holds no
   more than the loop needs.  Its reads register no handler: a lone
   thread's call holds nothing that a cancellation must give back, and a
   shared stream's caller registers one around it for the lock. */
template <bool crlf>
[[gnu::noinline]] int next_plain_on_stream(vintrel_reader *reader)
{
    stream_input in(reader->stream, nullptr);
    const byte_kinds &kinds = crlf ? kind_of_crlf : kind_of;
    reading r;
    set_up_plain(reader, r);
    r.c = next_byte(in, r.line, kinds, r.after_word);
    outcome o = read_line<true, stream_input>(in, r.line, r.pr, kinds, r.c, r.after_word);
    return finish(reader, r, o, r.c != EOF || in.consumed);
}

/* The same, with the reader's table. */
[[gnu::always_inline]] inline int next_plain_on_stream(vintrel_reader *reader)
{
    return reader->options & VINTREL_CRLF ? next_plain_on_stream<true>(reader)
                                          : next_plain_on_stream<false>(reader);
}

/* A line that the bytes in view hold whole, with the empty lines before
   it, the most common line, given at once, in a call that then costs
   little more than the line: `window.next` is moved past it, and
   `status` is the call's.  False where there is none, nothing taken. */
template <class Window>
[[gnu::always_inline]] inline bool took_whole_line(vintrel_reader *reader, Window &window,
                                                   int &status)
{
    reading r;
    if (!begin_plain(reader, r))
        return false;
    whole_line taken;
    if (!take_whole_line(window, r.line, taken))
        return false;
    r.pr.count_newlines(taken.newlines);
    r.pr.before_line = taken.before_line;
    status = finish(reader, r, got_line, true);
    return true;
}

/* A line that the stream's buffer holds whole, taken by a call that
   holds the stream's lock or needs none: `status` is the call's.  False
   where there is none, nothing taken. */
[[gnu::always_inline]] inline bool took_buffered_line(vintrel_reader *reader, int &status)
{
    size_t count;
    const unsigned char *bytes = buffered_bytes(reader->stream, &count);
    byte_window<shows_buffer> window = {bytes, bytes + count};
    if (!took_whole_line(reader, window, status))
        return false;
    take_buffered(reader->stream, bytes, window.next);
    return true;
}

/* The rest of a call on a stream that the caller locked where another
   thread could share it (`locked`), and whose buffer it looked at for a
   whole line in vain where it can see it. */
[[gnu::noinline]] int next_on_locked_stream(vintrel_reader *reader, bool locked)
{
    call_guard guard = {reader->stream, locked, nullptr};
    return with_handler<int>(&guard, false, [&] {
        if (!shows_buffer && is_plain(reader))
            return next_plain_on_stream(reader);
        return reader->options & VINTREL_CRLF ? next_line_on_stream<true>(reader, &guard)
                                              : next_line_on_stream<false>(reader, &guard);
    });
}

/* A call on the stream, locked for the whole of it where another thread
   could share the stream (`shared`).  Where every byte is read from the
   stream, a lone thread's call in the reader's plain state goes straight
   into the loop. */
template <bool shared>
[[gnu::always_inline]] inline int next_on_stream(vintrel_reader *reader)
{
    if (!shared && !shows_buffer && !handler_in_every_call && is_plain(reader))
        return next_plain_on_stream(reader);
    if (shared)
        lock_for_call(reader->stream);
    int status;
    if (!shows_buffer || !took_buffered_line(reader, status))
        status = next_on_locked_stream(reader, shared);
    if (shared)
        unlock_for_call(reader->stream);
    return status;
}

/* Out of the lone thread's way. */
[[gnu::noinline]] int next_on_shared_stream(vintrel_reader *reader)
{
    return next_on_stream<true>(reader);
}

/* The bytes in memory not yet read. */
inline byte_window<true> memory_left(const vintrel_reader *reader)
{
    const void *const *place = reader->internal_.source;
    byte_window<true> window = {static_cast<const unsigned char *>(place[0]),
                                static_cast<const unsigned char *>(place[1])};
    return window;
}

/* A line that the bytes in memory hold whole: `status` is the call's,
   and the reader's place is past it.  False where there is none. */
[[gnu::always_inline]] inline bool took_line_in_memory(vintrel_reader *reader, int &status)
{
    byte_window<true> window = memory_left(reader);
    if (!took_whole_line(reader, window, status))
        return false;
    reader->internal_.source[0] = window.next;
    return true;
}

int next_in_memory(vintrel_reader *reader, bool looked)
{
    int status;
    if (!looked && took_line_in_memory(reader, status))
        return status;
    byte_window<true> window = memory_left(reader);
    buffer_input in(window.next, window.end);
    status = next_line_kept_in(reader, in);
    reader->internal_.source[0] = in.next;
    return status;
}

int next_from_function(vintrel_reader *reader)
{
    read_ahead *ahead = static_cast<read_ahead *>(const_cast<void *>(reader->internal_.source[1]));
    if (!ahead) {
        ahead = static_cast<read_ahead *>(malloc(sizeof *ahead));
        if (!ahead) {
            reading r = {};
            return finish(reader, r, no_block, false);
        }
        ahead->next = ahead->end = 0;
        reader->internal_.source[1] = ahead;
    }
    byte_window<true> window = {ahead->bytes + ahead->next, ahead->bytes + ahead->end};
    int status;
    if (took_whole_line(reader, window, status)) {
        ahead->next = static_cast<size_t>(window.next - ahead->bytes);
        return status;
    }
    function_source function = {reader->internal_.read,
                                const_cast<void *>(reader->internal_.source[0]), ahead};
    buffer_input in(&function);
    status = next_line_kept_in(reader, in);
    ahead->next = static_cast<size_t>(in.next - ahead->bytes);
    ahead->end = static_cast<size_t>(in.end - ahead->bytes);
    return status;
}

/* A call on bytes in memory or a read function, which are the caller's:
   nothing is locked.  Where the source's place is kept between calls,
   the call leaves it there: the next byte in memory, the bytes a read
   function gave that the reader keeps.  `looked` is that the bytes in
   memory were looked at for a whole line already, in vain. */
[[gnu::noinline]] int next_of_source(vintrel_reader *reader, bool looked)
{
    if (source_of(reader) == from_memory)
        return next_in_memory(reader, looked);
    return next_from_function(reader);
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
    /* The most common calls, where the stream's buffer or the bytes in
       memory hold the line whole, are taken here, where nothing else is:
       they call nothing, and the compiler saves no register for what the
       other calls need. */
    source_kind kind = source_of(reader);
    int status;
    if (kind == from_memory) {
        if (took_line_in_memory(reader, status))
            return status;
        return next_of_source(reader, true);
    }
    if (kind == from_stream) {
        if (!only_thread())
            return next_on_shared_stream(reader);
        return next_on_stream<false>(reader);
    }
    return next_of_source(reader, false);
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
