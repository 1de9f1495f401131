// The ways of reading logical lines that the benchmarks compare, and the
// floors they are measured against.
#ifndef VINTREL_BENCH_CONTENDERS_H
#define VINTREL_BENCH_CONTENDERS_H

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class LineReader {
public:
    virtual ~LineReader() = default;
    // The next logical line, valid until the next call; false at the end.
    virtual bool next(FILE *stream, std::string_view *line) = 0;
};

struct Contender {
    const char *name;
    // The function that callgrind counts: the reading call itself.
    const char *reading_function;
    // The routine itself, shipped or a variant of it, rather than a peer:
    // the tables are printed against it.
    bool ours;
    std::unique_ptr<LineReader> (*make)();
    // Reads the stream to the end; returns the total length of the
    // lines.  The reading call is made directly, not through LineReader,
    // so that the timing carries no dispatch.
    size_t (*read_all)(FILE *stream);
};

// A scan of the whole stream that does no more than a reader must, or
// less: most do none of the normalising.
struct Floor {
    const char *name;
    const char *reading_function;
    size_t (*scan)(FILE *stream);
    // For a floor that gives the lines themselves, its reader, so that
    // they are checked as a contender's are; null for the others.
    std::unique_ptr<LineReader> (*make)();
};

// The routine first, then its reader and the variant if one is built,
// then the peers.
const std::vector<Contender> &contenders();
const std::vector<Floor> &floors();
const Contender *contender_by_name(const std::string &name);
const Floor *floor_by_name(const std::string &name);

// Every line of `stream` by `reader`, joined with newlines.
std::string read_everything(LineReader &reader, FILE *stream);

// The contenders, and floors that give lines, whose lines on `stream` are
// not those of vintrel_readline: they would not be measuring the same
// work there.  Each reads the stream from its start.
std::vector<std::string> differing_readers(FILE *stream);

#endif
