// Runs the library and the reference model side by side on one input,
// with an optional read error and allocation failure, and compares every
// call: the line, its length, the counter, the stream position, the sizes
// of the allocations asked for, and that nothing is left allocated; for
// the reader, also each call's status and line numbers.  Needs the
// allocation watch linked in.
#ifndef VINTREL_DIFFERENTIAL_H
#define VINTREL_DIFFERENTIAL_H

#include "reference_model.h"
#include "routine_builds.h"
#include "vintrel_readline.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

// A way the routine is built to read, and what that build does.
using RoutineBuild = routine_way;

// vintrel_readline as the library builds it, then the builds that read
// in the library's other ways (routine_builds.h).
const std::vector<RoutineBuild> &routine_builds();

// A build in a test's name and messages: its way.
void PrintTo(const RoutineBuild &build, std::ostream *out);

// Where a reader's bytes come from.
enum class Source { stream, memory, function };

struct DifferentialCase {
    const RoutineBuild *build = &routine_builds().front();
    bool reader = false;                      // read with vintrel_next, with `options`
    Source source = Source::stream;           // the reader's
    ModelOptions options;
    std::string input;
    size_t fail_read_at = std::string::npos;  // reads fail after this many bytes
    bool fail_once = false;                   // and the reader goes on after one failure
    int fail_allocation = 0;                  // from 1; 0 for none
    bool count = true;                        // pass a counter
    bool measure = true;                      // pass a length pointer
    int first_counter = 0;
    size_t buffer_size = 4096;                // the stream's own buffer; 0 for none
    bool test_locale = false;                 // classify in the test locale
};

// Empty when the two agree; otherwise a description of the first
// difference.  A case in the test locale needs it built (use_test_locale).
std::string differential_check(const DifferentialCase &c);

// A case from arbitrary bytes: five control bytes, then the input.
DifferentialCase case_from_bytes(const uint8_t *data, size_t size);

#endif
