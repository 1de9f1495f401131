/* Prints the number of logical lines in a file, through the parent's
   library. */
#include <parent_lib.h>

#include <stdio.h>

int main(int argc, char **argv)
{
    int count = argc == 2 ? parent_lib_count_lines(argv[1]) : -1;
    printf("%d\n", count);
    return count < 0;
}
