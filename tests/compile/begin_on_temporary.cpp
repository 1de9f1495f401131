// begin() on a view that is about to go away would leave the iterator
// dangling: it does not compile.
#include <vintrel_readline.hpp>

void first_line(std::FILE *stream)
{
    auto it = vintrel::lines(stream).begin();
    (void)it;
}
