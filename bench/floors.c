/* The floors: what reading byte by byte from the stream costs before any
   work is done on the bytes (the stream locked once per pass, as a
   careful reader would), what finding and copying the kept physical lines
   costs, and what the whole job costs done straight in the stream's
   buffer or one getc_unlocked a byte. */
#define _POSIX_C_SOURCE 200809L
#include "peers.h"

#include <ctype.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#if defined(__has_include)
#if __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>
#define FLOOR_KNOWS_THE_LONE_THREAD 1
#endif
#endif

/* Takes the stream's lock for a call, as the library does: only where
   another thread could share the stream.  Says whether it took it. */
static int lock_for_call(FILE *stream)
{
#ifdef FLOOR_KNOWS_THE_LONE_THREAD
    if (__libc_single_threaded)
        return 0;
#endif
    flockfile(stream);
    return 1;
}

size_t bare_scan(FILE *stream)
{
    size_t newlines = 0;
    flockfile(stream);
    for (int c; (c = getc_unlocked(stream)) != EOF;)
        newlines += c == '\n';
    funlockfile(stream);
    return newlines;
}

/* The buffer is started again when full, so it stays in cache whatever
   the lines' length, and the one test per byte is the room test that any
   storing reader makes. */
size_t copy_scan(FILE *stream, char *buffer, size_t size)
{
    char *end = buffer, *limit = buffer + size;
    flockfile(stream);
    for (int c; (c = getc_unlocked(stream)) != EOF;) {
        *end++ = (char)c;
        if (end == limit)
            end = buffer;
    }
    funlockfile(stream);
    return (size_t)(end - buffer);
}

/* The bytes the stream holds, as glibc's own getc_unlocked reads them. */
#if defined(__GLIBC__) && defined(__getc_unlocked_body)
#define FLOOR_SEES_THE_BUFFER 1
#endif
#ifdef __SSE2__
#include <emmintrin.h>
#endif

/* The first newline in [at, end), or end. */
static const char *newline_in(const char *at, const char *end)
{
#ifdef __SSE2__
    const __m128i newlines = _mm_set1_epi8('\n');
    for (; end - at >= 16; at += 16) {
        __m128i block = _mm_loadu_si128((const __m128i *)(const void *)at);
        unsigned found = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(block, newlines));
        if (found)
            return at + __builtin_ctz(found);
    }
#endif
    const char *found = memchr(at, '\n', (size_t)(end - at));
    return found ? found : end;
}

/* Whether a physical line is kept: not blank, not a comment. */
static int kept(const char *line, size_t length)
{
    size_t i = 0;
    while (i < length && (line[i] == ' ' || line[i] == '\t'))
        i++;
    return i < length && line[i] != '#';
}

/* A fresh copy of [bytes, bytes + length), with one 16-byte store for a
   short line where 16 bytes can be read there. */
static char *copy_of(const char *bytes, size_t length, int may_read_16)
{
    char *line = malloc(length < 16 ? 16 : length + 1);
    if (!line)
        return NULL;
#ifdef __SSE2__
    if (length < 16 && may_read_16)
        _mm_storeu_si128((__m128i *)(void *)line,
                         _mm_loadu_si128((const __m128i *)(const void *)bytes));
    else
#endif
        memcpy(line, bytes, length);
    line[length] = '\0';
    return line;
}

/* Appends [bytes, bytes + count) to the line being gathered in `*line`,
   of `*length` bytes in a block of `*capacity`, doubled as needed; false
   when memory runs out. */
static int gather(char **line, size_t *length, size_t *capacity, const char *bytes, size_t count)
{
    if (*length + count + 1 > *capacity) {
        size_t wanted = *capacity ? *capacity : 128;
        while (*length + count + 1 > wanted)
            wanted *= 2;
        char *grown = realloc(*line, wanted);
        if (!grown)
            return 0;
        *line = grown;
        *capacity = wanted;
    }
    memcpy(*line + *length, bytes, count);
    *length += count;
    return 1;
}

/* The next physical line, or null at the end of input: what the stream
   holds is scanned for the newline and copied a block at a time where
   the buffer can be seen, read a byte at a time elsewhere. */
static char *next_physical(FILE *stream, size_t *length)
{
    char *line = NULL;
    size_t n = 0, capacity = 0;
    for (;;) {
#ifdef FLOOR_SEES_THE_BUFFER
        const char *at = stream->_IO_read_ptr, *end = stream->_IO_read_end;
        if (at < end) {
            const char *newline = newline_in(at, end);
            if (newline < end && !line) {
                /* The whole line is in the buffer: one copy. */
                stream->_IO_read_ptr = (char *)newline + 1;
                *length = (size_t)(newline - at);
                return copy_of(at, *length, end - at >= 16);
            }
            stream->_IO_read_ptr = (char *)(newline < end ? newline + 1 : end);
            if (!gather(&line, &n, &capacity, at, (size_t)(newline - at)))
                break;
            if (newline < end)
                break;
        }
#endif
        int c = getc_unlocked(stream);
        if (c == '\n' && !line)
            line = malloc(16);
        if (c == '\n' || (c == EOF && line))
            break;
        if (c == EOF)
            return NULL;
        char byte = (char)c;
        if (!gather(&line, &n, &capacity, &byte, 1))
            break;
    }
    if (line)
        line[n] = '\0';
    *length = n;
    return line;
}

/* The lock is taken where another thread could share the stream, as a
   careful reader does. */
char *floor_next(FILE *stream, size_t *length)
{
    int lock = lock_for_call(stream);
    char *line;
    while ((line = next_physical(stream, length)) && !kept(line, *length))
        free(line);
    if (lock)
        funlockfile(stream);
    return line;
}

/* Makes room for `wanted` bytes in the block, doubling it as gather does;
   false when memory runs out. */
static int room_for(struct reused_block *block, size_t wanted)
{
    if (wanted <= block->capacity)
        return 1;
    size_t capacity = block->capacity ? block->capacity : 128;
    while (capacity < wanted)
        capacity *= 2;
    char *grown = realloc(block->data, capacity);
    if (!grown)
        return 0;
    block->data = grown;
    block->capacity = capacity;
    return 1;
}

/* next_physical into the reused block: a line the buffer holds whole is
   copied at once, a short one with one 16-byte store. */
static const char *next_physical_reused(struct reused_block *block, FILE *stream,
                                        size_t *length)
{
    size_t n = 0;
    int started = 0;
    for (;;) {
#ifdef FLOOR_SEES_THE_BUFFER
        const char *at = stream->_IO_read_ptr, *end = stream->_IO_read_end;
        if (at < end) {
            const char *newline = newline_in(at, end);
            size_t count = (size_t)(newline - at);
            if (newline < end && !started) {
                stream->_IO_read_ptr = (char *)newline + 1;
                if (!room_for(block, count < 16 ? 16 : count + 1))
                    return NULL;
#ifdef __SSE2__
                if (count < 16 && end - at >= 16)
                    _mm_storeu_si128((__m128i *)(void *)block->data,
                                     _mm_loadu_si128((const __m128i *)(const void *)at));
                else
#endif
                    memcpy(block->data, at, count);
                block->data[count] = '\0';
                *length = count;
                return block->data;
            }
            stream->_IO_read_ptr = (char *)(newline < end ? newline + 1 : end);
            if (!gather(&block->data, &n, &block->capacity, at, count))
                return NULL;
            started = 1;
            if (newline < end)
                break;
        }
#endif
        int c = getc_unlocked(stream);
        if (c == EOF && !started)
            return NULL;
        started = 1;
        if (c == '\n' || c == EOF)
            break;
        char byte = (char)c;
        if (!gather(&block->data, &n, &block->capacity, &byte, 1))
            return NULL;
    }
    /* An empty line may be the first the block sees. */
    if (!room_for(block, n + 1))
        return NULL;
    block->data[n] = '\0';
    *length = n;
    return block->data;
}

/* floor_next with the reused block; the lock as there. */
const char *floor_next_reused(struct reused_block *block, FILE *stream, size_t *length)
{
    int lock = lock_for_call(stream);
    const char *line;
    while ((line = next_physical_reused(block, stream, length)) && !kept(line, *length))
        continue;
    if (lock)
        funlockfile(stream);
    return line;
}

/* Doubles the block of the line [*line, *at), which is full; false when
   memory runs out.  *stop is where the line's room ends, the last byte
   kept for the terminator. */
static int grow(struct reused_block *block, char **line, char **at, char **stop)
{
    size_t n = *line ? (size_t)(*at - *line) : 0;
    if (!room_for(block, block->capacity ? 2 * block->capacity : 128))
        return 0;
    *line = block->data;
    *at = *line + n;
    *stop = *line + block->capacity - 1;
    return 1;
}

/* What a byte, or EOF, is to the loop below, from a table indexed by what
   getc_unlocked returns plus one: one look-up tells a byte of a word from
   whitespace and from the three that end or change a line. */
enum byte_class { WORD, BLANK, SPECIAL };
static const unsigned char class_of[1 + 256] = {
    [1 + EOF] = SPECIAL, [1 + '\n'] = SPECIAL, [1 + '#'] = SPECIAL,
    [1 + ' '] = BLANK,   [1 + '\t'] = BLANK,   [1 + '\v'] = BLANK,
    [1 + '\f'] = BLANK,  [1 + '\r'] = BLANK,
};

/* The lock is held for the whole logical line, as the library holds it
   for a call, so that threads sharing the stream each get whole lines;
   it is skipped where the process has one thread, as there.  The line is
   kept in locals, which the stores into it cannot change.  A byte of a
   word and whitespace take one path, with no branch on which came: the
   byte, or a space for whitespace, is stored, and kept unless it is
   whitespace after whitespace (or at the start).  A branch there would
   be mispredicted at most ends of words. */
const char *getc_loop_next(struct reused_block *block, FILE *stream, size_t *length)
{
    int lock = lock_for_call(stream);
    char *line = block->data, *at = line;
    char *stop = line ? line + block->capacity - 1 : NULL;
    /* Where the physical line's bytes begin in the line: only a
       backslash collected after it continues the line. */
    size_t physical = 0;
    int c, failed = 0, after_blank = 1;
    for (;;) {
        c = getc_unlocked(stream);
        int kind = class_of[c + 1];
        if (kind == SPECIAL) {
            if (c == '#')
                while ((c = getc_unlocked(stream)) != '\n' && c != EOF)
                    continue;
            if (c == EOF)
                break;
            if (at != line && (size_t)(at - line) > physical && at[-1] == '\\') {
                /* The backslash joins the next line. */
                at--;
                physical = (size_t)(at - line);
                after_blank = at == line || at[-1] == ' ';
                continue;
            }
            if (at != line)
                break;
            continue;
        }
        int blank = kind == BLANK;
        if (at == stop && !grow(block, &line, &at, &stop)) {
            failed = 1;
            break;
        }
        *at = blank ? ' ' : (char)c;
        at += !(blank & after_blank);
        after_blank = blank;
    }
    if (lock)
        funlockfile(stream);
    if (at != line && at[-1] == ' ')
        at--;
    if (failed || at == line)
        return NULL;
    *at = '\0';
    *length = (size_t)(at - line);
    return line;
}

/* The normalising floors: the whole job of the routine in one loop over
   the stream's buffer.  What a byte is to them, as to the library in any
   locale: the fixed whitespace, the newline and the comment start; the
   printable ASCII bytes words; the locale asked about the rest when one
   is read. */
enum normalising_kind { N_WORD, N_BLANK, N_NEWLINE, N_COMMENT, N_ASK };
#define A N_ASK
#define W N_WORD
#define B N_BLANK
static const unsigned char normalising_kind_of[256] = {
    A, A, A, A, A, A, A, A, A, B, N_NEWLINE, B, B, B, A, A,
    A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
    B, W, W, N_COMMENT, W, W, W, W, W, W, W, W, W, W, W, W,
    W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W,
    W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W,
    W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W,
    W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W,
    W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, A,
    A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
    A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
    A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
    A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
    A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
    A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
    A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
    A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
};
#undef A
#undef W
#undef B

#ifdef __SSE2__
/* The bits of the bytes of `bytes` that are `c`. */
static inline unsigned where(__m128i bytes, char c)
{
    return (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)));
}
#endif

/* One byte more from the stream when [*at, *end), the bytes it holds, is
   used up; *at and *end are then what it holds after.  Where the buffer
   cannot be seen they stay equal, and every byte comes here. */
static int refill(FILE *stream, const char **at, const char **end)
{
#ifdef FLOOR_SEES_THE_BUFFER
    stream->_IO_read_ptr = (char *)*at;
    int c = getc_unlocked(stream);
    *at = stream->_IO_read_ptr;
    *end = stream->_IO_read_end;
    return c;
#else
    (void)at;
    (void)end;
    return getc_unlocked(stream);
#endif
}

/* The next logical line, normalised into `*block` of `*capacity` bytes
   (128 at least), doubled as needed: its length, or -1 at the end of
   input, -2 when memory runs out.  Every newline read is counted in
   `*counter`.

   Sixteen bytes at a time, the block is stored where the line ends and
   kept up to the first byte that is not a word byte or a single space;
   that byte is taken alone, and the scan goes on after it.  A newline
   continues the line only after a backslash collected on its own
   physical line: `physical` is where that line's bytes begin. */
static inline ptrdiff_t normalise(FILE *stream, char **block, size_t *capacity, int *counter)
{
    char *line = *block, *out = line, *physical = line, *limit = line + *capacity - 1;
#ifdef FLOOR_SEES_THE_BUFFER
    const char *at = stream->_IO_read_ptr, *end = stream->_IO_read_end;
#else
    const char *at = "", *end = at;
#endif
    unsigned newlines = 0;
    ptrdiff_t result = -1;
    for (;;) {
        /* Room for a whole block and the terminator. */
        if (limit - out < 16) {
            size_t n = (size_t)(out - line), from = (size_t)(physical - line);
            size_t wanted = 2 * *capacity;
            char *grown = realloc(line, wanted);
            if (!grown) {
                result = -2;
                break;
            }
            line = grown;
            *block = grown;
            *capacity = wanted;
            out = line + n;
            physical = line + from;
            limit = line + wanted - 1;
        }
        int c;
        unsigned kind;
#if defined(FLOOR_SEES_THE_BUFFER) && defined(__SSE2__)
        if (end - at >= 16) {
            __m128i bytes = _mm_loadu_si128((const __m128i *)(const void *)at);
            _mm_storeu_si128((__m128i *)(void *)out, bytes);
            unsigned newlines_at = where(bytes, '\n'), hashes = where(bytes, '#');
            unsigned spaces = where(bytes, ' ');
            /* Below '!' as signed bytes: the controls, the space and
               every byte from 0x80 on. */
            unsigned odd = hashes | where(bytes, 0x7f) |
                           (unsigned)_mm_movemask_epi8(_mm_cmplt_epi8(bytes, _mm_set1_epi8('!')));
            /* A space is kept as it stands unless a space or the line's
               start comes before it. */
            unsigned after_space = out == line || out[-1] == ' ';
            unsigned stop = (odd & ~spaces) | (spaces & (spaces << 1 | after_space));
            if (!stop) {
                at += 16;
                out += 16;
                continue;
            }
            unsigned kept = (unsigned)__builtin_ctz(stop);
            at += kept;
            out += kept;
            c = (unsigned char)*at++;
            /* The masks tell a newline, and a comment that ends in the
               block; other bytes are looked up. */
            newlines_at >>= kept;
            if (newlines_at & 1) {
                kind = N_NEWLINE;
            } else if (hashes >> kept & 1 && newlines_at) {
                at += __builtin_ctz(newlines_at);
                kind = N_NEWLINE;
            } else {
                kind = normalising_kind_of[c];
            }
        } else
#endif
        {
            if (at < end)
                c = (unsigned char)*at++;
            else if ((c = refill(stream, &at, &end)) == EOF)
                break;
            kind = normalising_kind_of[c];
        }
        if (kind == N_ASK)
            kind = isspace(c) ? N_BLANK : N_WORD;
        if (kind == N_WORD) {
            *out++ = (char)c;
            continue;
        }
        if (kind == N_BLANK) {
            if (out != line && out[-1] != ' ')
                *out++ = ' ';
            while (at < end && normalising_kind_of[(unsigned char)*at] == N_BLANK)
                at++;
            continue;
        }
        if (kind == N_COMMENT) {
            for (;;) {
                const char *newline = at < end ? newline_in(at, end) : end;
                if (newline < end) {
                    at = newline + 1;
                    c = '\n';
                    break;
                }
                at = end;
                if ((c = refill(stream, &at, &end)) == '\n' || c == EOF)
                    break;
            }
            if (c == EOF)
                break;
        }
        newlines++;
        if (out != physical && out[-1] == '\\')
            physical = --out;
        else if (out != line)
            break;
    }
#ifdef FLOOR_SEES_THE_BUFFER
    stream->_IO_read_ptr = (char *)at;
#endif
    /* Wrapping as the library's counter does. */
    *counter = (int)((unsigned)*counter + newlines);
    if (result == -2 || out == line)
        return result;
    if (out[-1] == ' ')
        out--;
    *out = '\0';
    return out - line;
}

/* The first block as the library's: 128 bytes, allocated before the
   line is read; the lock as for the other floors. */
char *normalising_floor_next(FILE *stream, int *counter, size_t *length)
{
    size_t capacity = 128;
    char *line = malloc(capacity);
    if (!line)
        return NULL;
    int lock = lock_for_call(stream);
    ptrdiff_t n = normalise(stream, &line, &capacity, counter);
    if (lock)
        funlockfile(stream);
    if (n < 0) {
        free(line);
        return NULL;
    }
    *length = (size_t)n;
    return line;
}

const char *normalising_floor_next_reused(struct reused_block *block, FILE *stream, int *counter,
                                          size_t *length)
{
    if (block->capacity < 128 && !room_for(block, 128))
        return NULL;
    int lock = lock_for_call(stream);
    ptrdiff_t n = normalise(stream, &block->data, &block->capacity, counter);
    if (lock)
        funlockfile(stream);
    if (n < 0)
        return NULL;
    *length = (size_t)n;
    return block->data;
}
