/* SPDX-License-Identifier: MIT */
/* The reader: vintrel_next reads each logical line with the reading loop
   (loop.h) into the block the reader keeps, and says what the call found;
   its options, the byte order mark, the outcomes and the read error owed
   to the next call are here.  vintrel_release and vintrel_status_text
   too. */
#if !defined(_WIN32) && !defined(_POSIX_C_SOURCE)
#define _POSIX_C_SOURCE 200809L
#endif
/* The header then declares the routines as this library's own: exported,
   not imported. */
#define VINTREL_BUILDING
#include "vintrel_readline.h"

#include <ctype.h>
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>

#include "input.h"
#include "line.h"
#include "loop.h"
#include "rules.h"
#include "stream.h"

namespace {

/* The reader's state: it has read, and it owes a read error, whose errno
   is kept above the bits. */
const unsigned started = 1, pending_error = 2, errno_shift = 8;
const unsigned known_options = VINTREL_CRLF | VINTREL_SKIP_BOM;

/* Skips a UTF-8 byte order mark at the start of the stream.  Where the
   stream starts otherwise, the bytes read that matched its start are
   collected as the rules collect them, and `c` is the byte after them.
   Returns read_on, or what the line came to where the bytes already
   reach past its longest. */
outcome skip_byte_order_mark(input &in, line_buffer &line, progress &pr, const byte_kinds &kinds,
                             int &c, unsigned &after_word)
{
    static const unsigned char mark[] = {0xef, 0xbb, 0xbf};
    size_t matched = 0;
    while ((c = in.byte()) == mark[matched])
        if (++matched == sizeof mark) {
            c = next_byte(in, line, kinds, after_word);
            return read_on;
        }
    /* Neither byte of the mark is special to the format: the locale
       says whether each is whitespace.  Only the second can reach past
       the longest line, of one byte. */
    for (size_t i = 0; i < matched; i++) {
        unsigned kind = isspace(mark[i]) ? space : word;
        unsigned kept = kind | after_word;
        if (kept && line.end == line.limit) {
            in.hold_back(c);
            return past_cap(in, pr, kinds, kind, mark[i]);
        }
        *line.end = kind == word ? static_cast<char>(mark[i]) : static_cast<char>(space_byte);
        line.end += kept;
        after_word = kind;
    }
    return read_on;
}

/* The end of input, or a read error, which `in` met: told by the
   stream's indicators before its first read and now.  One the read set
   tells; else an end-of-file indicator still set, and an error where
   neither is (a stream that cannot be read). */
int end_or_error(const input &in)
{
    indicators now = stream_indicators(in.stream);
    if (now.error && !in.before.error)
        return VINTREL_READ_ERROR;
    if (now.end)
        return VINTREL_END;
    return VINTREL_READ_ERROR;
}

/* The reader's block as a line to collect, bounded by its longest line. */
inline line_buffer reader_buffer(const vintrel_reader *reader)
{
    char *block = reader->internal_.block;
    size_t max_length = reader->max_length ? reader->max_length : SIZE_MAX;
    line_buffer line = {block, block, nullptr, reader->internal_.capacity, max_length};
    line.set_limit();
    return line;
}

/* Hands the line collected over to the reader's caller. */
inline int give_line(vintrel_reader *reader, line_buffer &line)
{
    line.trim();
    *line.end = '\0';
    reader->line = line.data;
    reader->length = static_cast<size_t>(line.end - line.data);
    return VINTREL_LINE;
}

/* One call of vintrel_next, as the rules read. */
[[gnu::noinline]] int reader_read(vintrel_reader *reader, volatile holding *held)
{
    FILE *stream = reader->stream;
    if (!reader->internal_.block) {
        char *block = static_cast<char *>(malloc(VINTREL_FIRST_CAPACITY));
        if (!block)
            return VINTREL_NO_MEMORY;
        reader->internal_.block = block;
        reader->internal_.capacity = VINTREL_FIRST_CAPACITY;
    }
    line_buffer line = reader_buffer(reader);
    if (held) {
        held->data = line.data;
        held->capacity = line.capacity;
    }
    input in(stream);
    int counter = reader->line_counter;
    progress pr = {&reader->line_counter, 0, 0, false, false};
    const byte_kinds &kinds = reader->options & VINTREL_CRLF ? kind_of_crlf : kind_of;
    unsigned after_word = 0;
    int c;
    outcome o = read_on;
    if (!(reader->internal_.state & started) && (reader->options & VINTREL_SKIP_BOM))
        o = skip_byte_order_mark(in, line, pr, kinds, c, after_word);
    else
        c = next_byte(in, line, kinds, after_word);
    reader->internal_.state |= started;
    if (o == read_on)
        o = read_line<true>(in, line, pr, kinds, held, c, after_word);
    in.take();
    reader->internal_.block = line.data;
    reader->internal_.capacity = line.capacity;

    if (o == no_line)
        return end_or_error(in);
    if (o == no_memory)
        return VINTREL_NO_MEMORY;
    reader->first_line = counter_plus(counter, pr.before_line + 1);
    reader->last_line = counter_plus(counter, pr.newlines + (pr.at_end && !pr.at_end_after_newline));
    /* A read error that cut the line is the outcome of the next call,
       which would not find it again where the error passed.  The end of
       input the next call finds for itself. */
    if (pr.at_end && end_or_error(in) == VINTREL_READ_ERROR)
        reader->internal_.state = (reader->internal_.state & started) | pending_error |
                                  static_cast<unsigned>(errno) << errno_shift;
    if (o == too_long)
        return VINTREL_TOO_LONG;
    return give_line(reader, line);
}

/* One call of vintrel_next.  A line the stream holds whole in a block,
   the most common line, is taken first, in a call that then costs little
   more than the line; every other goes to reader_read. */
int reader_call(vintrel_reader *reader, volatile holding *held)
{
    if (reader->internal_.block &&
        ((reader->internal_.state & started) || !(reader->options & VINTREL_SKIP_BOM))) {
        line_buffer line = reader_buffer(reader);
        input in(reader->stream);
        progress pr = {&reader->line_counter, 0, 0, false, false};
        if (take_whole_line(in, line, pr)) {
            in.take();
            reader->internal_.state |= started;
            reader->first_line = reader->last_line = reader->line_counter;
            return give_line(reader, line);
        }
    }
    return reader_read(reader, held);
}

} // namespace

extern "C" int vintrel_next(struct vintrel_reader *reader)
{
    reader->line = nullptr;
    reader->length = 0;
    if ((reader->options & ~known_options) || reader->reserved[0] || reader->reserved[1] ||
        reader->reserved[2] || reader->reserved[3])
        return VINTREL_UNKNOWN_OPTION;
    if (reader->internal_.state & pending_error) {
        errno = static_cast<int>(reader->internal_.state >> errno_shift);
        reader->internal_.state &= started;
        return VINTREL_READ_ERROR;
    }
    if (only_thread())
        return reader_call(reader, nullptr);
    return shared_call<int>(reader->stream, reader,
                            [=](volatile holding *held) { return reader_call(reader, held); });
}

extern "C" void vintrel_release(struct vintrel_reader *reader)
{
    free(reader->internal_.block);
    reader->internal_.block = nullptr;
    reader->internal_.capacity = 0;
    reader->internal_.state = 0;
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
