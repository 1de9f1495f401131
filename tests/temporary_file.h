/* A temporary file of this process's own, open for reading and writing
   in binary mode and removed when closed; null if it cannot be made.
   Wine's tmpfile can give processes running side by side the same file,
   so on Windows the name is made here and the file created exclusively. */
#ifndef VINTREL_TEMPORARY_FILE_H
#define VINTREL_TEMPORARY_FILE_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

FILE *temporary_file(void);

#ifdef __cplusplus
}
#endif

#endif
