/*
 * Answers whether a named choice takes a given name. A query goes through chosen_of, which gets
 * the list from names_in, the environment's if set and the compiled one otherwise, and checks it
 * against the names the caller knows. Nothing is cached, so each query reads the environment
 * again. An unknown variable or an unknown name in a list aborts with a message on stderr.
 */
#include "test_policy.h"

#include "routine_builds.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The build's choices, compiled in from its cache variables (names
// separated by commas).
const char *compiled(const char *variable)
{
    const struct {
        const char *variable, *value;
    } choices[] = {
        {"VINTREL_TESTED_WAYS", VINTREL_TESTED_WAYS},
        {"VINTREL_MODEL_WAYS", VINTREL_MODEL_WAYS},
        {"VINTREL_MODEL_PATHS", VINTREL_MODEL_PATHS},
        {"VINTREL_MODEL_ENTRIES", VINTREL_MODEL_ENTRIES},
        {"VINTREL_EVERY_INPUT_WAYS", VINTREL_EVERY_INPUT_WAYS},
        {"VINTREL_EVERY_OPTION_WAYS", VINTREL_EVERY_OPTION_WAYS},
        {"VINTREL_EVERY_OFFSET_WAYS", VINTREL_EVERY_OFFSET_WAYS},
        {"VINTREL_ENUMERATIONS_IN_FULL", VINTREL_ENUMERATIONS_IN_FULL},
    };
    for (const auto &choice : choices)
        if (std::strcmp(choice.variable, variable) == 0)
            return choice.value;
    std::fprintf(stderr, "test policy: no choice %s\n", variable);
    std::abort();
}

// The names the choice holds: "none", or nothing, for none.
std::vector<std::string> names_in(const char *variable)
{
    // Only an unset variable falls back to the compiled list: one set to the empty string replaces
    // it with no names.
    const char *value = std::getenv(variable);
    const std::string list = value ? value : compiled(variable);
    std::vector<std::string> names;
    for (size_t at = 0; at < list.size();) {
        // Without a further separator, find_first_of gives npos, which min cuts to the list's end.
        // Empty items and "none" are dropped, so "a,,none;b" gives a and b.
        size_t end = std::min(list.find_first_of(",;", at), list.size());
        if (end > at && list.compare(at, end - at, "none") != 0)
            names.push_back(list.substr(at, end - at));
        at = end + 1;
    }
    return names;
}

bool chosen_of(const char *variable, const std::string &name, const std::vector<std::string> &known)
{
    bool found = false;
    for (const std::string &item : names_in(variable)) {
        // The loop goes on after a match, so a misspelt name late in the list still aborts.
        if (item != "all" && std::find(known.begin(), known.end(), item) == known.end()) {
            std::fprintf(stderr, "test policy: %s names %s, which is none of its choices\n", variable,
                         item.c_str());
            std::abort();
        }
        found = found || item == "all" || item == name;
    }
    return found;
}

} // namespace

bool chosen(const char *variable, const std::string &name, std::initializer_list<const char *> known)
{
    return chosen_of(variable, name, std::vector<std::string>(known.begin(), known.end()));
}

bool way_chosen(const char *variable, const std::string &way)
{
    std::vector<std::string> ways;
    for (size_t w = 0; w < routine_way_count; w++)
        ways.push_back(routine_ways[w].name);
    return chosen_of(variable, way, ways);
}

// "all" counts as ON here too, and an empty list as OFF.
bool chosen(const char *variable)
{
    return chosen_of(variable, "ON", {"ON", "OFF"});
}

std::vector<routine_way> tested_ways()
{
    std::vector<routine_way> ways;
    // The result follows the order of routine_ways, not that of the choice, and a way named twice
    // appears once.
    for (size_t w = 0; w < routine_way_count; w++)
        if (way_chosen("VINTREL_TESTED_WAYS", routine_ways[w].name))
            ways.push_back(routine_ways[w]);
    return ways;
}
