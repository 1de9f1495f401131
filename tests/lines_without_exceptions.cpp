// The range in a translation unit built without exceptions, linked into a
// program whose other units have them.
#include "vintrel_readline.hpp"

#include <cstdio>

int count_lines_without_exceptions(std::FILE *stream)
{
    int count = 0;
    for (auto &line : vintrel::lines(stream)) {
        (void)line;
        count++;
    }
    return count;
}
