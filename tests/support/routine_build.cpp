// What one build of the routine does, compiled with the build's own
// definitions (VINTREL_BUILD_INFO names it, VINTREL_WAY is its way), and
// read from the headers that the routine's source reads.
#include "prelude.h"

#include "routine_builds.h"

#include "scan.h"
#include "stream.h"

extern "C" const routine_build_info VINTREL_BUILD_INFO = {
    VINTREL_WAY, shows_buffer, VINTREL_SCAN_SSE2, stream_locks, has_lone_thread_path};
