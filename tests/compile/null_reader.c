/* A reader that is a null pointer is refused where the compiler sees it. */
#include <stddef.h>
#include <vintrel_readline.h>

int next_of_nothing(void)
{
    return vintrel_next(NULL);
}
