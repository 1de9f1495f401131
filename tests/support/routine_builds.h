/* The routine built again to read in each other way the library can,
   under names of its own, so that one test program can run every way
   over the same streams.  vintrel_readline itself reads the way the
   build chose: in blocks of the bytes a stream holds, where the C
   library shows them. */
#ifndef VINTREL_ROUTINE_BUILDS_H
#define VINTREL_ROUTINE_BUILDS_H

#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* In blocks scanned a size_t at a time, even where SSE2 is there. */
char *vintrel_readline_words(FILE *stream, int *line_counter, size_t *length_out);
/* One byte at a time, with getc_unlocked under the call's lock where
   the build uses it. */
char *vintrel_readline_bytes(FILE *stream, int *line_counter, size_t *length_out);
/* One fgetc per byte. */
char *vintrel_readline_fgetc(FILE *stream, int *line_counter, size_t *length_out);

#ifdef __cplusplus
}
#endif

#endif
