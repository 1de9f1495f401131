// Reads standard input to its end and prints how many lines it gave and
// their total length, for the whole-process timings of cin_reader.sh:
//   cin_reader stdin          vintrel::reader over the FILE stdin
//   cin_reader cin            vintrel::reader over std::cin, as a program starts
//   cin_reader cin_untied     the same with std::cin.tie(nullptr)
//   cin_reader cin_unsynced   the same after std::ios::sync_with_stdio(false)
//   cin_reader getline        std::getline over std::cin, as a program starts,
//                             no normalising: what reading cin costs at all
#include <vintrel_readline.hpp>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

int read_all(vintrel::reader lines)
{
    unsigned long count = 0, bytes = 0;
    for (const auto &line : lines) {
        count++;
        bytes += line.text.size();
    }
    std::printf("%lu lines, %lu bytes\n", count, bytes);
    return lines.status() != VINTREL_END;
}

} // namespace

int main(int argc, char **argv)
{
    const char *mode = argc == 2 ? argv[1] : "";
    if (std::strcmp(mode, "stdin") == 0)
        return read_all(vintrel::reader(stdin));
    if (std::strcmp(mode, "cin_untied") == 0)
        std::cin.tie(nullptr);
    else if (std::strcmp(mode, "cin_unsynced") == 0)
        std::ios::sync_with_stdio(false);
    else if (std::strcmp(mode, "getline") == 0) {
        std::string line;
        unsigned long count = 0, bytes = 0;
        while (std::getline(std::cin, line)) {
            count++;
            bytes += line.size();
        }
        std::printf("%lu physical lines, %lu bytes\n", count, bytes);
        return 0;
    } else if (std::strcmp(mode, "cin") != 0) {
        std::fputs("usage: cin_reader stdin|cin|cin_untied|cin_unsynced|getline < FILE\n", stderr);
        return 2;
    }
    return read_all(vintrel::reader(std::cin));
}
