/* The peers the benchmark measures the routine against, and its floors,
   written in C as their users would write them. */
#ifndef VINTREL_BENCH_PEERS_H
#define VINTREL_BENCH_PEERS_H

#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* getline's buffer, reused from one call to the next on one stream, and
   an output line that getline_next_reused reuses too. */
struct getline_reader {
    char *physical;
    size_t capacity;
    char *line;
    size_t line_capacity;
};

/* The next logical line by getline and a normaliser, malloc'd for the
   caller to free; null at the end of input. */
char *getline_next(struct getline_reader *reader, FILE *stream, size_t *length);

/* The same into the reader's own output buffer, valid until the next
   call; null at the end of input. */
const char *getline_next_reused(struct getline_reader *reader, FILE *stream, size_t *length);

#ifdef VINTREL_BENCH_FPARSELN
/* The next logical line by libbsd's fparseln, which cuts comments and
   joins continued lines, with whitespace collapsed and empty lines
   skipped; fparseln's own malloc'd block, for the caller to free. */
char *fparseln_next(FILE *stream, size_t *length);
#endif

/* The floors of any reader that takes one byte at a time from the
   stream: a scan that only counts newlines, and one that stores every
   byte into `buffer` instead, started again when full. */
size_t bare_scan(FILE *stream);
size_t copy_scan(FILE *stream, char *buffer, size_t size);

/* The floor of a reader of this job: the next physical line that is not
   blank and not a comment (its first byte after spaces and tabs is not a
   newline or "#"), as a fresh malloc'd copy with no normalising, found
   with a newline scan straight in the stream's buffer where the C
   library shows it.  Null at the end of input. */
char *floor_next(FILE *stream, size_t *length);

/* One block that a reader keeps and reuses from line to line, grown when
   a line does not fit; zeroed before the first call, freed after the
   last. */
struct reused_block {
    char *data;
    size_t capacity;
};

/* The floor of a reader that reuses its block: floor_next, each line
   copied into `block` instead of a fresh one, valid until the next call.
   Null at the end of input or when memory runs out. */
const char *floor_next_reused(struct reused_block *block, FILE *stream, size_t *length);

/* The floor of a reader that takes one byte at a time: the next logical
   line, normalised as the library does in the C locale, by one
   getc_unlocked per byte into `block`, valid until the next call.  Null
   at the end of input or when memory runs out. */
const char *getc_loop_next(struct reused_block *block, FILE *stream, size_t *length);

/* The floors of the job itself: the next logical line, normalised as the
   library does (comments, continuations, whitespace as the locale says,
   blank lines skipped, every newline counted in `*counter`) in one scan
   of the stream's buffer 16 bytes at a time where the C library shows
   it.  The first hands the line over in a fresh malloc'd block, as
   vintrel_readline does; the second in `block`, valid until the next
   call, as the reader does.  Null at the end of input or when memory runs
   out. */
char *normalising_floor_next(FILE *stream, int *counter, size_t *length);
const char *normalising_floor_next_reused(struct reused_block *block, FILE *stream, int *counter,
                                          size_t *length);

#ifdef __cplusplus
}
#endif

#endif
