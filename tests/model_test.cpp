// The library against the reference model on pseudo-random inputs made
// of the bytes that matter to the format, with read errors and
// allocation failures mixed in.  The fuzzer explores further; this runs
// everywhere the suite runs, the PowerPC target included.
#include "differential.h"
#include "test_locale.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace {

// Dense in the bytes with rules, or mostly plain so that lines grow long.
std::string random_input(std::mt19937 &random, size_t length, bool dense)
{
    static const char special[] = "ab\\#\n \t\r\v\f\\\n\n  \\ \x00\xa0\xff";
    static const char plain[] = "abcdefghijklmnopqrstuvwxyz0123456789 \\\n";
    std::string input;
    for (size_t i = 0; i < length; i++) {
        if (dense)
            input += special[random() % (sizeof special - 1)];
        else
            input += random() % 64 == 0 ? special[random() % (sizeof special - 1)]
                                        : plain[random() % (sizeof plain - 1)];
    }
    return input;
}

DifferentialCase random_case(std::mt19937 &random, int i)
{
    DifferentialCase c;
    bool dense = i % 2 == 0;
    c.input = random_input(random, random() % (dense ? 100 : 1500), dense);
    c.count = random() % 4 != 0;
    c.measure = random() % 4 != 0;
    c.first_counter = random() % 8 == 0 ? 2147483646 : 0;
    c.buffer_size = 1 + random() % 40;
    if (random() % 3 == 0)
        c.fail_read_at = random() % (c.input.size() + 1);
    if (random() % 3 == 0)
        c.fail_allocation = 1 + static_cast<int>(random() % 8);
    return c;
}

TEST(Model, AgreesOnRandomInputs)
{
    std::mt19937 random(20261222);
    for (int i = 0; i < 20000; i++) {
        std::string error = differential_check(random_case(random, i));
        ASSERT_EQ(error, "") << "case " << i;
    }
}

// The same in a locale where 0xA0, which the inputs are full of, is a
// space.
TEST(Model, AgreesInALocaleWithMoreWhitespace)
{
    if (!use_test_locale())
        GTEST_SKIP() << "the test locale was not built (localedef or its sources missing)";
    use_c_locale();
    std::mt19937 random(20261223);
    for (int i = 0; i < 5000; i++) {
        DifferentialCase c = random_case(random, i);
        c.test_locale = true;
        std::string error = differential_check(c);
        ASSERT_EQ(error, "") << "case " << i;
    }
}

// Checks every input of up to `longest` bytes drawn from the bytes the
// format treats apart, one of each class; empty when all agree, otherwise
// the first difference and its input.
std::string check_every_input(size_t longest, bool test_locale)
{
    static const char bytes[] = {'a', ' ', '\t', '\n', '\\', '#', '\0', '\xa0'};
    const size_t kinds = sizeof bytes;
    size_t count = 1;
    for (size_t length = 0; length <= longest; length++, count *= kinds) {
        for (size_t n = 0; n < count; n++) {
            DifferentialCase c;
            c.test_locale = test_locale;
            for (size_t i = 0, rest = n; i < length; i++, rest /= kinds)
                c.input += bytes[rest % kinds];
            std::string error = differential_check(c);
            if (!error.empty())
                return error + " (input " + std::to_string(n) + " of length " +
                       std::to_string(length) + ")";
        }
    }
    return "";
}

// Every input of up to six bytes, in the C locale and in the test locale
// (where 0xA0 is a space).
TEST(Model, AgreesOnEverySmallInput)
{
    EXPECT_EQ(check_every_input(6, false), "");
    if (use_test_locale()) {
        use_c_locale();
        EXPECT_EQ(check_every_input(6, true), "") << "in the test locale";
    }
}

// Once another thread has been started, calls lock the stream and
// register the cancellation handler, and reach the reading loop by a path
// of their own: the same cases again, and every input of up to five bytes.
TEST(Model, AgreesWithAnotherThreadStarted)
{
    std::thread([] {}).join();
    std::mt19937 random(20261222);
    for (int i = 0; i < 20000; i++)
        ASSERT_EQ(differential_check(random_case(random, i)), "") << "case " << i;
    EXPECT_EQ(check_every_input(5, false), "");
}

// Runs of plain bytes long enough to make the buffer grow several times,
// with the allocation failing at each growth in turn.
TEST(Model, AgreesWhenEachGrowthFails)
{
    std::string input = "key = ";
    for (int i = 0; i < 700; i++)
        input += i % 9 == 8 ? " \\\n  " : "v";
    input += "\nnext line\n";
    for (int fail = 0; fail <= 6; fail++) {
        DifferentialCase c;
        c.input = input;
        c.fail_allocation = fail;
        ASSERT_EQ(differential_check(c), "") << "failing allocation " << fail;
    }
}

} // namespace
