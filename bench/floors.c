/* What reading byte by byte from the stream costs before any work is
   done on the bytes.  The stream is locked once per pass, as a careful
   reader would. */
#define _POSIX_C_SOURCE 200809L
#include "peers.h"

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
            if (at == line)
                continue;
            if (at[-1] != '\\')
                break;
            /* The backslash joins the next line. */
            at--;
            after_blank = at == line || at[-1] == ' ';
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
