// An independent model of the logical-line format, written from its
// rules over an in-memory string.  It shares no code with the library.
#ifndef VINTREL_REFERENCE_MODEL_H
#define VINTREL_REFERENCE_MODEL_H

#include <cstddef>
#include <string>
#include <vector>

struct ModelStream {
    std::string input;    // the bytes a reader sees before end of input
    size_t position = 0;  // bytes consumed so far
    int counter = 0;      // newline bytes consumed so far, wrapping
    int allocations = 0;  // buffer allocations made so far, by all calls
    std::vector<size_t> sizes;  // the size each of them asked for
    int fail_at = 0;      // the allocation (from 1) that fails; 0 for none
};

struct ModelLine {
    bool returned = false;     // a line, rather than null
    bool out_of_memory = false;
    std::string text;
};

// One call of the reader on `stream`, with its allocation policy, in the
// current locale's idea of whitespace.
ModelLine model_readline(ModelStream &stream);

#endif
