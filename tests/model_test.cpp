// The library against the reference model on pseudo-random inputs made
// of the bytes that matter to the format, with read errors and
// allocation failures mixed in, through each build of the routine, each
// entry point and each path into the reading loop.  The reader's cases
// draw its options and a longest line too.  The fuzzer explores further;
// this runs everywhere the suite runs, the PowerPC target included.
#include "differential.h"
#include "test_locale.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <thread>
#include <tuple>

#if defined(__has_include)
#if __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>
#endif
#endif

namespace {

// Each case runs on one of the two paths into the reading loop: a lone
// thread's, which takes no lock, and the path of a call that other
// threads may share the stream with or cancel, which locks the stream and
// registers the cancellation handler.  Once a thread has been started, a
// process keeps to the second.
enum class Path { alone, shared };

// vintrel_readline, or the reader.
// vintrel_readline, or the reader: of a stream, of bytes in memory, or of
// a read function.
enum class Entry { readline, reader, memory, function };

bool is_reader(Entry entry) { return entry != Entry::readline; }

Source source_of(Entry entry)
{
    return entry == Entry::memory ? Source::memory
                                  : entry == Entry::function ? Source::function : Source::stream;
}

void PrintTo(Path path, std::ostream *out) { *out << (path == Path::alone ? "alone" : "shared"); }
const char *name_of(Entry entry)
{
    const char *const names[] = {"readline", "reader", "memory_reader", "function_reader"};
    return names[static_cast<int>(entry)];
}

void PrintTo(Entry entry, std::ostream *out) { *out << name_of(entry); }

// Whether the C library takes this process to have one thread, as the
// routine asks it.
bool process_has_one_thread()
{
#ifdef _SYS_SINGLE_THREADED_H
    return __libc_single_threaded;
#else
    return false;
#endif
}

// Dense in the bytes with rules, or mostly plain so that lines grow long.
std::string random_input(std::mt19937 &random, size_t length, bool dense)
{
    static const char special[] =
        "ab\\#\n \t\r\v\f\\\n\n  \\ \x00\xa0\xff\x7f\x1f\xe0\r\n\\\r\n\xef\xbb\xbf";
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

// No buffer, small ones that cut blocks anywhere, and large ones.
size_t random_buffer_size(std::mt19937 &random)
{
    static const size_t large[] = {0, 64, 4096, 65536};
    return random() % 4 == 0 ? large[random() % 4] : 1 + random() % 40;
}

// A reader's options: each one half the time, and a longest line of a
// few bytes, around a growth point, or none.
ModelOptions random_options(std::mt19937 &random)
{
    static const size_t caps[] = {1, 2, 3, 7, 16, 40, 126, 127, 128, 129, 255, 256, 600};
    ModelOptions options;
    options.crlf = random() % 2 == 0;
    options.skip_bom = random() % 2 == 0;
    if (random() % 3 != 0)
        options.max_length = caps[random() % (sizeof caps / sizeof caps[0])];
    return options;
}

DifferentialCase random_case(std::mt19937 &random, int i, const RoutineBuild &build, Entry entry)
{
    DifferentialCase c;
    c.build = &build;
    bool dense = i % 2 == 0;
    c.input = random_input(random, random() % (dense ? 100 : 1500), dense);
    if (random() % 8 == 0)
        c.input.insert(0, "\xef\xbb\xbf", random() % 4);
    c.count = random() % 4 != 0;
    c.measure = random() % 4 != 0;
    c.first_counter = random() % 8 == 0 ? 2147483646 : 0;
    c.buffer_size = random_buffer_size(random);
    if (random() % 3 == 0) {
        c.fail_read_at = random() % (c.input.size() + 1);
        c.fail_once = is_reader(entry) && random() % 2 == 0;
    }
    if (random() % 3 == 0)
        c.fail_allocation = 1 + static_cast<int>(random() % 8);
    ModelOptions options = random_options(random);
    if (is_reader(entry)) {
        c.reader = true;
        c.source = source_of(entry);
        c.options = options;
    }
    return c;
}

using ModelParam = std::tuple<RoutineBuild, Path, Entry>;

class Model : public testing::TestWithParam<ModelParam> {
protected:
    void SetUp() override
    {
        // A reader of memory or of a read function takes no lock, and
        // reads every byte as the blocks path does whatever the way of
        // reading streams: one path and the ways of scanning cover it.
        if (source_of(entry()) != Source::stream) {
            if (std::get<Path>(GetParam()) == Path::alone)
                GTEST_SKIP() << "a reader of memory or a read function takes one path";
            if (build().info->way != std::string("as_built") && build().info->way != std::string("words"))
                GTEST_SKIP() << "a reader of memory or a read function reads as as_built does";
        }
        if (std::get<Path>(GetParam()) == Path::shared) {
            std::thread([] {}).join();
            return;
        }
        if (!build().info->lone_thread_path)
            GTEST_SKIP() << "this build has no path of a lone thread: the shared cases cover it";
        ASSERT_TRUE(process_has_one_thread()) << "a thread was started before the case";
    }

    const RoutineBuild &build() const { return std::get<RoutineBuild>(GetParam()); }
    Entry entry() const { return std::get<Entry>(GetParam()); }

    // The enumerations run on one path: both run the same loop, and the
    // locked one differs only in the lock and the handler, which the
    // random cases cover.
    bool enumerated_elsewhere() const
    {
        return std::get<Path>(GetParam()) == Path::shared && build().info->lone_thread_path &&
               source_of(entry()) == Source::stream;
    }

    // A case for this build and entry point, the reader's without options.
    DifferentialCase plain_case() const
    {
        DifferentialCase c;
        c.build = &build();
        c.reader = is_reader(entry());
        c.source = source_of(entry());
        return c;
    }
};

// The same cases for every build.
std::string check_random_cases(const RoutineBuild &build, Entry entry, int count, bool test_locale)
{
    std::mt19937 random(test_locale ? 20261223 : 20261222);
    for (int i = 0; i < count; i++) {
        DifferentialCase c = random_case(random, i, build, entry);
        c.test_locale = test_locale;
        std::string error = differential_check(c);
        if (!error.empty())
            return error + " (case " + std::to_string(i) + ")";
    }
    return "";
}

TEST_P(Model, AgreesOnRandomInputs)
{
    EXPECT_EQ(check_random_cases(build(), entry(), 20000, false), "");
}

// The same in a locale where 0xA0, 0x7F, 0x1F and 0xE0, which the inputs
// are full of, are whitespace.
TEST_P(Model, AgreesInALocaleWithMoreWhitespace)
{
    if (!use_test_locale())
        GTEST_SKIP() << "no test locale here: it is built with localedef, from its sources";
    use_c_locale();
    EXPECT_EQ(check_random_cases(build(), entry(), 5000, true), "");
}

// Checks every input of up to `longest` bytes drawn from `bytes`, each
// set in a frame (the input itself, or padded around); empty when all
// agree, otherwise the first difference and its input.
std::string check_every_input(const std::string &bytes, size_t longest,
                              const std::function<void(DifferentialCase &)> &frame)
{
    const size_t kinds = bytes.size();
    size_t count = 1;
    for (size_t length = 0; length <= longest; length++, count *= kinds) {
        for (size_t n = 0; n < count; n++) {
            DifferentialCase c;
            for (size_t i = 0, rest = n; i < length; i++, rest /= kinds)
                c.input += bytes[rest % kinds];
            frame(c);
            std::string error = differential_check(c);
            if (!error.empty())
                return error + " (input " + std::to_string(n) + " of length " +
                       std::to_string(length) + ")";
        }
    }
    return "";
}

// One byte of each class the format treats apart.
const std::string byte_classes("a \t\n\\#\0\xa0", 8);

// Every input of up to six bytes, in the C locale and in the test locale
// (where 0xA0 is a space), read as the routine reads them: the reader
// without options gives vintrel_readline's lines.
TEST_P(Model, AgreesOnEverySmallInput)
{
    if (enumerated_elsewhere())
        GTEST_SKIP() << "enumerated on the path of a lone thread";
    DifferentialCase plain = plain_case();
    auto as_is = [&](DifferentialCase &c) {
        c.build = plain.build;
        c.reader = plain.reader;
    };
    EXPECT_EQ(check_every_input(byte_classes, 6, as_is), "");
    if (use_test_locale()) {
        use_c_locale();
        auto in_test_locale = [&](DifferentialCase &c) {
            as_is(c);
            c.test_locale = true;
        };
        EXPECT_EQ(check_every_input(byte_classes, 6, in_test_locale), "") << "in the test locale";
    }
}

// The reader's options and longest line on every input of up to five
// bytes of those classes and CR, with the longest line falling at each
// place, and after each start of a byte order mark.
TEST_P(Model, ReaderOptionsAgreeOnEverySmallInput)
{
    if (!is_reader(entry()))
        GTEST_SKIP() << "the options are the reader's";
    if (enumerated_elsewhere())
        GTEST_SKIP() << "enumerated on the path of a lone thread";
    const std::string with_cr = byte_classes + "\r";
    for (size_t cap : {0, 1, 2, 3, 4}) {
        for (const char *start : {"", "\xef", "\xef\xbb", "\xef\xbb\xbf"}) {
            auto framed = [&](DifferentialCase &c) {
                c.build = &build();
                c.reader = true;
                c.input = start + c.input;
                c.options.crlf = true;
                c.options.skip_bom = *start != '\0';
                c.options.max_length = cap;
            };
            ASSERT_EQ(check_every_input(with_cr, *start ? 3 : 5, framed), "")
                << "longest line " << cap << ", after " << std::string(start).size()
                << " bytes of a byte order mark";
        }
    }
}

// A reader that scans several bytes at once can go wrong where a block
// starts or ends: every input of up to four bytes of the classes the scan
// tells apart (0x7F, 0xA0 and 0xE0 are whitespace in the test locale) at every
// offset of a run of word bytes and followed by more, so that each byte
// stands at each place in a block, read through a buffer that cuts the
// blocks at odd places and a large one, in both locales.
TEST_P(Model, AgreesOnSmallInputsAtEveryOffsetOfABlock)
{
    if (enumerated_elsewhere())
        GTEST_SKIP() << "enumerated on the path of a lone thread";
    if (!build().info->reads_held_bytes && source_of(entry()) == Source::stream)
        GTEST_SKIP() << "this build reads one byte at a time";
    DifferentialCase plain = plain_case();
    const bool test_locale = use_test_locale();
    use_c_locale();
    for (bool in_test_locale : {false, true}) {
        if (in_test_locale && !test_locale)
            break;
        for (size_t offset = 0; offset <= 17; offset++) {
            for (size_t buffer_size : {size_t(19), size_t(4096)}) {
                auto padded = [=](DifferentialCase &c) {
                    c.build = plain.build;
                    c.reader = plain.reader;
                    c.input = std::string(offset, 'x') + c.input + std::string(18, 'y') + "\n";
                    c.buffer_size = buffer_size;
                    c.test_locale = in_test_locale;
                };
                ASSERT_EQ(check_every_input("a \t\n\\#\x7f\xa0\xe0", 4, padded), "")
                    << "at offset " << offset << ", buffer of " << buffer_size
                    << (in_test_locale ? ", in the test locale" : "");
            }
        }
    }
}

// Bytes in memory end where reading past them faults (guarded_copy):
// every input of up to four bytes of the classes the scan tells apart,
// after each number of word bytes from none to past a block, so that the
// input's last byte stands at each place in a block and nothing follows.
TEST_P(Model, MemoryEndsAtEveryOffsetOfABlock)
{
    if (source_of(entry()) != Source::memory)
        GTEST_SKIP() << "for a reader of bytes in memory";
    DifferentialCase plain = plain_case();
    for (size_t offset = 0; offset <= 17; offset++) {
        auto ending = [=](DifferentialCase &c) {
            c.build = plain.build;
            c.reader = true;
            c.source = Source::memory;
            c.input = std::string(offset, 'x') + c.input;
        };
        ASSERT_EQ(check_every_input("a \t\n\\#\r\xa0", 4, ending), "") << "after " << offset << " bytes";
    }
}

// Runs of plain bytes long enough to make the buffer grow several times,
// with the allocation failing at each growth in turn.
TEST_P(Model, AgreesWhenEachGrowthFails)
{
    std::string input = "key = ";
    for (int i = 0; i < 700; i++)
        input += i % 9 == 8 ? " \\\n  " : "v";
    input += "\nnext line\n";
    for (size_t buffer_size : {size_t(0), size_t(7), size_t(4096)}) {
        for (int fail = 0; fail <= 6; fail++) {
            DifferentialCase c = plain_case();
            c.input = input;
            c.buffer_size = buffer_size;
            c.fail_allocation = fail;
            ASSERT_EQ(differential_check(c), "")
                << "failing allocation " << fail << ", buffer of " << buffer_size;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    EachBuild, Model,
    testing::Combine(testing::ValuesIn(routine_builds()), testing::Values(Path::alone, Path::shared),
                     testing::Values(Entry::readline, Entry::reader, Entry::memory,
                                     Entry::function)),
    [](const testing::TestParamInfo<ModelParam> &info) {
        return std::string(std::get<RoutineBuild>(info.param).info->way) +
               (std::get<Path>(info.param) == Path::alone ? "_alone" : "_shared") +
               "_" + name_of(std::get<Entry>(info.param));
    });

} // namespace
