/* The peers the benchmark measures the routine against, and its floors,
   written in C as their users would write them. */
#ifndef VINTREL_BENCH_PEERS_H
#define VINTREL_BENCH_PEERS_H

#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* getline's buffer, reused from one call to the next on one stream. */
struct getline_reader {
    char *physical;
    size_t capacity;
};

/* The next logical line by getline and a normaliser, malloc'd for the
   caller to free; null at the end of input. */
char *getline_next(struct getline_reader *reader, FILE *stream, size_t *length);

/* The next logical line by libbsd's fparseln, which cuts comments and
   joins continued lines, with whitespace collapsed and empty lines
   skipped; fparseln's own malloc'd block, for the caller to free. */
char *fparseln_next(FILE *stream, size_t *length);

/* The floors of any reader that takes one byte at a time from the
   stream: a scan that only counts newlines, and one that stores every
   byte into `buffer` instead, started again when full. */
size_t bare_scan(FILE *stream);
size_t copy_scan(FILE *stream, char *buffer, size_t size);

#ifdef __cplusplus
}
#endif

#endif
