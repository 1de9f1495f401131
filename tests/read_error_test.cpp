// A read error is taken as the end of input: a stream that fails after K
// bytes yields what the same input cut at K bytes yields.
#include "support.h"

#include <gtest/gtest.h>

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

} // namespace
