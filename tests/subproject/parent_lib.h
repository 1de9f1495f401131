/* The parent's own library. */
#ifndef PARENT_LIB_H
#define PARENT_LIB_H

/* The number of logical lines in the file at path, or -1. */
int parent_lib_count_lines(const char *path);

#endif
