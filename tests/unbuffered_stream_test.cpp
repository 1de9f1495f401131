// A stream whose buffer the C library cannot allocate.  glibc then reads
// it unbuffered and leaves ENOMEM in errno: no failure of the routine's,
// and the view must not take it for one.  The C library's allocations
// fail here for real, through the replacement allocator linked in.
#include "vintrel_readline.hpp"

#include "c_library_allocations.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct Case {
    const char *what;
    std::string input;
    Numbered want;
};

void PrintTo(const Case &c, std::ostream *out) { *out << c.what << ": " << shown(c.input); }

// The call that meets the refusal ends the input, or returns a line.
const Case cases[] = {
    {"only comments, to the end", "# only\n# comments\n", {}},
    {"lines, the last without a newline", "a\n\nb", {{"a", 1}, {"b", 3}}},
};

class StreamWithoutBuffer : public testing::TestWithParam<Case> {};

TEST_P(StreamWithoutBuffer, IsReadToTheEndWithoutFailure)
{
    const std::string &input = GetParam().input;
    // Written past the stream, which then has no buffer until it reads.
    std::FILE *stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(write(fileno(stream), input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ASSERT_EQ(lseek(fileno(stream), 0, SEEK_SET), 0);

    Numbered seen;
    fail_c_library_allocations(1);
    try {
        for (auto &line : vintrel::lines(stream))
            seen.emplace_back(std::string(line.text), line.number);
    } catch (const std::bad_alloc &) {
        ADD_FAILURE() << "out of memory reported";
    }
    fail_c_library_allocations(0);
    int left = errno;

    // The buffer was refused, and the stream read all the same.
    EXPECT_GT(c_library_allocations_failed(), 0);
    EXPECT_EQ(left, ENOMEM);
    EXPECT_EQ(seen, GetParam().want);
    EXPECT_TRUE(std::feof(stream));
    EXPECT_FALSE(std::ferror(stream));
    std::fclose(stream);
}

INSTANTIATE_TEST_SUITE_P(Lines, StreamWithoutBuffer, testing::ValuesIn(cases),
                         [](const auto &info) { return test_name(info.param.what); });

} // namespace
