// The test locales, which the build compiles with localedef into the
// build tree and tests find through LOCPATH:
//   vintrel-spaces  the C library's own character classes, with 0xA0,
//                   0x7F, 0x1F and 0xE0 as whitespace too, bytes the C
//                   locale does not call whitespace
//   vintrel-tilde   one that calls "~" whitespace
#ifndef VINTREL_TEST_LOCALE_H
#define VINTREL_TEST_LOCALE_H

// Switches LC_CTYPE to vintrel-spaces; false where it was not built or
// LOCPATH does not lead to it.
bool use_test_locale();

// Switches LC_CTYPE to the locale named; false where there is none.
bool use_locale(const char *name);

// Switches LC_CTYPE back to the C locale.
void use_c_locale();

#endif
