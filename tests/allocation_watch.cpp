/*
 * Routes malloc, realloc and free through wrappers that keep one shared record of the allocations
 * made while it is armed, and can make one of them fail. The linker's symbol wrapping sends calls
 * to the __wrap_ names and leaves the C library's own under __real_. Arming starts a fresh record;
 * disarming keeps it for reading.
 */
#include "allocation_watch.h"

#include <cstdlib>

extern "C" {
void *__real_malloc(size_t);
void *__real_realloc(void *, size_t);
void __real_free(void *);
}

namespace {

AllocationWatch watch;
void (*realloc_hook)() = nullptr;

bool fail_this_one()
{
    // The call is counted before the comparison, so arming with 1 fails the first allocation and
    // lets later ones through.
    return ++watch.allocations == watch.fail_at;
}

void handed_out(void *block)
{
    // Recording may itself allocate; keep that out of the record.
    watch.armed = false;
    watch.live.insert(block);
    watch.armed = true;
    watch.last_block = block;
}

void record_size(size_t size)
{
    watch.armed = false;
    watch.sizes.push_back(size);
    watch.armed = true;
}

} // namespace

const AllocationWatch &allocation_watch() { return watch; }

void arm_allocation_watch(int fail_at)
{
    watch = AllocationWatch();
    watch.fail_at = fail_at;
    watch.armed = true;
}

void disarm_allocation_watch() { watch.armed = false; }

void set_realloc_hook(void (*hook)()) { realloc_hook = hook; }

extern "C" void *__wrap_malloc(size_t size)
{
    if (!watch.armed)
        return __real_malloc(size);
    record_size(size);
    void *block = fail_this_one() ? nullptr : __real_malloc(size);
    if (block)
        handed_out(block);
    return block;
}

extern "C" void *__wrap_realloc(void *old, size_t size)
{
    if (realloc_hook)
        realloc_hook();
    if (!watch.armed)
        return __real_realloc(old, size);
    record_size(size);
    void *block = fail_this_one() ? nullptr : __real_realloc(old, size);
    if (block) {
        watch.armed = false;
        // Only a successful realloc retires the old block; after a failure the caller still owns
        // it.
        watch.live.erase(old);
        watch.armed = true;
        handed_out(block);
    }
    return block;
}

extern "C" void __wrap_free(void *block)
{
    if (watch.armed && block) {
        watch.armed = false;
        watch.live.erase(block);
        watch.armed = true;
    }
    __real_free(block);
}
