// libFuzzer entry: the library against the reference model on the
// fuzzer's bytes.  The first four bytes choose null pointers, the first
// counter, the stream's buffer size, a failing allocation and a read
// error (see case_from_bytes); the rest is the input.
#include "differential.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string error = differential_check(case_from_bytes(data, size));
    if (!error.empty()) {
        std::fprintf(stderr, "vintrel_readline disagrees with the model: %s\n", error.c_str());
        std::abort();
    }
    return 0;
}
