// The range in a translation unit built without exceptions, linked into a
// program whose other units have them.  The loop is count_lines of
// lines_policy_test.cpp again, on purpose: each unit must instantiate the
// range under its own build.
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
