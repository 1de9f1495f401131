/* SPDX-License-Identifier: MIT */
/* Prints each logical line of a file after the number of the physical
   line it starts on. */
#include <vintrel_readline.h>

#include <stdio.h>

int main(int argc, char **argv)
{
    FILE *stream = argc == 2 ? fopen(argv[1], "r") : NULL;
    if (!stream)
        return 2;
    struct vintrel_reader reader = {.stream = stream};
    int status;
    while ((status = vintrel_next(&reader)) == VINTREL_LINE)
        printf("%4d: %s\n", reader.first_line, reader.line);
    vintrel_release(&reader);
    fclose(stream);
    return status != VINTREL_END;
}
