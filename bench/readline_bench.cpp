// Wall-clock throughput of each contender on each corpus, reading the
// same temporary file through stdio, and each one's ratio to ours.
#include "contenders.h"
#include "corpus.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

const size_t megabyte = 1 << 20;

struct CorpusFile {
    Corpus corpus;
    size_t bytes;
    FILE *stream;
};

FILE *file_holding(const std::string &bytes)
{
    FILE *stream = std::tmpfile();
    if (!stream || std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) {
        std::perror("temporary corpus file");
        std::exit(1);
    }
    return stream;
}

void read_corpus(benchmark::State &state, const Contender *contender, const CorpusFile *file)
{
    auto reader = contender->make();
    for (auto _ : state) {
        std::rewind(file->stream);
        size_t length = 0, total = 0;
        while (reader->next(file->stream, &length))
            total += length;
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file->bytes));
}

// Prints the usual table, then each contender's speed relative to ours.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                rates_[run.benchmark_name()] = run.counters.at("bytes_per_second");
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const std::string ours = contenders().front().name;
        std::printf("\n%-20s %-20s %10s %12s\n", "corpus", "contender", "MB/s", "ours/theirs");
        for (Corpus corpus : {Corpus::config, Corpus::short_lines, Corpus::long_line,
                              Corpus::blank_and_comment}) {
            const std::string prefix = std::string(corpus_name(corpus)) + "/";
            double our_rate = rates_[prefix + ours];
            for (const Contender &c : contenders()) {
                double rate = rates_[prefix + c.name];
                std::printf("%-20s %-20s %10.1f %12.2f\n", corpus_name(corpus), c.name,
                            rate / 1e6, rate > 0 ? our_rate / rate : 0.0);
            }
        }
    }

private:
    std::map<std::string, double> rates_;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    const std::pair<Corpus, size_t> sizes[] = {{Corpus::config, 32 * megabyte},
                                               {Corpus::short_lines, 32 * megabyte},
                                               {Corpus::long_line, 16 * megabyte},
                                               {Corpus::blank_and_comment, 32 * megabyte}};
    std::vector<CorpusFile> files;
    files.reserve(4);
    for (auto [corpus, bytes] : sizes) {
        std::string text = make_corpus(corpus, bytes);
        files.push_back({corpus, text.size(), file_holding(text)});
    }

    // Every contender must produce our lines exactly, or it is not
    // measuring the same work.
    for (const CorpusFile &file : files) {
        std::string expected;
        for (const Contender &c : contenders()) {
            std::rewind(file.stream);
            auto reader = c.make();
            std::string got = read_everything(*reader, file.stream);
            if (expected.empty())
                expected = got;
            else if (got != expected) {
                std::fprintf(stderr, "%s differs from %s on %s\n", c.name,
                             contenders().front().name, corpus_name(file.corpus));
                return 1;
            }
        }
    }

    for (const CorpusFile &file : files)
        for (const Contender &c : contenders())
            benchmark::RegisterBenchmark(
                (std::string(corpus_name(file.corpus)) + "/" + c.name).c_str(), read_corpus,
                &c, &file)
                ->Unit(benchmark::kMillisecond);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const CorpusFile &file : files)
        std::fclose(file.stream);
    return 0;
}
