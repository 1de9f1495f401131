// Reads a corpus with one contender or floor, for instruction counts
// under callgrind and for the timings of whole processes.
//   read_corpus --list                      each reader's name and reading function
//   read_corpus --build                     the compiler and flags it was built with
//   read_corpus --write DIR MEGABYTES       writes each corpus to DIR, a file each
//   read_corpus --check DIR                 names the readers whose lines differ from
//                                           vintrel_readline's on DIR's corpora
//   read_corpus READER CORPUS MEGABYTES     reads a corpus made afresh, once
//   read_corpus READER FILE PASSES [64k]    reads FILE PASSES times, with a 64 KB buffer
// A reading prints the bytes read and the total length of the lines.
// Before any of these, --second-thread starts a thread that waits for the
// whole run, so that the process no longer has one thread.
#include "contenders.h"
#include "corpus.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#if defined(__has_include)
#if __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>
#define READ_CORPUS_KNOWS_THE_LONE_THREAD 1
#endif
#endif

namespace {

int write_corpora(const std::string &directory, size_t megabytes)
{
    if (!system_text_suffices(stdout))
        return 1;
    for (Corpus corpus : all_corpora) {
        std::string text = make_corpus(corpus, megabytes << 20);
        std::string name = directory + "/" + corpus_name(corpus);
        std::FILE *file = std::fopen(name.c_str(), "wb");
        if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size() ||
            std::fclose(file) != 0) {
            std::perror(name.c_str());
            return 1;
        }
    }
    return 0;
}

// Prints "CORPUS READER" for each reader whose lines differ from
// vintrel_readline's on a corpus file in `directory`, with the default
// buffer or a 64 KB one (the routine takes other paths through a larger
// buffer).
int check_corpora(const std::string &directory)
{
    for (Corpus corpus : all_corpora) {
        std::set<std::string> differing;
        for (bool large : {false, true}) {
            std::string name = directory + "/" + corpus_name(corpus);
            std::FILE *stream = std::fopen(name.c_str(), "rb");
            if (!stream) {
                std::perror(name.c_str());
                return 1;
            }
            std::unique_ptr<char[]> buffer;
            if (large) {
                buffer = std::make_unique<char[]>(65536);
                std::setvbuf(stream, buffer.get(), _IOFBF, 65536);
            }
            for (const std::string &reader : differing_readers(stream))
                differing.insert(reader);
            std::fclose(stream);
        }
        for (const std::string &reader : differing)
            std::printf("%s %s\n", corpus_name(corpus), reader.c_str());
    }
    return 0;
}

size_t read_with(const Contender *contender, const Floor *floor, std::FILE *stream)
{
    return contender ? contender->read_all(stream) : floor->scan(stream);
}

// A second thread, blocked on a condition variable from start to end.
class WaitingThread {
public:
    WaitingThread() : thread_([this] {
        std::unique_lock<std::mutex> lock(mutex_);
        woken_.wait(lock, [this] { return done_; });
    })
    {
    }
    ~WaitingThread()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        woken_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    bool done_ = false;
    // Last, so that it starts once the rest is made.
    std::thread thread_;
};

} // namespace

int main(int argc, char **argv)
{
    std::unique_ptr<WaitingThread> second;
    if (argc >= 2 && std::string(argv[1]) == "--second-thread") {
        second = std::make_unique<WaitingThread>();
#ifdef READ_CORPUS_KNOWS_THE_LONE_THREAD
        if (__libc_single_threaded) {
            std::fprintf(stderr, "%s: the C library still says the process has one thread\n",
                         argv[0]);
            return 1;
        }
#endif
        argv++;
        argc--;
    }
    if (argc == 2 && std::string(argv[1]) == "--list") {
        for (const Contender &c : contenders())
            std::printf("%s %s\n", c.name, c.reading_function);
        for (const Floor &f : floors())
            std::printf("%s %s\n", f.name, f.reading_function);
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--build") {
        std::printf("%s\n", VINTREL_BENCH_BUILD);
        return 0;
    }
    if (argc == 4 && std::string(argv[1]) == "--write")
        return write_corpora(argv[2], std::strtoul(argv[3], nullptr, 10));
    if (argc == 3 && std::string(argv[1]) == "--check")
        return check_corpora(argv[2]);

    const Contender *contender = argc >= 4 ? contender_by_name(argv[1]) : nullptr;
    const Floor *floor = argc >= 4 ? floor_by_name(argv[1]) : nullptr;
    Corpus corpus;
    if ((!contender && !floor) || argc > 5) {
        std::fprintf(stderr,
                     "usage: %s [--second-thread] --list | --build | --write DIR MEGABYTES | "
                     "--check DIR | READER CORPUS MEGABYTES | READER FILE PASSES [64k]\n",
                     argv[0]);
        return 2;
    }
    if (argc == 4 && corpus_by_name(argv[2], &corpus)) {
        if (corpus == Corpus::real && !system_text_suffices(stderr))
            return 1;
        std::string text = make_corpus(corpus, std::strtoul(argv[3], nullptr, 10) << 20);
        std::FILE *stream = std::tmpfile();
        if (!stream || std::fwrite(text.data(), 1, text.size(), stream) != text.size())
            return 1;
        std::rewind(stream);
        std::printf("%zu %zu\n", text.size(), read_with(contender, floor, stream));
        std::fclose(stream);
        return 0;
    }

    std::FILE *stream = std::fopen(argv[2], "rb");
    if (!stream) {
        std::perror(argv[2]);
        return 1;
    }
    std::unique_ptr<char[]> buffer;
    if (argc == 5 && std::strcmp(argv[4], "64k") == 0) {
        buffer = std::make_unique<char[]>(65536);
        std::setvbuf(stream, buffer.get(), _IOFBF, 65536);
    }
    /* The size of the file, which a reader of the file mapped into
       memory does not read through the stream. */
    std::fseek(stream, 0, SEEK_END);
    long size = std::ftell(stream);
    unsigned long passes = std::strtoul(argv[3], nullptr, 10);
    size_t total = 0;
    for (unsigned long pass = 0; pass < passes; pass++) {
        std::rewind(stream);
        total += read_with(contender, floor, stream);
    }
    std::printf("%ld %zu\n", size, total);
    std::fclose(stream);
    return 0;
}
