/* SPDX-License-Identifier: MIT */
/* The routines of version 1.1 as an object of that SONAME with no
   symbol versions, as its library had none: a program linked against it
   calls them unversioned, as one built against version 1.1 does.  Never
   run; the test runs the program with the library under test. */
#include "vintrel_readline.h"

char *vintrel_readline(FILE *stream, int *line_counter, size_t *length_out)
{
    (void)stream, (void)line_counter, (void)length_out;
    return NULL;
}

int vintrel_next(struct vintrel_reader *reader)
{
    (void)reader;
    return VINTREL_END;
}

void vintrel_release(struct vintrel_reader *reader) { (void)reader; }

const char *vintrel_status_text(int status)
{
    (void)status;
    return "";
}
