// Stress run: one huge logical line and many short ones, checked byte
// for byte against what the generator meant, with the peak resident
// memory reported and its growth from the start of main bounded by twice
// the longest line plus a little.  What the process held before main is
// not the reading's: under valgrind it is most of the peak, and moves
// with the environment's size and with which of the tool's pages the
// kernel maps at once.
//
//     vintrel_stress [LINE_MEGABYTES [SHORT_LINES]]   (default 256 10000000)
#include <vintrel_readline.h>

#include "streams.h"

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

// Bounds are in units of 1,048,576 bytes but the reports divide by 1e6, so the 64 MB limit prints
// as 67.1.
const size_t megabyte = 1 << 20;

#ifdef _WIN32
// The peak is the process's high-water mark: it never falls when memory is freed, so each check
// also sees what ran before it.
size_t peak_resident_bytes()
{
    PROCESS_MEMORY_COUNTERS counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return 0;
    return counters.PeakWorkingSetSize;
}
#else
size_t peak_resident_bytes()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes.
    return static_cast<size_t>(usage.ru_maxrss) * 1024;
}
#endif

// The peak before the checks: the C runtime's, and a tool's such as
// valgrind's.
size_t peak_at_start;

// How far the peak rose above that.
size_t peak_growth()
{
    size_t peak = peak_resident_bytes();
    return peak > peak_at_start ? peak - peak_at_start : 0;
}

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "stress: %s\n", what);
    std::exit(1);
}

// Words of the long line, the same sequence each time it is started.
class Words {
public:
    // The reference is to word_, which the following call overwrites.
    const std::string &next()
    {
        word_.assign(1 + random_() % 12, static_cast<char>('a' + random_() % 26));
        return word_;
    }
    // Each of these, line continuations included, must come out as one space between words. The
    // choice draws on the same generator as next().
    const char *separator()
    {
        static const char *const separators[] = {" ", "\t", "   ", " \\\n", "\\\n  ", "\r\f "};
        return separators[random_() % 6];
    }

private:
    // The fixed seed lets a second object replay the first one's words, provided both make the
    // same calls in the same order.
    std::mt19937 random_{12345};
    std::string word_;
};

void check_long_line(size_t bytes)
{
    FILE *file = temporary_file();
    if (!file)
        fail("no temporary file");
    Words writer;
    size_t expected_length = 0, words = 0;
    std::string chunk;
    for (size_t written = 0; written < bytes;) {
        const std::string &word = writer.next();
        chunk += word;
        chunk += writer.separator();
        expected_length += word.size() + (words++ ? 1 : 0);
        if (chunk.size() >= megabyte || written + chunk.size() >= bytes) {
            std::fwrite(chunk.data(), 1, chunk.size(), file);
            written += chunk.size();
            chunk.clear();
        }
    }
    std::fputs("\n", file);
    std::rewind(file);

    size_t length = 0;
    char *line = vintrel_readline(file, nullptr, &length);
    if (!line || length != expected_length)
        fail("long line: wrong length");
    Words reader;
    size_t at = 0;
    for (size_t i = 0; i < words; i++) {
        const std::string &word = reader.next();
        reader.separator();
        if (i && line[at++] != ' ')
            fail("long line: missing space");
        if (std::memcmp(line + at, word.data(), word.size()) != 0)
            fail("long line: wrong word");
        at += word.size();
    }
    if (line[length] != '\0' || vintrel_readline(file, nullptr, nullptr))
        fail("long line: wrong end");
    std::free(line);
    std::fclose(file);

    size_t growth = peak_growth();
    std::printf("long line: %zu input bytes, %zu line bytes, peak resident %.1f MB, %.1f MB above "
                "the start\n", bytes, expected_length, peak_resident_bytes() / 1e6, growth / 1e6);
    if (growth > 2 * expected_length + 64 * megabyte)
        fail("long line: peak memory grew by more than twice the line plus 64 MB");
}

// All four forms mean the same logical line, with 1, 1, 3 and 2 newlines, so the counter should
// read 1, 2, 5, 7 after the first four.
std::string short_line(size_t i, std::string *expected)
{
    *expected = "k" + std::to_string(i) + " = v";
    switch (i % 4) {
    case 0:
        return "k" + std::to_string(i) + " = v\n";
    case 1:
        return "  k" + std::to_string(i) + "\t=  v # c\n";
    case 2:
        return "# comment\nk" + std::to_string(i) + " = \\\nv\n";
    default:
        return "\n k" + std::to_string(i) + " = v \n";
    }
}

void check_short_lines(size_t count)
{
    FILE *file = temporary_file();
    if (!file)
        fail("no temporary file");
    std::string expected;
    size_t newlines = 0;
    for (size_t i = 0; i < count; i++) {
        std::string text = short_line(i, &expected);
        std::fwrite(text.data(), 1, text.size(), file);
    }
    std::rewind(file);

    int counter = 0;
    size_t length = 0, i = 0;
    while (char *line = vintrel_readline(file, &counter, &length)) {
        std::string text = short_line(i, &expected);
        for (char c : text)
            newlines += c == '\n';
        if (std::string(line, length) != expected || counter != static_cast<int>(newlines))
            fail("short lines: wrong line or counter");
        std::free(line);
        i++;
    }
    if (i != count)
        fail("short lines: wrong number of lines");
    std::fclose(file);
    size_t growth = peak_growth();
    std::printf("short lines: %zu lines, %d newlines, peak resident %.1f MB, %.1f MB above the "
                "start\n", count, counter, peak_resident_bytes() / 1e6, growth / 1e6);
    if (growth > 64 * megabyte)
        fail("short lines: peak memory grew by more than 64 MB");
}

} // namespace

int main(int argc, char **argv)
{
    peak_at_start = peak_resident_bytes();
    size_t line_megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
    size_t short_lines = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 10000000;
    check_short_lines(short_lines);
    check_long_line(line_megabytes * megabyte);
    std::printf("stress: passed\n");
    return 0;
}
