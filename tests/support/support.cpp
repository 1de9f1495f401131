/*
 * Gives streams owners that close them, drains a stream into records a test can compare, and turns
 * bytes into readable text or test names. A stream owner opens its FILE when constructed and
 * closes it when destroyed, so a pointer from get() dies with the owner. read_all leaves its
 * stream open for the caller to close.
 */
#include "support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>

// buffer_ is declared before fp_, so it exists when the stream takes it and outlives the fclose in
// the destructor.
TestStream::TestStream(const std::string &bytes, size_t buffer_size)
    : buffer_(buffer_size),
      fp_(file_holding(bytes.data(), bytes.size(), buffer_.data(), buffer_size))
{
    if (!fp_)
        std::abort();
}

TestStream::~TestStream() { std::fclose(fp_); }

#ifdef _WIN32
WriteOnlyStream::WriteOnlyStream() : fp_(std::fopen("NUL", "wb")) {}
#else
WriteOnlyStream::WriteOnlyStream() : fp_(open_memstream(&written_, &size_)) {}
#endif

WriteOnlyStream::~WriteOnlyStream()
{
    if (fp_)
        std::fclose(fp_);
    // The buffer's address is settled by the close, so the free follows it; null is harmless.
    std::free(written_);
}

FILE *pipe_holding(const std::string &bytes) { return pipe_holding(bytes.data(), bytes.size()); }

ReadAll read_all(FILE *fp, int first_counter)
{
    ReadAll all{{}, first_counter};
    size_t length = 0;
    while (char *line = vintrel_readline(fp, &all.final_counter, &length)) {
        EXPECT_EQ(line[length], '\0');
        all.lines.push_back({std::string(line, length), all.final_counter,
                             std::ftell(fp), std::feof(fp) != 0});
        std::free(line);
    }
    return all;
}

// For "a\nb\n" and n = 2, at goes 0, 2, 4. The bytes must hold n newlines.
long offset_after_newline(const std::string &bytes, int n)
{
    size_t at = 0;
    for (int seen = 0; seen < n; seen++)
        at = bytes.find('\n', at) + 1;
    return static_cast<long>(at);
}

std::string shown(const std::string &bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\n')
            out += "LF ";
        else if (c == '\t')
            out += "TAB ";
        else if (c == ' ')
            out += "SP ";
        else if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X ", c);
            out += hex;
        } else
            out += static_cast<char>(c);
    }
    return out;
}

std::string test_name(const std::string &what)
{
    std::string name;
    for (unsigned char c : what) {
        if (std::isalnum(c))
            name += static_cast<char>(c);
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name;
}
