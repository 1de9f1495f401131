/* A <ctype.h> in another C library's manner: isspace declared with no
   exception specification and shadowed by a function-like macro.  The
   routine must build against it unchanged. */
#ifndef VINTREL_CTYPE_STANDIN_H
#define VINTREL_CTYPE_STANDIN_H

#ifdef __cplusplus
extern "C" {
#endif
int isspace(int);
#ifdef __cplusplus
}
#endif

#define isspace(c) ((c) == ' ' || (unsigned)(c) - '\t' < 5)

#endif
