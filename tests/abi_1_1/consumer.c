/* SPDX-License-Identifier: MIT */
/* A program written for version 1.1 and built against its header: a
   reader zeroed by its initializer, and vintrel_readline.  It must read
   as it did with the libraries of every later version.  Prints each
   logical line after the number of the physical line it starts on, then
   the lines again through vintrel_readline. */
#include "vintrel_readline.h"

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv)
{
    FILE *stream = argc == 2 ? fopen(argv[1], "r") : NULL;
    if (!stream)
        return 2;
    struct vintrel_reader reader = {.stream = stream, .max_length = 4096};
    int status;
    while ((status = vintrel_next(&reader)) == VINTREL_LINE)
        printf("%4d: %s\n", reader.first_line, reader.line);
    vintrel_release(&reader);
    if (status != VINTREL_END)
        return 1;
    rewind(stream);
    char *line;
    while ((line = vintrel_readline(stream, NULL, NULL)) != NULL) {
        printf("%s\n", line);
        free(line);
    }
    fclose(stream);
    return 0;
}
