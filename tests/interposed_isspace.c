/* The program's own isspace, standing in for a locale in which 0xA0 is
   a space, decides for the bytes whose class varies between locales;
   the fixed classes stay as POSIX has them.  ctype.h is left out so this
   definition is the only one in view. */
#include <vintrel_readline.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int isspace(int c)
{
    return c == 0xa0 || c == ' ' || (c >= '\t' && c <= '\r');
}

int main(void)
{
    static const char input[] = "\xa0 key\xa0\xa0=\tvalue\xa0\n\xa0\n";
    FILE *stream = tmpfile();
    if (!stream || fputs(input, stream) < 0 || fseek(stream, 0, SEEK_SET) != 0)
        return 2;

    int counter = 0;
    size_t length = 0;
    char *line = vintrel_readline(stream, &counter, &length);
    int ok = line && length == 11 && memcmp(line, "key = value", 12) == 0 && counter == 1;
    free(line);
    ok = ok && vintrel_readline(stream, &counter, NULL) == NULL && counter == 2;
    fclose(stream);
    if (!ok)
        fputs("interposed isspace was not consulted\n", stderr);
    return ok ? 0 : 1;
}
