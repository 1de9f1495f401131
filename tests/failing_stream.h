// A stream over bytes in memory whose reads fail after the first
// `fail_at` bytes (or end there, when that is all of them), and which
// tells its position to ftell.
#ifndef VINTREL_FAILING_STREAM_H
#define VINTREL_FAILING_STREAM_H

#include <cstddef>
#include <cstdio>
#include <string>

struct FailingSource {
    const std::string *bytes;
    size_t fail_at;
    size_t served;
};

// Null if the stream cannot be made; `source` must outlive it.
FILE *open_failing_stream(FailingSource *source);

#endif
