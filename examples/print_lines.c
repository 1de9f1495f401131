/* SPDX-License-Identifier: MIT */
/* Prints each logical line of a file after the number of the physical
   line it starts on; says what stopped it, if not the end of the file. */
#include <vintrel_readline.h>

#include <stdio.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    FILE *stream = fopen(argv[1], "r");
    if (!stream) {
        perror(argv[1]);
        return 1;
    }
    struct vintrel_reader reader = {.stream = stream};
    int status;
    while ((status = vintrel_next(&reader)) == VINTREL_LINE)
        printf("%4d: %s\n", reader.first_line, reader.line);
    vintrel_release(&reader);
    fclose(stream);
    if (status != VINTREL_END) {
        fprintf(stderr, "%s: %s\n", argv[1], vintrel_status_text(status));
        return 1;
    }
    return 0;
}
