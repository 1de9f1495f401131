// The routine's source compiled as a plain compiler call compiles it, with
// no definitions from the build: it keeps the header's promises.  A call
// locks the stream on every POSIX C library (glibc and musl among them),
// and glibc's stream is read in blocks.
#include "../../lib/vintrel_readline.cpp"

#if defined(__linux__) || defined(_WIN32)
static_assert(stream_locks, "a call must lock the stream");
#endif
#ifdef __GLIBC__
static_assert(shows_buffer, "glibc's stream must be read in blocks");
#endif
