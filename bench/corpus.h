// Deterministic inputs for the benchmarks.
#ifndef VINTREL_BENCH_CORPUS_H
#define VINTREL_BENCH_CORPUS_H

#include <cstddef>
#include <string>

enum class Corpus { config, short_lines, long_line, blank_and_comment };

const char *corpus_name(Corpus corpus);
bool corpus_by_name(const std::string &name, Corpus *corpus);

// About `bytes` bytes of the kind asked for; the same bytes on every run.
std::string make_corpus(Corpus corpus, size_t bytes);

#endif
