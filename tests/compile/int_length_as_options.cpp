// An int length passed where the reader's options go does not compile:
// only a literal 0 is taken for no options.
#include <vintrel_readline.hpp>

void read_capped(std::FILE *stream, int longest)
{
    vintrel::reader lines(stream, longest);
    (void)lines;
}
