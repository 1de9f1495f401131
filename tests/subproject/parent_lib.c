/* The parent's own library, whose type is the parent's to choose.  It
   reads through vintrel, so whoever links it needs the library too. */
#include "parent_lib.h"

#include <vintrel_readline.h>

#include <stdio.h>
#include <stdlib.h>

int parent_lib_count_lines(const char *path)
{
    FILE *stream = fopen(path, "r");
    if (!stream)
        return -1;
    int count = 0;
    char *line;
    while ((line = vintrel_readline(stream, NULL, NULL)) != NULL) {
        free(line);
        count++;
    }
    int failed = ferror(stream) || !feof(stream);
    fclose(stream);
    return failed ? -1 : count;
}
