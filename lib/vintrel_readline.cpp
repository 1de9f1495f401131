/* SPDX-License-Identifier: MIT */
/* The format's rules, the one reading loop that applies them, and the
   entry points: vintrel_readline, which hands each line over in a block
   of its own, and the reader, which keeps its block and says what each
   call found.  How the stream is reached is stream.h's business, what
   each byte is and how a block of them is scanned scan.h's. */
#if !defined(_WIN32) && !defined(_POSIX_C_SOURCE)
#define _POSIX_C_SOURCE 200809L
#endif
/* The header then declares the routines as this library's own: exported,
   not imported. */
#define VINTREL_BUILDING
#include "vintrel_readline.h"

#include "capacity.h"
#include "scan.h"
#include "stream.h"

#include <ctype.h>
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>

/* The reading loop is built into each entry point, where what the entry
   point fixes (the byte table, no longest line) is known to the compiler:
   vintrel_readline's loop then does no more than it needs.  Tests also
   build it apart from its callers (VINTREL_INLINE_LOOP=0). */
#ifndef VINTREL_INLINE_LOOP
#define VINTREL_INLINE_LOOP 1
#endif
#if !defined(__GNUC__) && !defined(__clang__)
#define VINTREL_LOOP inline
#define VINTREL_APART
#elif VINTREL_INLINE_LOOP
#define VINTREL_LOOP __attribute__((__always_inline__)) inline
#define VINTREL_APART __attribute__((__noinline__))
#else
#define VINTREL_LOOP __attribute__((__noinline__))
#define VINTREL_APART __attribute__((__noinline__))
#endif

namespace {

/* What a call holds while it reads, the stream's lock and the line's
   block, which a thread cancelled in a read gives back: the block to the
   reader that owns it, or to free.  The cancellation returns into the
   frame that registered the handler, past the changes made since; only
   an object of volatile type is sure to keep them, so every call
   reaches it as volatile. */
struct holding {
    FILE *stream;
    char *data;
    size_t capacity;
    vintrel_reader *owner;
};

/* Unsigned arithmetic wraps from INT_MAX to INT_MIN as a two's complement
   counter would, where a signed increment would overflow. */
inline int counter_plus(int counter, unsigned n)
{
    return static_cast<int>(static_cast<unsigned>(counter) + n);
}

/* What a call learns of the stream as it reads, besides the line. */
struct progress {
    int *line_counter;         /* may be null */
    unsigned newlines;         /* newline bytes this call read */
    unsigned before_line;      /* of them, those before the line's first byte */
    bool at_end;               /* it met the end of input (or a read error) */
    bool at_end_after_newline; /* right after a newline that continued the line */

    void count_newline()
    {
        newlines++;
        if (line_counter)
            *line_counter = counter_plus(*line_counter, 1);
    }
};

/* The bytes collected so far, and room for the terminator. */
struct line_buffer {
    char *data;
    char *end;
    /* Where the block ends (its last byte kept for the terminator), or
       the longest line, if that comes first. */
    char *limit;
    size_t capacity;
    size_t max_length;

    void set_limit()
    {
        size_t room = capacity - 1;
        limit = data + (room < max_length ? room : max_length);
    }

    bool at_cap() const { return static_cast<size_t>(end - data) >= max_length; }

    /* Doubles the block, which is full. */
    bool grow(volatile holding *held)
    {
        size_t length = static_cast<size_t>(end - data);
        char *grown = vintrel_doubled_block(data, capacity);
        if (!grown)
            return false;
        data = grown;
        end = grown + length;
        capacity *= 2;
        set_limit();
        if (held) {
            held->data = grown;
            held->capacity = capacity;
        }
        return true;
    }
};

/* What reading a line came to, or, within the loop, how it goes on:
   read_on, or continued where newlines took back what came past the
   line's longest. */
enum outcome { got_line, no_line, too_long, no_memory, read_on, continued };

/* Stores the bytes that go into the line as they stand, a block at a
   time while the stream holds a whole block and the line has room for
   one: stretches of them, and between two a run of blank bytes, which
   becomes one space after a byte of a word and none after a space.  Any
   other byte is left to the rules. */
inline void store_stretch(input &in, line_buffer &line, unsigned &after_word)
{
    while (static_cast<size_t>(in.end - in.next) >= block_size &&
           static_cast<size_t>(line.limit - line.end) >= block_size) {
        const unsigned char *block = in.next;
        size_t n = stretch_in_block(block, line.end, after_word);
        in.next += n;
        line.end += n;
        if (n == block_size)
            continue;
        if (!blank(block[n]))
            return;
        size_t blanks = blank_run(block, n);
        /* The space is within the block the line had room for. */
        *line.end = ' ';
        line.end += after_word;
        after_word = 0;
        in.next += blanks;
    }
}

/* A line that the stream holds whole within one block: a stretch from
   its first byte to its newline, not ended by a backslash.  The rules
   would only store its bytes and end it at the newline; this does so at
   once, and counts the newline.  False, with nothing taken, where the
   block holds no such line. */
inline bool take_whole_line(input &in, line_buffer &line, progress &pr)
{
    if (!reads_held_bytes || static_cast<size_t>(in.end - in.next) < block_size ||
        static_cast<size_t>(line.limit - line.end) < block_size)
        return false;
    unsigned after_word = 0;
    size_t n = stretch_in_block(in.next, line.end, after_word);
    if (n == 0 || n == block_size || in.next[n] != '\n' || in.next[n - 1] == '\\')
        return false;
    in.next += n + 1;
    line.end += n;
    pr.count_newline();
    return true;
}

/* The next byte the rules must look at.  Where the stream's bytes can be
   seen, one that opens a stretch is stored with the stretch first, and
   blank bytes that would be dropped are passed over. */
inline int next_byte(input &in, line_buffer &line, unsigned &after_word)
{
    if (reads_held_bytes && in.next != in.end) {
        if (kind_of(*in.next) == word) {
            store_stretch(in, line, after_word);
        } else if (!after_word) {
            /* Whitespace that leads or follows a space is dropped: blank
               bytes there are passed over at once. */
            while (in.next != in.end && blank(*in.next))
                in.next++;
        }
    }
    return in.byte();
}

/* Before a line's first byte, where the stream's bytes can be seen:
   blank bytes, newlines and comments (up to the newline that ends them)
   are passed over a line at a time, as the rules would pass over them
   one byte at a time.  Any other byte is left to the rules. */
inline void skip_empty_lines(input &in, progress &pr)
{
    while (reads_held_bytes && in.next != in.end) {
        unsigned char c = *in.next;
        if (blank(c)) {
            in.next++;
        } else if (c == '\n') {
            in.next++;
            pr.count_newline();
        } else if (c == '#' && in.pass_held_newline()) {
            pr.count_newline();
        } else {
            return;
        }
    }
}

/* The byte after a newline that continued the line, noting whether the
   input ended right there. */
inline int byte_after_continuation(input &in, progress &pr)
{
    int c = in.byte();
    if (c == EOF)
        pr.at_end_after_newline = true;
    return c;
}

const int none = -2;

/* A CR where it may belong to a newline: the newline where one follows,
   else whitespace, with the byte read after it left in `next`. */
inline unsigned after_carriage_return(input &in, int &c, int &next)
{
    int after = in.byte();
    if (after == '\n') {
        c = '\n';
        return newline;
    }
    next = after;
    return space;
}

/* What the rules make of byte `c`: its kind, with whitespace and words
   told apart where the locale decides, a CR before a newline taken as
   the newline (and a byte read after a CR left in `next`), and a
   comment skipped to the newline or end of input that ends it. */
inline unsigned classify(input &in, const byte_kinds &kinds, int &c, int &next)
{
    unsigned kind = kinds(c);
    if (kind == ask_locale)
        return isspace(c) ? space : word;
    if (kind == carriage_return)
        return after_carriage_return(in, c, next);
    if (kind == comment) {
        c = in.skip_comment();
        return c == EOF ? end_of_input : newline;
    }
    return kind;
}

/* The rest of a line too long to give, read to where the rules end it.
   Only what they need of the line is kept: the run of backslashes at its
   end, of which a newline takes back one each, and whether the byte
   before them is a space, which whitespace then does not follow. */
outcome skip_rest(input &in, progress &pr, const byte_kinds &kinds, bool space, int next)
{
    size_t backslashes = 0;
    for (;;) {
        int c = next != none ? next : in.byte();
        next = none;
        unsigned kind = classify(in, kinds, c, next);
        if (kind == end_of_input) {
            pr.at_end = true;
            return too_long;
        }
        if (kind == newline) {
            pr.count_newline();
            if (!backslashes)
                return too_long;
            backslashes--;
            next = byte_after_continuation(in, pr);
        } else if (kind == word) {
            if (c == '\\') {
                backslashes++;
            } else {
                backslashes = 0;
                space = false;
            }
        } else if (backslashes || !space) {
            backslashes = 0;
            space = true;
        }
    }
}

/* The line is at its longest, and `c`, of `kind`, is a byte the rules
   keep (a space for whitespace) past it; `next`, if not none, was read
   after it.  Reads on while what came past the end may still be taken
   back: a space that the end of the line drops, and after it a run of
   backslashes, of which each newline takes back one.  Anything else
   makes the line too long.  Returns got_line where the line ends at its
   longest, continued where newlines took back all that came past it. */
outcome past_cap(input &in, progress &pr, const byte_kinds &kinds, unsigned kind, int c,
                 int next)
{
    size_t backslashes = 0;
    bool space = false;
    for (;;) {
        if (kind == word) {
            if (c != '\\')
                return skip_rest(in, pr, kinds, false, next);
            backslashes++;
        } else {
            if (backslashes)
                return skip_rest(in, pr, kinds, true, next);
            space = true;
        }
        /* On to the next byte that is not a newline. */
        for (;;) {
            c = next != none ? next : in.byte();
            next = none;
            kind = classify(in, kinds, c, next);
            if (kind == end_of_input) {
                pr.at_end = true;
                return backslashes ? too_long : got_line;
            }
            if (kind != newline)
                break;
            pr.count_newline();
            if (!backslashes)
                return got_line;
            if (--backslashes == 0 && !space)
                return continued;
            next = byte_after_continuation(in, pr);
        }
    }
}

/* Makes room for a byte the rules keep, `c` of `kind`, at the end of a
   full line: the block grows, or, at the line's longest where the line
   is `bounded`, past_cap reads on.  Returns read_on where the byte is to
   be stored, continued, with `c` the byte after the newline that took
   back what came past the longest, or what the line came to. */
template <bool bounded>
inline outcome make_room(input &in, line_buffer &line, progress &pr, const byte_kinds &kinds,
                         volatile holding *held, unsigned kind, int &c, int next,
                         unsigned &after_word)
{
    if (!bounded || !line.at_cap())
        return line.grow(held) ? read_on : no_memory;
    outcome o = past_cap(in, pr, kinds, kind, c, next);
    if (o == continued) {
        after_word = line.end[-1] != ' ';
        c = byte_after_continuation(in, pr);
    }
    return o;
}

/* Reads one logical line into `line`, from `c`, the first byte the rules
   look at, with `after_word` 1 where whitespace would be kept as a space;
   `bounded` where the line has a longest length.  Where `held` is not
   null, it follows the block for the cancellation handler. */
template <bool bounded>
VINTREL_LOOP outcome read_line(input &in, line_buffer &line, progress &pr,
                               const byte_kinds &kinds, volatile holding *held, int c,
                               unsigned after_word)
{
    if (!reads_held_bytes) {
        /* Read one byte at a time, a line that opens with a word stores
           it without the work below: most short lines are one word. */
        while (kinds(c) == word && line.end != line.limit) {
            *line.end++ = static_cast<char>(c);
            c = in.byte();
            after_word = 1;
        }
    }

    for (;;) {
        unsigned kind = kinds(c);
        if (kind > word) {
            int next = none;
            /* The newline, most common, is told first. */
            if (kind != newline)
                kind = classify(in, kinds, c, next);
            if (kind == end_of_input) {
                pr.at_end = true;
                return line.end == line.data ? no_line : got_line;
            }
            if (kind == newline) {
                pr.count_newline();
                if (line.end == line.data) {
                    skip_empty_lines(in, pr);
                    pr.before_line = pr.newlines;
                    c = next_byte(in, line, after_word);
                    continue;
                }
                /* A backslash as the last byte joins the next line. */
                if (line.end[-1] != '\\')
                    return got_line;
                line.end--;
                after_word = line.end != line.data && line.end[-1] != ' ';
                if (line.end == line.data)
                    pr.before_line = pr.newlines;
                c = byte_after_continuation(in, pr);
                continue;
            }
            if (next != none) {
                /* A CR that is whitespace, and the byte read after it. */
                if (after_word) {
                    if (line.end == line.limit) {
                        outcome o = make_room<bounded>(in, line, pr, kinds, held, space, c, next,
                                                       after_word);
                        if (o == continued)
                            continue;
                        if (o != read_on)
                            return o;
                    }
                    *line.end++ = ' ';
                    after_word = 0;
                }
                c = next;
                continue;
            }
        }
        /* A byte of a word and whitespace share one path with no branch
           on which of the two came: the byte or a space is written at the
           end, and the end moves past it unless it is whitespace that is
           dropped.  Words of every length then cost the same. */
        unsigned kept = kind | after_word;
        if (line.end == line.limit && kept) {
            outcome o = make_room<bounded>(in, line, pr, kinds, held, kind, c, none, after_word);
            if (o == continued)
                continue;
            if (o != read_on)
                return o;
        }
        *line.end = kind == word ? static_cast<char>(c) : ' ';
        line.end += kept;
        after_word = kind;
        c = next_byte(in, line, after_word);
    }
}

/* Whitespace is stored as single spaces, so at most one trails; the
   first byte is never one, so the line is never emptied. */
inline void trim(line_buffer &line)
{
    if (line.end[-1] == ' ')
        line.end--;
}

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
        int c = next_byte(in, line, after_word);
        o = read_line<false>(in, line, pr, kind_of, held, c, after_word);
    }
    in.take();
    if (o == got_line)
        trim(line);
    if (o != got_line || line.end == line.data) {
        free(line.data);
        return nullptr;
    }
    /* The terminator is stored once, when the line is handed over:
       nothing else sees the block before that. */
    *line.end = '\0';
    if (length_out)
        *length_out = static_cast<size_t>(line.end - line.data);
    return line.data;
}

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
            c = next_byte(in, line, after_word);
            return read_on;
        }
    /* Neither byte of the mark is special to the format: the locale
       says whether each is whitespace.  Only the second can reach past
       the longest line, of one byte. */
    for (size_t i = 0; i < matched; i++) {
        unsigned kind = isspace(mark[i]) ? space : word;
        unsigned kept = kind | after_word;
        if (kept && line.end == line.limit)
            return past_cap(in, pr, kinds, kind, mark[i], c);
        *line.end = kind == word ? static_cast<char>(mark[i]) : ' ';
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
    trim(line);
    *line.end = '\0';
    reader->line = line.data;
    reader->length = static_cast<size_t>(line.end - line.data);
    return VINTREL_LINE;
}

/* One call of vintrel_next, as the rules read. */
VINTREL_APART int reader_read(vintrel_reader *reader, volatile holding *held)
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
        c = next_byte(in, line, after_word);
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

#if VINTREL_CANCELLATION
/* Runs when the thread is cancelled in a read. */
extern "C" {
static void release_on_cancel(void *arg)
{
    volatile holding *held = static_cast<volatile holding *>(arg);
    unlock_stream(held->stream);
    if (vintrel_reader *owner = held->owner) {
        owner->internal_.block = held->data;
        owner->internal_.capacity = held->capacity;
    } else {
        free(held->data);
    }
}
}
#endif

/* A cancellation returns into shared_call's frame with a jump of the C
   library's that AddressSanitizer does not see, which leaves the frames
   below marked as in use; its check before the handler's last call would
   trip over them, so the frame goes unchecked. */
#if defined(__SANITIZE_ADDRESS__)
#define VINTREL_JUMPED_INTO __attribute__((no_sanitize_address))
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VINTREL_JUMPED_INTO __attribute__((no_sanitize_address))
#endif
#endif
#ifndef VINTREL_JUMPED_INTO
#define VINTREL_JUMPED_INTO
#endif

namespace {

/* A call while other threads may read the stream or cancel this one:
   the stream is locked for the call, and the handler registered.  Kept
   out of the call alone, since registering the handler sets a jump
   point, which would weigh on the reading loop.  A lone thread that
   cancels itself ends the process with the call, so it has nothing to
   give back either. */
template <class Result, class Call>
VINTREL_JUMPED_INTO Result shared_call(FILE *stream, vintrel_reader *owner, Call call)
{
    lock_stream(stream);
    volatile holding held = {stream, nullptr, 0, owner};
    Result result;
#if VINTREL_CANCELLATION
    pthread_cleanup_push(release_on_cancel, const_cast<holding *>(&held));
    result = call(&held);
    pthread_cleanup_pop(0);
#else
    result = call(&held);
#endif
    unlock_stream(stream);
    return result;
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
