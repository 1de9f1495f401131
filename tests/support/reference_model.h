// An independent model of the logical-line format, written from its
// rules over an in-memory string.  It shares no code with the library.
#ifndef VINTREL_REFERENCE_MODEL_H
#define VINTREL_REFERENCE_MODEL_H

#include <cstddef>
#include <string>
#include <vector>

// A logical line as far as the rules have collected it: kept by a reader
// when a read error cuts it, for its next call to go on with.
struct ModelCollection {
    bool active = false;      // a line is being collected
    std::string text;         // what the rules made of it, nothing trimmed
    bool in_comment = false;  // within a comment
    bool after_cr = false;    // a CR was read whose kind the next byte tells
    bool after_newline = false;  // the last byte read was a newline
    bool on_this_line = false;   // a byte was collected on the physical line being read
    bool out_of_memory = false;  // the block could not grow: the rest is passed over
    int first_line = 0;       // where its first byte stands, once it has one
    size_t mark = 0;          // bytes of a byte order mark read so far
};

struct ModelStream {
    std::string input;    // every byte the stream holds
    size_t fail_at = std::string::npos;  // reads fail here
    bool fail_once = false;   // and go on after one failure, else fail from there on
    size_t position = 0;  // bytes consumed so far
    int counter = 0;      // newline bytes consumed so far, wrapping
    int allocations = 0;  // buffer allocations made so far, by all calls
    std::vector<size_t> sizes;  // the size each of them asked for
    int fail_allocation = 0;    // the allocation (from 1) that fails; 0 for none
    // A reader's own: its block, whether it has read, the line it keeps.
    size_t capacity = 0;
    bool started = false;
    ModelCollection kept;
};

struct ModelLine {
    bool returned = false;     // a line, rather than null
    bool out_of_memory = false;
    std::string text;
};

// One call of vintrel_readline on `stream`, with its allocation policy,
// in the current locale's idea of whitespace.  A read error is the end
// of input.
ModelLine model_readline(ModelStream &stream);

struct ModelOptions {
    bool crlf = false;      // a CR before a newline belongs to the newline
    bool skip_bom = false;  // a UTF-8 byte order mark first is skipped
    size_t max_length = 0;  // 0 for none
};

struct ModelNext {
    int status = 0;  // as vintrel_next returns it
    std::string text;   // the line; a line too long's first bytes; what a read error cut
    int first_line = 0;
    int last_line = 0;
};

// One call of a reader's vintrel_next on `stream`.  A read error cuts
// the line, which the next call goes on with.
ModelNext model_next(ModelStream &stream, const ModelOptions &options);

// The stream's failure passes, as clearerr and a flaky stream make it.
void model_failure_passes(ModelStream &stream);

#endif
