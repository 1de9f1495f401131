// A longest line passed where the reader's options go does not compile:
// the options are a type of their own.
#include <vintrel_readline.hpp>

void read_capped(std::FILE *stream)
{
    vintrel::reader lines(stream, 4096);
    (void)lines;
}
