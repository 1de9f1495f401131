/* SPDX-License-Identifier: MIT */
/* Prints each logical line of a file after its line number. */
#include <vintrel_readline.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv)
{
    FILE *stream = argc == 2 ? fopen(argv[1], "r") : NULL;
    if (!stream)
        return 2;
    int counter = 0;
    char *line;
    while ((line = vintrel_readline(stream, &counter, NULL)) != NULL) {
        printf("%4d: %s\n", counter, line);
        free(line);
    }
    int failed = ferror(stream) || !feof(stream);
    fclose(stream);
    return failed;
}
