// A stream over bytes in memory whose reads fail after the first
// `fail_at` bytes (or end there, when that is all of them), and which
// tells its position to ftell (on Windows, only one that ends).
#ifndef VINTREL_FAILING_STREAM_H
#define VINTREL_FAILING_STREAM_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

struct FailingSource {
    const std::string *bytes;
    size_t fail_at;
    size_t served;
};

// Null if the stream cannot be made; `source` must outlive it.
FILE *open_failing_stream(FailingSource *source);

// What the failed read leaves in errno.
extern const int failing_stream_errno;

// Gives `fp` the buffer `buffer` (none if it is empty), as setvbuf does.
int set_buffer(FILE *fp, std::vector<char> &buffer);

// The stream a comparison with the model reads, closed with the object:
// the failing stream with a buffer of `buffer_size` bytes (0 for none).
// On Windows it is the bytes before the failure, ending there, which is
// what a read error is to the routine (read_error_test.cpp fails reads
// for real); there a stream's buffer changes nothing the routine does,
// which reads a byte at a time.  With the classic C runtime the stream
// is over memory: a file costs a call to Wine's server, and the model's
// tests make millions.
class ModelInput {
public:
    ModelInput(FailingSource *source, size_t buffer_size);
    ~ModelInput();
    ModelInput(const ModelInput &) = delete;
    ModelInput &operator=(const ModelInput &) = delete;

    FILE *get() const { return stream_; }  // null if it cannot be made
    long position() const;                 // as ftell tells it

private:
    FILE *stream_ = nullptr;
    std::vector<char> buffer_;
    struct InMemory;
    InMemory *in_memory_ = nullptr;
};

#endif
