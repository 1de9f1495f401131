// A plain unsigned is taken for the reader's options only when named as
// options (vintrel::options(bits)): what size_t is on 32-bit targets
// does not compile in their place.
#include <vintrel_readline.hpp>

void read_capped(std::FILE *stream, unsigned longest)
{
    vintrel::reader lines(stream, longest);
    (void)lines;
}
