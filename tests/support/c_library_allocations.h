/* A replacement for malloc and its kin, linked into a test program, that
   forwards to the C library's own and, on demand, fails the allocations
   the C library makes for itself (such as a stream's buffer); other
   code's allocations go through. */
#ifndef VINTREL_C_LIBRARY_ALLOCATIONS_H
#define VINTREL_C_LIBRARY_ALLOCATIONS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Starts (nonzero) or stops failing them; starting resets the count. */
void fail_c_library_allocations(int on);
/* How many have failed since the start. */
int c_library_allocations_failed(void);

#ifdef __cplusplus
}
#endif

#endif
