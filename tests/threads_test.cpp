// Calls from several threads at once: on streams of their own, and on
// one shared stream, where each call takes whole lines.
#include "routine_builds.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string numbered_lines(int thread, int count, std::vector<std::string> *expected)
{
    std::string input;
    for (int i = 0; i < count; i++) {
        std::string key = "t" + std::to_string(thread) + "_" + std::to_string(i);
        input += "  " + key + " =\t value \\\n   " + std::to_string(i * 7) + "  # note\n\n";
        expected->push_back(key + " = value " + std::to_string(i * 7));
    }
    return input;
}

TEST(Threads, EachOnItsOwnStream)
{
    const int threads = 8, lines = 2000;
    std::vector<std::thread> workers;
    std::vector<int> failures(threads, 0);
    for (int t = 0; t < threads; t++) {
        workers.emplace_back([t, &failures] {
            std::vector<std::string> expected;
            TestStream stream(numbered_lines(t, lines, &expected), 512);
            int counter = 0;
            size_t length = 0;
            size_t seen = 0;
            while (char *line = vintrel_readline(stream.get(), &counter, &length)) {
                if (seen >= expected.size() || expected[seen] != std::string(line, length) ||
                    counter != static_cast<int>(3 * seen + 2))
                    failures[t]++;
                seen++;
                std::free(line);
            }
            if (seen != expected.size() || counter != 3 * lines)
                failures[t]++;
        });
    }
    for (auto &w : workers)
        w.join();
    EXPECT_EQ(failures, std::vector<int>(threads, 0));
}

// A call holds the stream for the whole line: no line comes back torn,
// none is lost, and the counters add up to every newline in the input,
// whether the threads call vintrel_readline or each reads with a reader
// of its own.
class SharingOneStream : public testing::TestWithParam<bool> {};

TEST_P(SharingOneStream, EachCallGetsWholeLines)
{
    const bool readers = GetParam();
    std::vector<std::string> expected;
    std::string input;
    for (int t = 0; t < 4; t++)
        input += numbered_lines(t, 50000, &expected);
    TestStream stream(input, 4096);

    const int threads = 6;
    std::vector<std::vector<std::string>> got(threads);
    std::vector<int> counters(threads, 0);
    std::vector<std::thread> workers;
    // All start reading together: where starting a thread is slow (as
    // under Wine), the first could otherwise read the whole stream alone.
    std::atomic<int> ready{0};
    for (int t = 0; t < threads; t++) {
        workers.emplace_back([t, readers, &stream, &got, &counters, &ready] {
            for (ready++; ready < threads;)
                std::this_thread::yield();
            if (readers) {
                vintrel_reader reader = {};
                reader.stream = stream.get();
                while (vintrel_next(&reader) == VINTREL_LINE)
                    got[t].emplace_back(reader.line, reader.length);
                counters[t] = reader.line_counter;
                vintrel_release(&reader);
                return;
            }
            size_t length = 0;
            while (char *line = vintrel_readline(stream.get(), &counters[t], &length)) {
                got[t].emplace_back(line, length);
                std::free(line);
            }
        });
    }
    for (auto &w : workers)
        w.join();

    std::vector<std::string> all;
    int newlines = 0;
    for (int t = 0; t < threads; t++) {
        all.insert(all.end(), got[t].begin(), got[t].end());
        newlines += counters[t];
    }
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_TRUE(all == expected);
    EXPECT_EQ(newlines, static_cast<int>(std::count(input.begin(), input.end(), '\n')));
}

// Built without a lock, callers must not share a stream.
std::vector<bool> when_calls_lock()
{
    if (!vintrel_build_as_built.locks)
        return {};
    return {false, true};
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SharingOneStream);
INSTANTIATE_TEST_SUITE_P(Threads, SharingOneStream, testing::ValuesIn(when_calls_lock()),
                         [](const auto &info) { return info.param ? "Readers" : "Readline"; });

} // namespace
