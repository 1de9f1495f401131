/* SPDX-License-Identifier: MIT */
/* Prints each logical line of a file with the number of the last
   physical line that went into it. */
#include <vintrel_readline.h>

#include <errno.h>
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

    int counter = 0, status = 0;
    for (;;) {
        int had_eof = feof(stream), had_error = ferror(stream);
        errno = 0;
        char *line = vintrel_readline(stream, &counter, NULL);
        /* The counter counts newlines; a call that met the end of input
           (or a read error) read part of one more physical line.  After
           a backslash and newline as the last bytes, that is one too
           many. */
        int ended = (!had_eof && feof(stream)) || (!had_error && ferror(stream));
        if (!line) {
            /* ENOMEM is the routine's failure only where the call set
               neither indicator: the C library may leave it from an
               allocation of its own that it did without. */
            if (errno == ENOMEM && !ended) {
                fprintf(stderr, "%s: out of memory\n", argv[1]);
                status = 1;
            }
            break;
        }
        printf("%4d: %s\n", counter + ended, line);
        free(line);
    }
    if (ferror(stream)) {
        fprintf(stderr, "%s: read error\n", argv[1]);
        status = 1;
    }
    fclose(stream);
    return status;
}
