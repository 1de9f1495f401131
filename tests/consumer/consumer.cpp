// SPDX-License-Identifier: MIT
// Prints each logical line of a file after the number of the physical
// line it starts on, through the C++ range over a reader.
#include <vintrel_readline.hpp>

#include <cstdio>
#include <iostream>

int main(int argc, char **argv)
{
    std::FILE *stream = argc == 2 ? std::fopen(argv[1], "r") : nullptr;
    if (!stream)
        return 2;
    vintrel::reader lines(stream);
    for (const auto &line : lines) {
        std::cout.width(4);
        std::cout << line.first_line << ": " << line.text << '\n';
    }
    std::fclose(stream);
    return lines.status() != VINTREL_END;
}
