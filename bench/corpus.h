// Inputs for the benchmarks: four generated corpora, the same bytes on
// every run, and the real one, this system's own text files.
#ifndef VINTREL_BENCH_CORPUS_H
#define VINTREL_BENCH_CORPUS_H

#include <cstddef>
#include <cstdio>
#include <string>

enum class Corpus { config, short_lines, long_line, blank_and_comment, real };

// Every corpus, in the order the tables list them.
extern const Corpus all_corpora[5];

const char *corpus_name(Corpus corpus);
bool corpus_by_name(const std::string &name, Corpus *corpus);

// About `bytes` bytes of the kind asked for, ending with a whole line;
// the real corpus is its unique text repeated.
std::string make_corpus(Corpus corpus, size_t bytes);

// The real corpus before it is repeated: every regular text file (one
// with no NUL byte) under /etc, and those named *.conf, *.cnf, *.ini,
// *.service or *.desktop under /usr/share and /usr/lib, concatenated in
// path order.  Found once per process.
struct SystemText {
    std::string text;
    size_t files;
};
const SystemText &system_text();

// Prints to `out` how much unique text the real corpus found; where that
// is under a megabyte, too little to stand for real files, says so on
// stderr and returns false.
bool system_text_suffices(std::FILE *out);

#endif
