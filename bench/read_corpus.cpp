// Reads one generated corpus once with one contender, for instruction
// counts under callgrind: read_corpus CONTENDER CORPUS MEGABYTES.
// Prints the corpus size in bytes.
#include "contenders.h"
#include "corpus.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    Corpus corpus;
    const Contender *contender = argc == 4 ? contender_by_name(argv[1]) : nullptr;
    if (!contender || !corpus_by_name(argv[2], &corpus)) {
        std::fprintf(stderr, "usage: %s CONTENDER CORPUS MEGABYTES\n", argv[0]);
        return 2;
    }
    std::string text = make_corpus(corpus, std::strtoul(argv[3], nullptr, 10) << 20);
    FILE *stream = std::tmpfile();
    if (!stream || std::fwrite(text.data(), 1, text.size(), stream) != text.size())
        return 1;
    std::rewind(stream);
    auto reader = contender->make();
    size_t length = 0, total = 0;
    while (reader->next(stream, &length))
        total += length;
    std::printf("%zu %zu\n", text.size(), total);
    std::fclose(stream);
    return 0;
}
