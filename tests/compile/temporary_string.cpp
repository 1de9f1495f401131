// A reader over a temporary string would read it after it is gone: it
// does not compile.  A string_view of a string that lives on does.
#include <vintrel_readline.hpp>

#include <string>

std::string settings();

void read_settings()
{
    vintrel::reader lines(settings());
    (void)lines;
}
