// libFuzzer entry: the library against the reference model on the
// fuzzer's bytes.  The first four bytes choose null pointers, the first
// counter, the stream's buffer size, the locale, a failing allocation and
// a read error (see case_from_bytes); the rest is the input.
#include "differential.h"
#include "test_locale.h"

#include <cstdio>
#include <cstdlib>

// Half the cases classify in the test locale: without it the fuzzer
// would miss what it is for, so its absence stops the run.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (!use_test_locale()) {
        std::fprintf(stderr, "readline_fuzz: the test locale is not available; "
                             "set LOCPATH to the build's tests/locales\n");
        std::exit(1);
    }
    use_c_locale();
    return 0;
}

// Every build of the routine meets the same case.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    DifferentialCase c = case_from_bytes(data, size);
    for (const RoutineBuild &build : routine_builds()) {
        c.readline = build.readline;
        std::string error = differential_check(c);
        if (!error.empty()) {
            std::fprintf(stderr, "vintrel_readline (%s) disagrees with the model: %s\n",
                         build.name, error.c_str());
            std::abort();
        }
    }
    return 0;
}
