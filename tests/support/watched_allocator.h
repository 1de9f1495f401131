/* Included first in code whose allocations the allocation watch sees on
   Windows (tests/CMakeLists.txt): malloc, realloc and free there are
   the watch's, declared after the C library's own so that its headers,
   which later code includes again, change nothing. */
#ifndef VINTREL_WATCHED_ALLOCATOR_H
#define VINTREL_WATCHED_ALLOCATOR_H

#include <stdlib.h>
#ifdef __cplusplus
#include <cstdlib>
extern "C" {
#endif

void *vintrel_watched_malloc(size_t size);
void *vintrel_watched_realloc(void *block, size_t size);
void vintrel_watched_free(void *block);

#ifdef __cplusplus
}
namespace std {
using ::vintrel_watched_free;
using ::vintrel_watched_malloc;
using ::vintrel_watched_realloc;
}
#endif

#define malloc vintrel_watched_malloc
#define realloc vintrel_watched_realloc
#define free vintrel_watched_free

#endif
