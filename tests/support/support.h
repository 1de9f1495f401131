// Shared helpers for the tests: streams made from bytes, and a loop that
// reads every line of a stream.
#ifndef VINTREL_TEST_SUPPORT_H
#define VINTREL_TEST_SUPPORT_H

#include "vintrel_readline.h"

#include <cstdio>
#include <string>
#include <vector>

// A temporary file holding `bytes`, positioned at its start.  The stream
// buffers through memory of its own (`buffer_size` bytes), so that stdio
// allocates nothing while a test reads it.
class TestStream {
public:
    explicit TestStream(const std::string &bytes, size_t buffer_size = 4096);
    ~TestStream();
    TestStream(const TestStream &) = delete;
    TestStream &operator=(const TestStream &) = delete;

    FILE *get() const { return fp_; }

private:
    std::vector<char> buffer_;
    FILE *fp_;
};

// A stream that cannot seek: the read end of a pipe holding `bytes`, few
// enough for the pipe's buffer.  Null if it cannot be made.
FILE *pipe_holding(const std::string &bytes);

struct ReadLine {
    std::string text;  // the line's bytes, of the reported length
    int counter;       // the counter after the call
    long position;     // ftell after the call
    bool at_eof;       // feof after the call
};

struct ReadAll {
    std::vector<ReadLine> lines;
    int final_counter;  // after the null result
};

// Calls vintrel_readline until it returns null, checking on the way that
// each line is NUL-terminated at its reported length.
ReadAll read_all(FILE *fp, int first_counter = 0);

// Offset just past the n-th newline of `bytes` (n counted from 1; 0 gives 0).
long offset_after_newline(const std::string &bytes, int n);

// Printable form of bytes for failure messages.
std::string shown(const std::string &bytes);

#endif
