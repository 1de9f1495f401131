// Reads one generated corpus once with one contender (or bare_scan), for
// instruction counts under callgrind: read_corpus CONTENDER CORPUS MEGABYTES.
// Prints the corpus size in bytes.
#include "contenders.h"
#include "corpus.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// The floor of any reader that takes one byte at a time from the
// stream: a scan that only counts newlines.
__attribute__((noinline)) size_t bare_scan(FILE *stream)
{
    size_t newlines = 0;
    for (int c; (c = getc_unlocked(stream)) != EOF;)
        newlines += c == '\n';
    return newlines;
}

int main(int argc, char **argv)
{
    Corpus corpus;
    const std::string name = argc == 4 ? argv[1] : "";
    const Contender *contender = contender_by_name(name);
    if ((!contender && name != "bare_scan") || argc != 4 || !corpus_by_name(argv[2], &corpus)) {
        std::fprintf(stderr, "usage: %s CONTENDER CORPUS MEGABYTES\n", argv[0]);
        return 2;
    }
    std::string text = make_corpus(corpus, std::strtoul(argv[3], nullptr, 10) << 20);
    FILE *stream = std::tmpfile();
    if (!stream || std::fwrite(text.data(), 1, text.size(), stream) != text.size())
        return 1;
    std::rewind(stream);
    size_t total = 0;
    if (contender) {
        auto reader = contender->make();
        size_t length = 0;
        while (reader->next(stream, &length))
            total += length;
    } else {
        total = bare_scan(stream);
    }
    std::printf("%zu %zu\n", text.size(), total);
    std::fclose(stream);
    return 0;
}
