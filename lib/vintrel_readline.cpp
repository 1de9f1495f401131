#include "vintrel_readline.h"

#include "capacity.h"

#include <stdlib.h>

/* Set by the build where flockfile, funlockfile and getc_unlocked exist,
   and where the C library tells whether the process has a single thread. */
#ifndef VINTREL_HAVE_STREAM_LOCKING
#define VINTREL_HAVE_STREAM_LOCKING 0
#endif
#ifndef VINTREL_HAVE_SINGLE_THREADED
#define VINTREL_HAVE_SINGLE_THREADED 0
#endif

#if VINTREL_HAVE_STREAM_LOCKING && VINTREL_HAVE_SINGLE_THREADED
#include <sys/single_threaded.h>
#endif

/* Declared here, not taken from ctype.h: the C++ form of some C
   libraries' ctype.h expands isspace inline from the locale table, which
   would bypass the isspace the program is linked with. */
extern "C" int isspace(int c) noexcept;

namespace {

#if VINTREL_HAVE_STREAM_LOCKING
/* One lock per call instead of one per byte: the same byte-at-a-time read
   from the stream's own buffer, and the call becomes atomic.  With a
   single thread there is no one to lock out, and only the calling thread
   could start another. */
inline bool lock_stream(FILE *stream)
{
#if VINTREL_HAVE_SINGLE_THREADED
    if (__libc_single_threaded)
        return false;
#endif
    flockfile(stream);
    return true;
}
inline void unlock_stream(FILE *stream, bool locked)
{
    if (locked)
        funlockfile(stream);
}
inline int read_byte(FILE *stream) { return getc_unlocked(stream); }
#else
inline bool lock_stream(FILE *) { return false; }
inline void unlock_stream(FILE *, bool) {}
inline int read_byte(FILE *stream) { return fgetc(stream); }
#endif

/* Bytes stored as read in every locale, tested first: '$' to '~'. */
inline bool is_plain(int c)
{
    return static_cast<unsigned>(c - '$') <= static_cast<unsigned>('~' - '$');
}

/* Whitespace other than the newline, which has rules of its own.  POSIX
   fixes 0x09-0x0D and 0x20 as space and 0x21-0x7E as not in every
   locale; only the other bytes need to ask the locale. */
inline bool is_space_in_line(int c)
{
    if (c == ' ')
        return true;
    if (c >= '\t' && c <= '\r')
        return c != '\n';
    if (c == EOF || (c > ' ' && c < 0x7f))
        return false;
    return isspace(c) != 0;
}

/* Unsigned arithmetic wraps from INT_MAX to INT_MIN as a two's complement
   counter would, where a signed increment would overflow. */
inline void count_newline(int *line_counter)
{
    if (line_counter)
        *line_counter = static_cast<int>(static_cast<unsigned>(*line_counter) + 1U);
}

} // namespace

/* The terminator is stored once, when the line is handed over: nothing
   else sees the buffer before that. */
extern "C" char *vintrel_readline(FILE *stream, int *line_counter,
                                  size_t *length_out)
{
    size_t capacity = VINTREL_FIRST_CAPACITY;
    char *line = static_cast<char *>(malloc(capacity));
    if (!line)
        return nullptr;

    size_t length = 0;
    /* The last byte is for the terminator.  Kept beside capacity so that
       the test on every stored byte is a single compare. */
    size_t limit = capacity - 1;
    bool locked = lock_stream(stream);
    for (;;) {
        int c = read_byte(stream);
        /* Most bytes are plain, and of the rest most are spaces. */
        if (!is_plain(c)) {
            if (is_space_in_line(c)) {
                if (length == 0 || line[length - 1] == ' ')
                    continue;
                c = ' ';
            } else {
                /* The newline or end of input after a comment counts. */
                if (c == '#') {
                    do
                        c = read_byte(stream);
                    while (c != '\n' && c != EOF);
                }
                if (c == '\n') {
                    count_newline(line_counter);
                    if (length == 0)
                        continue;
                    /* A backslash as the last byte joins the next line. */
                    if (line[length - 1] == '\\') {
                        length--;
                        continue;
                    }
                    break;
                }
                if (c == EOF) {
                    if (length == 0)
                        goto fail;
                    break;
                }
                /* Any other byte is stored as read. */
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
    unlock_stream(stream, locked);

    /* Whitespace is stored as single spaces, so at most one trails. */
    if (line[length - 1] == ' ' && --length == 0) {
        free(line);
        return nullptr;
    }
    line[length] = '\0';
    if (length_out)
        *length_out = length;
    return line;

fail:
    unlock_stream(stream, locked);
    free(line);
    return nullptr;
}
