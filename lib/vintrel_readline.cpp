#include "vintrel_readline.h"

#include "capacity.h"

#include <ctype.h>
#include <limits.h>
#include <stdlib.h>

/* Set by the build where flockfile, funlockfile and getc_unlocked exist. */
#ifndef VINTREL_HAVE_STREAM_LOCKING
#define VINTREL_HAVE_STREAM_LOCKING 0
#endif

namespace {

#if VINTREL_HAVE_STREAM_LOCKING
/* One lock per call instead of one per byte: the same byte-at-a-time read
   from the stream's own buffer, and the call becomes atomic. */
inline void lock_stream(FILE *stream) { flockfile(stream); }
inline void unlock_stream(FILE *stream) { funlockfile(stream); }
inline int read_byte(FILE *stream) { return getc_unlocked(stream); }
#else
inline void lock_stream(FILE *) {}
inline void unlock_stream(FILE *) {}
inline int read_byte(FILE *stream) { return fgetc(stream); }
#endif

/* Bytes stored as read in every locale, tested first: '$' to '~'. */
inline bool is_plain(int c)
{
    return static_cast<unsigned>(c - '$') <= static_cast<unsigned>('~' - '$');
}

/* POSIX fixes 0x21-0x7E as never space and 0x09-0x0D, 0x20 as always
   space in every locale; only the other bytes need to ask the locale. */
inline bool is_space(int c)
{
    if (c > ' ' && c < 0x7f)
        return false;
    if (c == ' ' || (c >= '\t' && c <= '\r'))
        return true;
    return isspace(c) != 0;
}

/* Wraps from INT_MAX to INT_MIN rather than overflowing. */
inline void count_newline(int *line_counter)
{
    if (line_counter)
        *line_counter = *line_counter == INT_MAX ? INT_MIN : *line_counter + 1;
}

} // namespace

/* Nothing else reaches the stream during a call, and saying so lets the
   compiler keep its buffer pointers in registers across stores to the
   line. */
extern "C" char *vintrel_readline(FILE *__restrict stream, int *line_counter,
                                  size_t *length_out)
{
    size_t capacity = VINTREL_FIRST_CAPACITY;
    char *line = static_cast<char *>(malloc(capacity));
    if (!line)
        return nullptr;

    size_t length = 0;
    size_t limit = capacity - 1; /* the last byte is for the terminator */
    lock_stream(stream);
    for (;;) {
        int c = read_byte(stream);
        if (!is_plain(c)) {
            if (c == '#') {
                do
                    c = read_byte(stream);
                while (c != '\n' && c != EOF);
            }
            if (c == EOF) {
                if (length == 0)
                    goto fail;
                break;
            }
            if (c == '\n') {
                count_newline(line_counter);
                if (length == 0)
                    continue;
                if (line[length - 1] == '\\') {
                    length--;
                    continue;
                }
                break;
            }
            if (is_space(c)) {
                if (length == 0 || line[length - 1] == ' ')
                    continue;
                c = ' ';
            }
        }
        if (length == limit) {
            size_t doubled = vintrel_doubled_capacity(capacity);
            char *grown = doubled ? static_cast<char *>(realloc(line, doubled)) : nullptr;
            if (!grown)
                goto fail;
            line = grown;
            capacity = doubled;
            limit = capacity - 1;
        }
        line[length++] = static_cast<char>(c);
    }
    unlock_stream(stream);

    while (line[length - 1] == ' ') {
        if (--length == 0) {
            free(line);
            return nullptr;
        }
    }
    line[length] = '\0';
    if (length_out)
        *length_out = length;
    return line;

fail:
    unlock_stream(stream);
    free(line);
    return nullptr;
}
