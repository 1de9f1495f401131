/* What reading byte by byte from the stream costs before any work is
   done on the bytes.  The stream is locked once per pass, as a careful
   reader would. */
#define _POSIX_C_SOURCE 200809L
#include "peers.h"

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
