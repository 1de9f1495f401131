/* A line read and dropped would leak its block: the compiler says so. */
#include <vintrel_readline.h>

void skip_a_line(FILE *stream)
{
    vintrel_readline(stream, NULL, NULL);
}
