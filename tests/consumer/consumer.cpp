// SPDX-License-Identifier: MIT
// Prints each logical line of a file after its line number, through the
// C++ range.
#include <vintrel_readline.hpp>

#include <cstdio>
#include <iostream>
#include <new>

int main(int argc, char **argv)
{
    std::FILE *stream = argc == 2 ? std::fopen(argv[1], "r") : nullptr;
    if (!stream)
        return 2;
    int status = 0;
    try {
        for (auto &line : vintrel::lines(stream)) {
            std::cout.width(4);
            std::cout << line.number << ": " << line.text << '\n';
        }
        status = std::ferror(stream) ? 1 : 0;
    } catch (const std::bad_alloc &) {
        status = 1;
    }
    std::fclose(stream);
    return status;
}
