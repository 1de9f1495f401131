// The ways of reading logical lines that the benchmarks compare.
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
    // The next logical line, or null at the end; valid until the next call.
    virtual const char *next(FILE *stream, size_t *length) = 0;
};

struct Contender {
    const char *name;
    // The function that callgrind counts: the reading call itself.
    const char *reading_function;
    std::unique_ptr<LineReader> (*make)();
};

// vintrel_readline first; the others are measured against it.
const std::vector<Contender> &contenders();
const Contender *contender_by_name(const std::string &name);

// Every line of `stream` by `reader`, joined with newlines.
std::string read_everything(LineReader &reader, FILE *stream);

#endif
