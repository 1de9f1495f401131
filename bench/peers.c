/* getline and fparseln as a competent C programmer would use them to
   read the format: each returns a freshly allocated line, as
   vintrel_readline does. */
#define _POSIX_C_SOURCE 200809L
#include "peers.h"

#ifdef VINTREL_BENCH_FPARSELN
#include <bsd/libutil.h>
#endif

#include <ctype.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

/* Appends in[0, length) to out[0, n) with each run of whitespace made one
   space, none leading; returns the new length.  `out` may be `in`. */
static inline size_t collapse(char *out, size_t n, const char *in, size_t length)
{
    int after_space = n == 0 || out[n - 1] == ' ';
    for (size_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)in[i];
        if (isspace(c)) {
            if (after_space)
                continue;
            c = ' ';
            after_space = 1;
        } else {
            after_space = 0;
        }
        out[n++] = (char)c;
    }
    return n;
}

/* The next logical line into `*line`, of `*capacity` bytes, grown with
   realloc as needed; its length, or -1 at the end of input (or when
   memory runs out). */
static inline ptrdiff_t getline_into(struct getline_reader *reader, FILE *stream, char **line,
                              size_t *capacity)
{
    size_t n = 0;
    ssize_t got;
    while ((got = getline(&reader->physical, &reader->capacity, stream)) > 0) {
        const char *physical = reader->physical;
        size_t end = (size_t)got;
        int newline = physical[end - 1] == '\n';
        if (newline)
            end--;
        const char *hash = memchr(physical, '#', end);
        if (hash)
            end = (size_t)(hash - physical);
        /* Collapsing never lengthens, so the bytes read bound the room
           needed. */
        if (end > 0 && n + end + 1 > *capacity) {
            size_t wanted = n + end + 1 > 2 * *capacity ? n + end + 1 : 2 * *capacity;
            char *grown = realloc(*line, wanted);
            if (!grown)
                return -1;
            *line = grown;
            *capacity = wanted;
        }
        size_t before = n;
        n = collapse(*line, n, physical, end);
        if (!newline)
            break;
        /* Only a backslash from this physical line continues it. */
        if (n > before && (*line)[n - 1] == '\\')
            n--;
        else if (n > 0)
            break;
    }
    if (n > 0 && (*line)[n - 1] == ' ')
        n--;
    if (n == 0)
        return -1;
    (*line)[n] = '\0';
    return (ptrdiff_t)n;
}

char *getline_next(struct getline_reader *reader, FILE *stream, size_t *length)
{
    char *line = NULL;
    size_t capacity = 0;
    ptrdiff_t n = getline_into(reader, stream, &line, &capacity);
    if (n < 0) {
        free(line);
        return NULL;
    }
    *length = (size_t)n;
    return line;
}

const char *getline_next_reused(struct getline_reader *reader, FILE *stream, size_t *length)
{
    ptrdiff_t n = getline_into(reader, stream, &reader->line, &reader->line_capacity);
    if (n < 0)
        return NULL;
    *length = (size_t)n;
    return reader->line;
}

#ifdef VINTREL_BENCH_FPARSELN
char *fparseln_next(FILE *stream, size_t *length)
{
    /* No escape character: nothing escapes a comment. */
    static const char delimiters[3] = {'\0', '\\', '#'};
    char *line;
    size_t got;
    while ((line = fparseln(stream, &got, NULL, delimiters, 0))) {
        size_t n = collapse(line, 0, line, got);
        if (n > 0 && line[n - 1] == ' ')
            n--;
        if (n > 0) {
            line[n] = '\0';
            *length = n;
            return line;
        }
        free(line);
    }
    return NULL;
}
#endif
