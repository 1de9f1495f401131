/* SPDX-License-Identifier: MIT */
/* Prints each logical line of a file with the number of the last
   physical line that went into it. */
#include <vintrel_readline.h>

#include <stdio.h>
#include <stdlib.h>

/* The counter counts newlines.  A call that stopped at the end of input,
   or at a read error of its own, rather than at a newline read part of
   one more physical line, unless the input's last byte is a newline: a
   backslash and a newline at the very end continue into nothing.
   Stepping back one byte and reading it again tells, and leaves the
   stream at its end; a stream that cannot seek is taken to end without a
   newline.  An error indicator already set before the call says nothing
   about it. */
static int last_line_number(FILE *stream, int counter, int had_error)
{
    if (!feof(stream) && (had_error || !ferror(stream)))
        return counter;
    if (fseek(stream, -1, SEEK_CUR) == 0 && getc(stream) == '\n')
        return counter;
    return counter + 1;
}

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

    int counter = 0;
    for (;;) {
        int had_error = ferror(stream);
        char *line = vintrel_readline(stream, &counter, NULL);
        if (!line)
            break;
        printf("%4d: %s\n", last_line_number(stream, counter, had_error), line);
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
