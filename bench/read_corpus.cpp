// Reads one generated corpus once with one contender or floor, for
// instruction counts under callgrind.
//   read_corpus --list                    each reader's name and reading function
//   read_corpus READER CORPUS MEGABYTES   prints the corpus size in bytes
#include "contenders.h"
#include "corpus.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    if (argc == 2 && std::string(argv[1]) == "--list") {
        for (const Contender &c : contenders())
            std::printf("%s %s\n", c.name, c.reading_function);
        for (const Floor &f : floors())
            std::printf("%s %s\n", f.name, f.reading_function);
        return 0;
    }
    Corpus corpus;
    const Contender *contender = argc == 4 ? contender_by_name(argv[1]) : nullptr;
    const Floor *floor = argc == 4 ? floor_by_name(argv[1]) : nullptr;
    if ((!contender && !floor) || !corpus_by_name(argv[2], &corpus)) {
        std::fprintf(stderr, "usage: %s --list | %s READER CORPUS MEGABYTES\n", argv[0], argv[0]);
        return 2;
    }
    std::string text = make_corpus(corpus, std::strtoul(argv[3], nullptr, 10) << 20);
    FILE *stream = std::tmpfile();
    if (!stream || std::fwrite(text.data(), 1, text.size(), stream) != text.size())
        return 1;
    std::rewind(stream);
    size_t total = contender ? contender->read_all(stream) : floor->scan(stream);
    std::printf("%zu %zu\n", text.size(), total);
    std::fclose(stream);
    return 0;
}
