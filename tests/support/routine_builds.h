/* The routine built again to read in each other way the library can,
   under names of its own, so that one test program can run every way
   over the same streams, and what each build does, as the headers it
   was built with decided.  The ways are listed once, in
   cmake/VintrelRoutineBuilds.cmake, from which the build writes each
   way's declarations (routine_ways.h) and the table of them
   (routine_ways.c), which vintrel_link_other_ways links in. */
#ifndef VINTREL_ROUTINE_BUILDS_H
#define VINTREL_ROUTINE_BUILDS_H

#include <stddef.h>
#include <stdio.h>

#include "routine_ways.h"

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

/* A way, its entry points and what its build does. */
struct routine_way {
    const char *name;
    char *(*readline)(FILE *stream, int *line_counter, size_t *length_out);
    int (*next)(struct vintrel_reader *reader);
    void (*release)(struct vintrel_reader *reader);
    const struct routine_build_info *info;
};

/* Every way, as_built first. */
extern const struct routine_way routine_ways[];
extern const size_t routine_way_count;

#ifdef __cplusplus
}
#endif

#endif
