// An independent model of the logical-line format, written from its
// rules over an in-memory string.  It shares no code with the library.
#ifndef VINTREL_REFERENCE_MODEL_H
#define VINTREL_REFERENCE_MODEL_H

#include <cstddef>
#include <string>
#include <vector>

struct ModelStream {
    std::string input;    // the bytes a reader sees before end of input
    bool read_error = false;  // the input ends at a read error
    size_t position = 0;  // bytes consumed so far
    int counter = 0;      // newline bytes consumed so far, wrapping
    int allocations = 0;  // buffer allocations made so far, by all calls
    std::vector<size_t> sizes;  // the size each of them asked for
    int fail_at = 0;      // the allocation (from 1) that fails; 0 for none
    // A reader's own: its block, whether it has read, what it owes.
    size_t capacity = 0;
    bool started = false;
    int pending = 0;      // 0, or the status the next call reports
};

struct ModelLine {
    bool returned = false;     // a line, rather than null
    bool out_of_memory = false;
    std::string text;
};

// One call of vintrel_readline on `stream`, with its allocation policy,
// in the current locale's idea of whitespace.
ModelLine model_readline(ModelStream &stream);

struct ModelOptions {
    bool crlf = false;      // a CR before a newline belongs to the newline
    bool skip_bom = false;  // a UTF-8 byte order mark first is skipped
    size_t max_length = 0;  // 0 for none
};

struct ModelNext {
    int status = 0;  // as vintrel_next returns it
    std::string text;
    int first_line = 0;
    int last_line = 0;
};

// One call of a reader's vintrel_next on `stream`.
ModelNext model_next(ModelStream &stream, const ModelOptions &options);

#endif
