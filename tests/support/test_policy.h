// What this build's tests compare, as the build's cache variables chose
// it (tests/README.md): each choice is a list of names, compiled in, that
// an environment variable of the same name replaces at start-up (the
// memcheck runs choose their parts so).  The generators of the suites
// read it, so that what is not chosen is not instantiated at all.
#ifndef VINTREL_TEST_POLICY_H
#define VINTREL_TEST_POLICY_H

#include "routine_builds.h"

#include <initializer_list>
#include <string>
#include <vector>

// Whether the choice `variable` (VINTREL_TESTED_WAYS, say) takes `name`:
// every name for "all", none for "none" or nothing.  A name in it that is
// none of `known` stops the program: a misspelt choice would otherwise
// leave its tests out unseen.
bool chosen(const char *variable, const std::string &name, std::initializer_list<const char *> known);

// The same for a choice of ways, whose names the table of ways knows.
bool way_chosen(const char *variable, const std::string &way);

// A boolean choice: ON, or OFF.
bool chosen(const char *variable);

// The ways of VINTREL_TESTED_WAYS, as_built first where it is chosen.
std::vector<routine_way> tested_ways();

#endif
