// The watch itself calls the C library's allocator, whatever names the
// code it watches is compiled with (watched_allocator.h).
#undef malloc
#undef realloc
#undef free

#include "allocation_watch.h"

#include <cerrno>
#include <cstdlib>

namespace {

AllocationWatch watch;
void (*realloc_hook)() = nullptr;

// A failure sets errno as malloc and realloc do.
bool fail_this_one()
{
    if (++watch.allocations != watch.fail_at)
        return false;
    errno = ENOMEM;
    return true;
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

namespace {

using Malloc = void *(*)(size_t);
using Realloc = void *(*)(void *, size_t);
using Free = void (*)(void *);

void *watched_malloc(size_t size, Malloc real)
{
    if (!watch.armed)
        return real(size);
    record_size(size);
    void *block = fail_this_one() ? nullptr : real(size);
    if (block)
        handed_out(block);
    return block;
}

void *watched_realloc(void *old, size_t size, Realloc real)
{
    if (realloc_hook)
        realloc_hook();
    if (!watch.armed)
        return real(old, size);
    record_size(size);
    void *block = fail_this_one() ? nullptr : real(old, size);
    if (block) {
        watch.armed = false;
        watch.live.erase(old);
        watch.armed = true;
        handed_out(block);
    }
    return block;
}

void watched_free(void *block, Free real)
{
    if (watch.armed && block) {
        watch.armed = false;
        watch.live.erase(block);
        watch.armed = true;
    }
    real(block);
}

} // namespace

#ifdef _WIN32
// The names the watched code calls the allocator by.
extern "C" void *vintrel_watched_malloc(size_t size) { return watched_malloc(size, malloc); }
extern "C" void *vintrel_watched_realloc(void *old, size_t size)
{
    return watched_realloc(old, size, realloc);
}
extern "C" void vintrel_watched_free(void *block) { watched_free(block, free); }
#else
// The linker sends the watched code's calls here, and these names to the
// C library's allocator.
extern "C" {
void *__real_malloc(size_t);
void *__real_realloc(void *, size_t);
void __real_free(void *);
}

extern "C" void *__wrap_malloc(size_t size) { return watched_malloc(size, __real_malloc); }
extern "C" void *__wrap_realloc(void *old, size_t size)
{
    return watched_realloc(old, size, __real_realloc);
}
extern "C" void __wrap_free(void *block) { watched_free(block, __real_free); }
#endif
