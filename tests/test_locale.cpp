/*
 * Switches LC_CTYPE alone, for the whole process, between two locales.
 */
#include "test_locale.h"

#include <clocale>

bool use_test_locale() { return std::setlocale(LC_CTYPE, "vintrel-nbsp") != nullptr; }

void use_c_locale() { std::setlocale(LC_CTYPE, "C"); }
