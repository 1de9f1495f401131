#include "support.h"

#include "failing_stream.h"
#include "temporary_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

TestStream::TestStream(const std::string &bytes, size_t buffer_size)
    : buffer_(buffer_size), fp_(temporary_file())
{
    if (!fp_ || set_buffer(fp_, buffer_) != 0 ||
        std::fwrite(bytes.data(), 1, bytes.size(), fp_) != bytes.size() ||
        std::fseek(fp_, 0, SEEK_SET) != 0)
        std::abort();
}

TestStream::~TestStream() { std::fclose(fp_); }

FILE *pipe_holding(const std::string &bytes)
{
    int ends[2];
#ifdef _WIN32
    if (_pipe(ends, 65536, _O_BINARY) != 0)
#else
    if (pipe(ends) != 0)
#endif
        return nullptr;
    bool written = write(ends[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(ends[1]);
    FILE *stream = written ? fdopen(ends[0], "rb") : nullptr;
    if (!stream)
        close(ends[0]);
    return stream;
}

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
