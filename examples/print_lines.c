/* SPDX-License-Identifier: MIT */
/* Prints each logical line of a file with the number of the last
   physical line that went into it. */
#include <vintrel_readline.h>

#include <stdio.h>
#include <stdlib.h>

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

    int line_number = 0;
    size_t length;
    char *line;
    while ((line = vintrel_readline(stream, &line_number, &length)) != NULL) {
        /* A last line without a final newline leaves the counter one short. */
        int shown = feof(stream) ? line_number + 1 : line_number;
        printf("%4d: %s\n", shown, line);
        free(line);
    }

    /* A null result is the end of input, a read error, or no memory. */
    int status = 0;
    if (ferror(stream)) {
        fprintf(stderr, "%s: read error\n", argv[1]);
        status = 1;
    } else if (!feof(stream)) {
        fprintf(stderr, "%s: out of memory\n", argv[1]);
        status = 1;
    }
    fclose(stream);
    return status;
}
