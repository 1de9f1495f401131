// The test locale: the C library's own character classes plus 0xA0 (no-
// break space in ISO-8859-1) as whitespace, a byte no shipped locale
// calls a space outside the fixed classes.  The build compiles it with
// localedef into the build tree; tests find it through LOCPATH.
#ifndef VINTREL_TEST_LOCALE_H
#define VINTREL_TEST_LOCALE_H

// Switches LC_CTYPE to the test locale; false where it was not built or
// LOCPATH does not lead to it.
bool use_test_locale();

// Switches LC_CTYPE back to the C locale.
void use_c_locale();

#endif
