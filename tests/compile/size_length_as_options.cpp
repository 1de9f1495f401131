// A size_t length passed where the reader's options go does not compile,
// on a target where size_t is unsigned int as on any other.
#include <vintrel_readline.hpp>

void read_capped(std::FILE *stream)
{
    char line[256];
    std::size_t longest = sizeof line - 1;
    vintrel::reader lines(stream, longest);
    (void)lines;
}
