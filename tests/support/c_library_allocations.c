#define _GNU_SOURCE
#include "c_library_allocations.h"

#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

struct allocator {
    void *(*malloc)(size_t);
    void *(*calloc)(size_t, size_t);
    void *(*realloc)(void *, size_t);
    void (*free)(void *);
    void *base; /* where the C library is loaded */
};

static struct allocator c_library;
static int failing, failed;

/* Stores what dlsym finds for `name` in the function pointer at `to`, as
   POSIX has it hold an object pointer's bytes; ISO C has no cast for it. */
static void *look_up(void *to, const char *name)
{
    void *found = dlsym(RTLD_NEXT, name);
    if (!found)
        abort();
    memcpy(to, &found, sizeof found);
    return found;
}

/* Found on first use, which may come before main.  dlsym allocates
   nothing here; if it did, the look-up would call itself. */
static const struct allocator *real(void)
{
    static int looking;
    Dl_info info;
    if (c_library.free)
        return &c_library;
    if (looking)
        abort();
    looking = 1;
    if (!dladdr(look_up(&c_library.malloc, "malloc"), &info))
        abort();
    c_library.base = info.dli_fbase;
    look_up(&c_library.calloc, "calloc");
    look_up(&c_library.realloc, "realloc");
    look_up(&c_library.free, "free");
    return &c_library;
}

/* Whether to fail an allocation asked for by the code at `caller`. */
static int refused(void *caller)
{
    Dl_info info;
    if (!failing || !dladdr(caller, &info) || info.dli_fbase != real()->base)
        return 0;
    failed++;
    errno = ENOMEM;
    return 1;
}

void fail_c_library_allocations(int on)
{
    real();
    failing = on;
    if (on)
        failed = 0;
}

int c_library_allocations_failed(void) { return failed; }

void *malloc(size_t size)
{
    return refused(__builtin_return_address(0)) ? NULL : real()->malloc(size);
}

void *calloc(size_t count, size_t size)
{
    return refused(__builtin_return_address(0)) ? NULL : real()->calloc(count, size);
}

void *realloc(void *block, size_t size)
{
    return refused(__builtin_return_address(0)) ? NULL : real()->realloc(block, size);
}

void free(void *block) { real()->free(block); }
