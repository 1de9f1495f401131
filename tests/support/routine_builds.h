/* The routine built again to read in each other way the library can,
   under names of its own, so that one test program can run every way
   over the same streams (cmake/VintrelRoutineBuilds.cmake), and what
   each build does, as the headers it was built with decided. */
#ifndef VINTREL_ROUTINE_BUILDS_H
#define VINTREL_ROUTINE_BUILDS_H

#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

struct routine_build_info {
    const char *way;
    int reads_held_bytes;  /* scans blocks of the bytes a stream holds */
    int scans_with_sse2;   /* 16 bytes at a time, else a size_t */
    int locks;             /* a call locks the stream */
    int lone_thread_path;  /* no lock while the process has one thread */
};

struct vintrel_reader;

/* vintrel_readline and the reader as the library reads. */
extern const struct routine_build_info vintrel_build_as_built;
/* Blocks scanned a size_t at a time, even where SSE2 is there. */
extern const struct routine_build_info vintrel_build_words;
char *vintrel_readline_words(FILE *stream, int *line_counter, size_t *length_out);
int vintrel_next_words(struct vintrel_reader *reader);
void vintrel_release_words(struct vintrel_reader *reader);
/* One byte at a time, with getc_unlocked under the call's lock. */
extern const struct routine_build_info vintrel_build_bytes;
char *vintrel_readline_bytes(FILE *stream, int *line_counter, size_t *length_out);
int vintrel_next_bytes(struct vintrel_reader *reader);
void vintrel_release_bytes(struct vintrel_reader *reader);
/* One fgetc per byte. */
extern const struct routine_build_info vintrel_build_fgetc;
char *vintrel_readline_fgetc(FILE *stream, int *line_counter, size_t *length_out);
int vintrel_next_fgetc(struct vintrel_reader *reader);
void vintrel_release_fgetc(struct vintrel_reader *reader);
/* As on a C library with no lock: one fgetc per byte, and no lock. */
extern const struct routine_build_info vintrel_build_unlocked;
char *vintrel_readline_unlocked(FILE *stream, int *line_counter, size_t *length_out);
int vintrel_next_unlocked(struct vintrel_reader *reader);
void vintrel_release_unlocked(struct vintrel_reader *reader);

#ifdef __cplusplus
}
#endif

#endif
