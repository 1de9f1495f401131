/* The C header as a compiler that knows none of GNU's extensions sees
   it: the attributes left out, and nothing else changed. */
#include <vintrel_readline.h>

int main(void)
{
    struct vintrel_reader reader;
    unsigned options = VINTREL_CRLF | VINTREL_SKIP_BOM;
    vintrel_init(&reader, stdin);
    reader.options = options;
    while (vintrel_next(&reader) == VINTREL_LINE)
        puts(reader.line);
    vintrel_release(&reader);
    return 0;
}
