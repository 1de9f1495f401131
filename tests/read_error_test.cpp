// A read error is taken as the end of input: a stream that fails after K
// bytes yields what the same input cut at K bytes yields.  An error that
// lasts fails every call.
#include "support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

const char sample[] =
    "# settings\n"
    "name = first  value\\\n"
    "   continued # note\n"
    "\n"
    "  \t\n"
    "path=/a/b\\\n"
    "\\\n"
    "/c\n"
    "tail\\";

TEST(ReadError, FailureAfterKBytesIsTheInputCutAtK)
{
    const std::string input = sample;
    for (size_t k = 0; k <= input.size(); k++) {
        SCOPED_TRACE("failing after " + std::to_string(k) + " bytes");
        TestStream cut(input.substr(0, k));
        ReadAll expected = read_all(cut.get());

        failing_source source{input.data(), input.size(), k, 0};
        FILE *failing = open_failing_stream(&source);
        ASSERT_NE(failing, nullptr);
        ReadAll got = read_all(failing);
        EXPECT_TRUE(k == input.size() || std::ferror(failing));
        std::fclose(failing);

        ASSERT_EQ(got.lines.size(), expected.lines.size());
        for (size_t i = 0; i < got.lines.size(); i++) {
            EXPECT_EQ(got.lines[i].text, expected.lines[i].text);
            EXPECT_EQ(got.lines[i].counter, expected.lines[i].counter);
        }
        EXPECT_EQ(got.final_counter, expected.final_counter);
    }
}

// The reader meets an error that lasts on every call, after clearerr
// too: a caller that clears and calls again tells it from one that passes
// by errno, which is the same each time (`error`, where it is known).
void expect_every_call_fails(FILE *stream, int error)
{
    vintrel_reader reader;
    vintrel_init(&reader, stream);
    int first = 0;
    for (int call = 0; call < 3; call++) {
        SCOPED_TRACE("call " + std::to_string(call));
        errno = 0;
        ASSERT_EQ(vintrel_next(&reader), VINTREL_READ_ERROR);
        if (call == 0)
            first = errno;
        EXPECT_EQ(errno, error ? error : first);
        EXPECT_NE(errno, 0);
        std::clearerr(stream);
    }
    vintrel_release(&reader);
}

TEST(ReadError, ThatLastsFailsEveryCallAfterClearerr)
{
#ifndef _WIN32
    {
        SCOPED_TRACE("a directory opened as a stream");
        FILE *directory = std::fopen(".", "r");
        ASSERT_NE(directory, nullptr);
        expect_every_call_fails(directory, EISDIR);
        std::fclose(directory);
    }
#endif
    SCOPED_TRACE("a stream open only for writing");
    WriteOnlyStream write_only;
    ASSERT_NE(write_only.get(), nullptr);
    expect_every_call_fails(write_only.get(), 0);
}

} // namespace
