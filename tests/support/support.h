// Shared helpers for the C++ tests: streams made from bytes, loops that
// read every line of a stream, and bytes shown for failure messages.
#ifndef VINTREL_TEST_SUPPORT_H
#define VINTREL_TEST_SUPPORT_H

#include "streams.h"
#include "vintrel_readline.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

// A temporary file holding `bytes`, positioned at its start.  The stream
// buffers through memory of its own (`buffer_size` bytes, none for 0), so
// that stdio allocates nothing while a test reads it.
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

// A stream open only for writing, which reads as EOF; glibc's, from
// open_memstream, sets neither indicator when read.
class WriteOnlyStream {
public:
    WriteOnlyStream();
    ~WriteOnlyStream();
    WriteOnlyStream(const WriteOnlyStream &) = delete;
    WriteOnlyStream &operator=(const WriteOnlyStream &) = delete;

    FILE *get() const { return fp_; }  // null if it cannot be made

private:
    char *written_ = nullptr;
    size_t size_ = 0;
    FILE *fp_;
};

// pipe_holding for a string.
FILE *pipe_holding(const std::string &bytes);

// Runs `check` on a file holding `bytes`, which can seek, and on a pipe
// holding them, which cannot: what only reads must see the same.
template <class Check>
void on_file_and_pipe(const std::string &bytes, Check check)
{
    TestStream file(bytes);
    check(file.get());
    FILE *pipe = pipe_holding(bytes);
    if (!pipe)
        std::abort();
    check(pipe);
    std::fclose(pipe);
}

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

// Lines with a number each, as the C++ ranges give them.
using Numbered = std::vector<std::pair<std::string, int>>;

// Offset just past the n-th newline of `bytes` (n counted from 1; 0 gives 0).
long offset_after_newline(const std::string &bytes, int n);

// Printable form of bytes for failure messages.
std::string shown(const std::string &bytes);

// A test's name from what it shows: each run of other characters than
// letters and digits becomes one underscore.
std::string test_name(const std::string &what);

#endif
