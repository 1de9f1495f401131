// Wall time of each contender and floor on each corpus, all reading the
// same stdio stream, once with the C library's default buffer and once
// with a 64 KB one.  After the run, one table per buffer: throughput, each
// reader's time against ours, and ours against each floor.
#include "contenders.h"
#include "corpus.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Writes each corpus to one temporary file per buffering, checks the readers' lines on those
// files, then registers one benchmark for each remaining reader and file. The string from
// benchmark_name ties the stages together: it marks what is left out, names the registered
// benchmark and keys the times that TableReporter collects. Those times become the tables once the
// runs are over. The vector of files is shared by address between the benchmarks and the reporter,
// so it has to be complete before registration and stay in place until the run ends.
const size_t megabyte = 1 << 20;

struct Buffering {
    const char *name;
    const char *title;
    // Zero leaves the buffer to the C library.
    size_t size;
};

// Entries are told apart by address, not by content: CorpusFile keeps a pointer into this array,
// and both file() and the registration loop compare those pointers.
const Buffering bufferings[] = {{"default", "default stdio buffer", 0},
                                {"64k", "64 KB buffer (setvbuf)", 64 * 1024}};

// Moving one of these as the vector grows is harmless to the stream, because the heap block given
// to setvbuf keeps its address when the unique_ptr moves.
struct CorpusFile {
    Corpus corpus;
    const Buffering *buffering;
    size_t bytes;
    FILE *stream;
    std::unique_ptr<char[]> buffer;
};

// Leaves the stream positioned after the text, possibly with bytes still unwritten in its buffer;
// the rewind before a timed pass flushes them and returns to the start. Failure ends the process,
// so callers have no status to check.
void open_corpus_file(CorpusFile &file, const std::string &text)
{
    file.stream = std::tmpfile();
    bool ok = file.stream != nullptr;
    if (ok && file.buffering->size) {
        // Before any other operation on the stream, as setvbuf requires.
        file.buffer = std::make_unique<char[]>(file.buffering->size);
        ok = std::setvbuf(file.stream, file.buffer.get(), _IOFBF, file.buffering->size) == 0;
    }
    if (!ok || std::fwrite(text.data(), 1, text.size(), file.stream) != text.size()) {
        std::perror("temporary corpus file");
        std::exit(1);
    }
    file.bytes = text.size();
}

std::string benchmark_name(const CorpusFile &file, const char *reader)
{
    return std::string(file.buffering->name) + "/" + corpus_name(file.corpus) + "/" + reader;
}

void read_lines(benchmark::State &state, const Contender *contender, const CorpusFile *file)
{
    for (auto _ : state) {
        // Rewinding also clears the end-of-file indicator left by the previous pass. It sits
        // inside the timed loop, so its small cost is part of each iteration.
        std::rewind(file->stream);
        benchmark::DoNotOptimize(contender->read_all(file->stream));
    }
    // One iteration reads the whole file, so the bytes processed are iterations times file size:
    // 10 passes over 32 MiB count as 320 MiB.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file->bytes));
}

void scan(benchmark::State &state, const Floor *floor, const CorpusFile *file)
{
    for (auto _ : state) {
        std::rewind(file->stream);
        benchmark::DoNotOptimize(floor->scan(file->stream));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file->bytes));
}

double minimum(const std::vector<double> &values)
{
    return *std::min_element(values.begin(), values.end());
}

void shown_as_best(benchmark::internal::Benchmark *benchmark)
{
    // The name "min" given here must match the aggregate name that ReportRuns lets through.
    benchmark->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);
}

// Shows the minimum and the coefficient of variation of the repetitions,
// keeps every repetition's time, and prints the tables at the end.
class TableReporter : public benchmark::ConsoleReporter {
public:
    explicit TableReporter(const std::vector<CorpusFile> &files) : files_(files) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        std::vector<Run> shown;
        for (const Run &run : runs) {
            // A failed run leaves no time behind, so its table cell stays blank.
            if (run.error_occurred)
                continue;
            // The key is the name as registered, without the suffixes the library adds for
            // settings such as repetitions. The accumulated time covers the run's iterations, so
            // the division gives seconds per pass: 0.2 s over 10 iterations is stored as 0.02.
            if (run.run_type == Run::RT_Iteration)
                seconds_[run.run_name.function_name].push_back(run.real_accumulated_time /
                                                               static_cast<double>(run.iterations));
            // With a single repetition the library computes no aggregates, so that run itself is
            // shown; otherwise the separate repetitions are hidden.
            if (run.run_type == Run::RT_Aggregate ? run.aggregate_name == "min" ||
                                                        run.aggregate_name == "cv"
                                                  : run.repetitions <= 1)
                shown.push_back(run);
        }
        ConsoleReporter::ReportRuns(shown);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const Buffering &buffering : bufferings)
            for (const Contender &c : contenders())
                if (c.ours)
                    print_table(buffering, c.name);
        print_spread();
    }

private:
    // The best of the repetitions, in seconds; 0 if it did not run.
    double best(const Buffering &buffering, Corpus corpus, const char *reader) const
    {
        auto found = seconds_.find(benchmark_name(file(buffering, corpus), reader));
        if (found == seconds_.end())
            return 0;
        return *std::min_element(found->second.begin(), found->second.end());
    }

    const CorpusFile &file(const Buffering &buffering, Corpus corpus) const
    {
        for (const CorpusFile &f : files_)
            if (f.buffering == &buffering && f.corpus == corpus)
                return f;
        // Reached if a corpus in all_corpora has no file for this buffering, so a corpus added
        // there also needs an entry in main's sizes.
        std::abort();
    }

    void print_row(const Buffering &buffering, const std::string &label, const char *reader,
                   const char *against) const
    {
        std::printf("| %s |", label.c_str());
        for (Corpus corpus : all_corpora) {
            double time = best(buffering, corpus, reader);
            double reference = against ? best(buffering, corpus, against) : 0;
            // Zero means no measurement, as for a reader left out or filtered away, and prints a
            // blank cell. A missing reference drops just the ratio. For 33554432 bytes in 0.03 s
            // against a reference of 0.02 s, the cell reads "1118 (1.50x)"; above 1 is slower than
            // the reference.
            if (time == 0)
                std::printf(" |");
            else if (reference == 0)
                std::printf(" %.0f |", file(buffering, corpus).bytes / time / 1e6);
            else
                std::printf(" %.0f (%.2fx) |", file(buffering, corpus).bytes / time / 1e6,
                            time / reference);
        }
        std::printf("\n");
    }

    void print_table(const Buffering &buffering, const char *ours) const
    {
        // A command-line filter may have excluded this reader under this buffering; the table is
        // then skipped.
        bool measured = false;
        for (Corpus corpus : all_corpora)
            measured = measured || best(buffering, corpus, ours) > 0;
        if (!measured)
            return;
        std::printf("\n%s: MB/s, best of the repetitions; (time / %s's)\n\n", buffering.title,
                    ours);
        std::printf("| reader |");
        for (Corpus corpus : all_corpora)
            std::printf(" %s |", corpus_name(corpus));
        std::printf("\n|---|");
        for (size_t i = 0; i < std::size(all_corpora); i++)
            std::printf("---|");
        std::printf("\n");
        // The comparison is between pointers: `ours` is itself the name field of a contender, so
        // its own row gets no reference and shows throughput alone.
        for (const Contender &c : contenders())
            print_row(buffering, c.name, c.name, c.name == ours ? nullptr : ours);
        for (const Floor &f : floors())
            print_row(buffering, std::string(f.name) + " (floor)", f.name, nullptr);
        for (const Floor &f : floors()) {
            std::printf("| %s / %s |", ours, f.name);
            for (Corpus corpus : all_corpora) {
                double floor = best(buffering, corpus, f.name);
                // The short format has no conversion, and printf ignores the surplus argument. A
                // reader taking 0.03 s over a floor of 0.02 s gives 1.50x.
                std::printf(floor > 0 ? " %.2fx |" : " |", best(buffering, corpus, ours) / floor);
            }
            std::printf("\n");
        }
    }

    // Slowest over fastest repetition, as a measure of the noise.
    void print_spread() const
    {
        std::vector<std::pair<double, std::string>> spreads;
        for (const auto &[name, times] : seconds_) {
            auto [fastest, slowest] = std::minmax_element(times.begin(), times.end());
            // One repetition has no spread. Times of 10, 11 and 12 ms give 12 / 10 - 1 = 0.2,
            // printed as +20.0%.
            if (times.size() > 1)
                spreads.push_back({*slowest / *fastest - 1, name});
        }
        if (spreads.empty())
            return;
        std::sort(spreads.begin(), spreads.end());
        // Sorting put the smallest spread first, so the last is the largest. With an even count,
        // the index picks the upper of the two middle values: of four, the third.
        std::printf("\nSlowest repetition over the fastest: median +%.1f%%, largest +%.1f%% (%s)\n",
                    100 * spreads[spreads.size() / 2].first, 100 * spreads.back().first,
                    spreads.back().second.c_str());
    }

    const std::vector<CorpusFile> &files_;
    std::map<std::string, std::vector<double>> seconds_;
};

} // namespace

int main(int argc, char **argv)
{
    // The best of several repetitions, unless the command line asks
    // otherwise: later flags win.
    static char repetitions[] = "--benchmark_repetitions=5";
    static char min_time[] = "--benchmark_min_time=0.1";
    std::vector<char *> args(argv, argv + argc);
    // The defaults go right after the program name, ahead of the user's flags, which is what lets
    // those override them.
    args.insert(args.begin() + 1, {repetitions, min_time});
    int arg_count = static_cast<int>(args.size());
    // The terminating null is added after the count is taken, following the convention for argv.
    args.push_back(nullptr);
    benchmark::Initialize(&arg_count, args.data());
    // Initialize has by now removed the flags it knows and lowered the count, so whatever remains
    // is a mistake on the command line.
    if (benchmark::ReportUnrecognizedArguments(arg_count, args.data()))
        return 2;

    if (!system_text_suffices(stdout))
        return 1;
    const std::pair<Corpus, size_t> sizes[] = {{Corpus::config, 32 * megabyte},
                                               {Corpus::short_lines, 32 * megabyte},
                                               {Corpus::long_line, 16 * megabyte},
                                               {Corpus::blank_and_comment, 32 * megabyte},
                                               {Corpus::real, 32 * megabyte}};
    std::vector<CorpusFile> files;
    for (auto [corpus, bytes] : sizes) {
        std::string text = make_corpus(corpus, bytes);
        for (const Buffering &buffering : bufferings) {
            files.push_back({corpus, &buffering, 0, nullptr, nullptr});
            open_corpus_file(files.back(), text);
        }
    }

    // Every contender must produce our lines exactly, or it is not
    // measuring the same work: where one does not, it is left out.
    std::set<std::string> left_out;
    for (const CorpusFile &file : files) {
        for (const std::string &reader : differing_readers(file.stream)) {
            // The name includes buffering and corpus, so a reader that differs in one place is
            // still timed in the others.
            if (left_out.insert(benchmark_name(file, reader.c_str())).second)
                std::printf("%s gives other lines than %s on %s, %s: left out there\n",
                            reader.c_str(), contenders().front().name,
                            corpus_name(file.corpus), file.buffering->title);
        }
    }

    // The files are stored corpus by corpus; looping over bufferings outside registers the
    // default-buffer benchmarks together, before the 64 KB ones.
    for (const Buffering &buffering : bufferings) {
        for (const CorpusFile &file : files) {
            if (file.buffering != &buffering)
                continue;
            for (const Contender &c : contenders())
                if (!left_out.count(benchmark_name(file, c.name)))
                    shown_as_best(benchmark::RegisterBenchmark(
                        benchmark_name(file, c.name).c_str(), read_lines, &c, &file));
            for (const Floor &f : floors())
                if (!left_out.count(benchmark_name(file, f.name)))
                    shown_as_best(benchmark::RegisterBenchmark(
                        benchmark_name(file, f.name).c_str(), scan, &f, &file));
        }
    }

    TableReporter reporter(files);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The streams are closed while `files` still owns their buffers, since a buffer given to
    // setvbuf must outlive its stream's use of it.
    for (const CorpusFile &file : files)
        std::fclose(file.stream);
    return 0;
}
