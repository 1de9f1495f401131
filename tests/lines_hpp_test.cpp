// The C++ range over a stream's logical lines.
#include "vintrel_readline.hpp"

#include "support.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

TEST(Lines, RangeGivesTextNumberAndOwnership)
{
    TestStream stream("# head\nalpha  beta\n\ngamma\\\n delta\nlast");
    std::vector<std::pair<std::string, int>> seen;
    vintrel::line_ptr kept;
    for (auto &line : vintrel::lines(stream.get())) {
        seen.emplace_back(std::string(line.text), line.number);
        // Taking the storage keeps the block past the loop, so its text can still be checked after
        // later lines are read.
        if (line.number == 2)
            kept = std::move(line.storage);
    }
    const std::vector<std::pair<std::string, int>> want = {
        {"alpha beta", 2}, {"gamma delta", 5}, {"last", 5}};
    EXPECT_EQ(seen, want);
    ASSERT_TRUE(kept);
    EXPECT_STREQ(kept.get(), "alpha beta");
}

TEST(Lines, CounterStartsWhereTheCallerSays)
{
    TestStream stream("\nx\n");
    auto view = vintrel::lines(stream.get(), 10);
    auto it = view.begin();
    ASSERT_TRUE(it != view.end());
    EXPECT_EQ(it->text, "x");
    // The blank line takes the counter from 10 to 11, and the newline after x takes it to 12.
    EXPECT_EQ(it->number, 12);
    ++it;
    EXPECT_TRUE(it == view.end());
    EXPECT_EQ(view.counter(), 12);
}

TEST(Lines, EmptyStreamGivesNoLines)
{
    TestStream stream("\n# nothing\n");
    int count = 0;
    for (auto &line : vintrel::lines(stream.get())) {
        (void)line;
        count++;
    }
    EXPECT_EQ(count, 0);
}

} // namespace
