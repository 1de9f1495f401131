// How the range reports running out of memory, in one program made of
// translation units built with exceptions (this one) and without
// (lines_without_exceptions.cpp).  Both are built without inlining, so
// that each unit calls the range's member functions by name: if the two
// builds shared names, the linker would keep one body for both.  The
// routine is linked statically, its allocations routed through the
// allocation watch, so that one can be made to fail.
#include "vintrel_readline.hpp"

#include "allocation_watch.h"
#include "support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

int count_lines_without_exceptions(std::FILE *stream);

namespace {

int count_lines(std::FILE *stream)
{
    int count = 0;
    for (auto &line : vintrel::lines(stream)) {
        (void)line;
        count++;
    }
    return count;
}

struct Input {
    std::FILE *stream = pipe_holding("first\nsecond\n");
    ~Input()
    {
        if (stream)
            std::fclose(stream);
    }
};

enum class Stale { none, error, end_of_file };

struct StaleIndicator {
    const char *what;
    Stale set;
};

void PrintTo(const StaleIndicator &c, std::ostream *out) { *out << c.what; }

// A stream's indicator set before the loop says nothing about memory: the
// failure is reported all the same.
const StaleIndicator stale_cases[] = {{"clean stream", Stale::none},
                                      {"stale error indicator", Stale::error},
                                      {"stale end-of-file indicator", Stale::end_of_file}};

class OutOfMemory : public testing::TestWithParam<StaleIndicator> {
protected:
    void SetUp() override
    {
        ASSERT_NE(input.stream, nullptr);
        if (GetParam().set == Stale::error) {
            EXPECT_EQ(std::fputc('x', input.stream), EOF);  // writing a read-only stream
            ASSERT_TRUE(std::ferror(input.stream));
        }
        if (GetParam().set == Stale::end_of_file) {
            while (std::fgetc(input.stream) != EOF) {
            }
            ASSERT_TRUE(std::feof(input.stream));
        }
    }
    Input input;
};

TEST_P(OutOfMemory, ThrowsWithExceptions)
{
    WatchedAllocations watched(1);
    EXPECT_THROW(count_lines(input.stream), std::bad_alloc);
}

// An exception thrown here instead would end in std::terminate; the
// handler tells that apart from the abort, which on Windows ends the
// program with exit code 3.
TEST_P(OutOfMemory, AbortsWithoutExceptions)
{
#ifdef _WIN32
    const auto aborted = testing::ExitedWithCode(3);
#else
    const auto aborted = testing::KilledBySignal(SIGABRT);
#endif
    EXPECT_EXIT(
        {
            std::set_terminate([] { std::_Exit(4); });
            WatchedAllocations watched(1);
            count_lines_without_exceptions(input.stream);
            std::_Exit(0);
        },
        aborted, "");
}

INSTANTIATE_TEST_SUITE_P(Lines, OutOfMemory, testing::ValuesIn(stale_cases),
                         [](const auto &info) { return test_name(info.param.what); });

TEST(Lines, BothBuildsReadEveryLine)
{
    Input with, without;
    ASSERT_NE(with.stream, nullptr);
    ASSERT_NE(without.stream, nullptr);
    EXPECT_EQ(count_lines(with.stream), 2);
    EXPECT_EQ(count_lines_without_exceptions(without.stream), 2);
}

} // namespace
