// libFuzzer entry: the library against the reference model on the
// fuzzer's bytes.  The first five bytes choose null pointers, the first
// counter, the stream's buffer size (a read function's chunk), the
// locale, a failing allocation, a read error, and the entry point:
// vintrel_readline, or the reader of a stream, of bytes in memory or of
// a read function, with its options and longest line (see
// case_from_bytes); the rest is the input.
#include "differential.h"
#include "test_locale.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>
#endif

namespace {

// Set for the run that claims the path of a lone thread: libFuzzer then
// starts no thread of its own (-rss_limit_mb=0).
bool alone = false;

} // namespace

// Half the cases classify in the test locale: without it the fuzzer
// would miss what it is for, so its absence stops the run.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    for (int i = 1; i < *argc; i++)
        alone = alone || std::strcmp((*argv)[i], "-rss_limit_mb=0") == 0;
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
#ifdef _SYS_SINGLE_THREADED_H
    if (alone && !__libc_single_threaded) {
        std::fprintf(stderr, "readline_fuzz: the run alone has a second thread\n");
        std::abort();
    }
#endif
    DifferentialCase c = case_from_bytes(data, size);
    for (const RoutineBuild &build : routine_builds()) {
        c.build = &build;
        std::string error = differential_check(c);
        if (!error.empty()) {
            std::fprintf(stderr, "%s (%s) disagrees with the model: %s\n",
                         c.reader ? "the reader" : "vintrel_readline", build.info->way,
                         error.c_str());
            std::abort();
        }
    }
    return 0;
}
