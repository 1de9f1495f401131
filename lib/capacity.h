/* SPDX-License-Identifier: MIT */
/* Buffer growth for vintrel_readline, kept apart so tests can reach it. */
#ifndef VINTREL_CAPACITY_H
#define VINTREL_CAPACITY_H

#include <stddef.h>
#include <stdint.h>

/* The first capacity of a line buffer, in bytes. */
#define VINTREL_FIRST_CAPACITY 128

/* Twice `capacity`, or 0 when that does not fit in size_t. */
static inline size_t vintrel_doubled_capacity(size_t capacity)
{
    if (capacity > SIZE_MAX / 2)
        return 0;
    return capacity * 2;
}

#endif
