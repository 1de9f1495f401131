/* SPDX-License-Identifier: MIT */
/* How a line's block grows, kept apart so that tests can reach it. */
#ifndef VINTREL_CAPACITY_H
#define VINTREL_CAPACITY_H

#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

/* The first capacity of a line's block, in bytes. */
#define VINTREL_FIRST_CAPACITY 128

/* `block`, of `capacity` bytes, reallocated to twice that; null, with
   `block` as it was, where realloc fails or twice `capacity` does not
   fit in size_t.  Either way errno is then ENOMEM: no block that large
   can exist, which is the failure realloc would report. */
static inline char *vintrel_doubled_block(char *block, size_t capacity)
{
    if (capacity > SIZE_MAX / 2) {
        errno = ENOMEM;
        return NULL;
    }
    return (char *)realloc(block, capacity * 2);
}

#endif
