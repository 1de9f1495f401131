/* SPDX-License-Identifier: MIT */
/* Prints each logical line of a file after the number of the physical
   line it starts on; says what stopped it, if not the end of the file,
   and which lines were too long. */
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
    struct vintrel_reader reader;
    vintrel_init(&reader, stream);
    reader.max_length = 4096;
    int status;
    while ((status = vintrel_next(&reader)) > VINTREL_END) {
        if (status == VINTREL_TOO_LONG)
            fprintf(stderr, "%s:%d: line too long\n", argv[1], reader.first_line);
        else
            printf("%4d: %s\n", reader.first_line, reader.line);
    }
    if (status != VINTREL_END)
        fprintf(stderr, "%s:%d: %s\n", argv[1], reader.last_line, vintrel_status_text(status));
    vintrel_release(&reader);
    fclose(stream);
    return status != VINTREL_END;
}
