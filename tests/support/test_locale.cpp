/*
 * Switches LC_CTYPE alone, process-wide; a failed setlocale leaves the current locale standing.
 */
#include "test_locale.h"

#include <clocale>

bool use_locale(const char *name) { return std::setlocale(LC_CTYPE, name) != nullptr; }

bool use_test_locale() { return use_locale("vintrel-spaces"); }

void use_c_locale() { std::setlocale(LC_CTYPE, "C"); }
