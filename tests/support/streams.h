/* Streams the tests read, written once in C for the tests in C and in
   C++: temporary files, pipes, and reads that fail. */
#ifndef VINTREL_TEST_STREAMS_H
#define VINTREL_TEST_STREAMS_H

#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A temporary file of this process's own, open for reading and writing
   in binary mode and removed when closed; null if it cannot be made.
   Wine's tmpfile can give processes running side by side the same file,
   so on Windows the name is made here and the file created exclusively. */
FILE *temporary_file(void);

/* A temporary file holding `bytes`, positioned at its start, buffered
   through `buffer` (none if `buffer_size` is 0, as setvbuf_with says);
   null if it cannot be made. */
FILE *file_holding(const char *bytes, size_t size, char *buffer, size_t buffer_size);

/* setvbuf with a buffer of `size` bytes at `buffer`, or none for 0.  The
   Windows C runtime takes no buffer of one byte; without one it reads a
   byte at a time, as a buffer of one byte would. */
int setvbuf_with(FILE *stream, char *buffer, size_t size);

/* A stream that cannot seek: the read end of a pipe holding `bytes`, few
   enough for the pipe's buffer, its write end closed.  Null if it cannot
   be made. */
FILE *pipe_holding(const char *bytes, size_t size);

/* Bytes whose reads fail after the first `fail_at` of them, or end at
   their end when that comes first.  `served` counts what was read. */
struct failing_source {
    const char *bytes;
    size_t size;
    size_t fail_at;
    size_t served;
};

/* A stream over `source`, which must outlive it; null if it cannot be
   made.  It tells its position to ftell, but on Windows, where it is a
   named pipe, only when it ends rather than fails (a file then). */
FILE *open_failing_stream(struct failing_source *source);

/* What a failed read of such a stream leaves in errno. */
extern const int failing_stream_errno;

/* Streams that read through functions of the test's own, which the two
   below need, are made where the C library has fopencookie; the tests
   that need them are compiled only there. */
#ifndef _WIN32
#define VINTREL_TEST_COOKIE_STREAMS 1

/* The same, but its read fails once only, at `fail_at` (at the end where
   that is `size`), and the reads after it go on with the rest; null if it
   cannot be made. */
FILE *open_flaky_stream(struct failing_source *source);

/* A stream over `source`'s bytes (it fails nowhere) whose every read
   leaves errno at ENOMEM, as the C library may after an allocation of its
   own that it did without; null if it cannot be made. */
FILE *stream_leaving_enomem(struct failing_source *source);
#endif

/* A copy of `bytes` whose last byte is followed by memory that cannot be
   read, so that reading past it faults; it stays until the next call.
   Null where there is none, or for more than a megabyte. */
const char *guarded_copy(const char *bytes, size_t size);

#ifdef __cplusplus
}
#endif

#endif
