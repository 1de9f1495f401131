// The ways of reading logical lines that the benchmarks compare, and the
// floors they are measured against.
#ifndef VINTREL_BENCH_CONTENDERS_H
#define VINTREL_BENCH_CONTENDERS_H

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class LineReader {
public:
    virtual ~LineReader() = default;
    // The next logical line, malloc'd for the caller to free, or null at
    // the end.
    virtual char *next(FILE *stream, size_t *length) = 0;
};

struct Contender {
    const char *name;
    // The function that callgrind counts: the reading call itself.
    const char *reading_function;
    // The routine itself, shipped or a variant of it, rather than a peer.
    bool ours;
    std::unique_ptr<LineReader> (*make)();
    // Reads the stream to the end, freeing each line; returns the total
    // length of the lines.  The reading call is made directly, not
    // through LineReader, so that the timing carries no dispatch.
    size_t (*read_all)(FILE *stream);
};

// A scan of the whole stream that does no work on the bytes.
struct Floor {
    const char *name;
    const char *reading_function;
    size_t (*scan)(FILE *stream);
};

// vintrel_readline first, then the variant if one is built, then the peers.
const std::vector<Contender> &contenders();
const std::vector<Floor> &floors();
const Contender *contender_by_name(const std::string &name);
const Floor *floor_by_name(const std::string &name);

// Every line of `stream` by `reader`, joined with newlines.
std::string read_everything(LineReader &reader, FILE *stream);

#endif
