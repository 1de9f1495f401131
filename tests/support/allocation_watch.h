// Watches the allocations of code linked with
//   -Wl,--wrap=malloc -Wl,--wrap=realloc -Wl,--wrap=free
// (on Windows, compiled with malloc, realloc and free defined as
// vintrel_watched_malloc, ...) and fails a chosen one.  Other code's
// allocations are not seen.
#ifndef VINTREL_ALLOCATION_WATCH_H
#define VINTREL_ALLOCATION_WATCH_H

#include <cstddef>
#include <set>
#include <vector>

struct AllocationWatch {
    bool armed = false;
    int fail_at = 0;            // fail the n-th allocation (from 1); 0 for none
    int allocations = 0;        // malloc and realloc calls seen
    std::vector<size_t> sizes;  // their sizes, in order
    std::set<void *> live;      // blocks handed out and not yet freed
    void *last_block = nullptr;
};

// The watch's state; arm() starts it afresh.
const AllocationWatch &allocation_watch();
void arm_allocation_watch(int fail_at = 0);
void disarm_allocation_watch();

// Runs `hook` at the start of every realloc of the watched code, armed or
// not, before the block is touched; null for none.  Set it while no
// other thread allocates.
void set_realloc_hook(void (*hook)());

// Arms the watch for one scope.
struct WatchedAllocations {
    explicit WatchedAllocations(int fail_at = 0) { arm_allocation_watch(fail_at); }
    ~WatchedAllocations() { disarm_allocation_watch(); }
    WatchedAllocations(const WatchedAllocations &) = delete;
    WatchedAllocations &operator=(const WatchedAllocations &) = delete;
};

#endif
