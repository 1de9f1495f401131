// The library against the reference model on pseudo-random inputs made
// of the bytes that matter to the format, with read errors and
// allocation failures mixed in, through each build of the routine, each
// entry point and each path into the reading loop.  The reader's cases
// draw its options and a longest line too.  The fuzzer explores further;
// this runs everywhere the suite runs, the PowerPC target included.
#include "differential.h"
#include "test_locale.h"
#include "test_policy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <thread>
#include <vector>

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

// vintrel_readline, or the reader: of a stream, of bytes in memory, or of
// a read function.
enum class Entry { readline, reader, memory, function };

bool is_reader(Entry entry) { return entry != Entry::readline; }

Source source_of(Entry entry)
{
    return entry == Entry::memory ? Source::memory
                                  : entry == Entry::function ? Source::function : Source::stream;
}

const char *name_of(Path path) { return path == Path::alone ? "alone" : "shared"; }

const char *name_of(Entry entry)
{
    const char *const names[] = {"readline", "reader", "memory_reader", "function_reader"};
    return names[static_cast<int>(entry)];
}

// A build, the path into its loop and the entry a case calls.
struct ModelParam {
    const RoutineBuild *build;
    Path path;
    Entry entry;
};

void PrintTo(const ModelParam &p, std::ostream *out)
{
    *out << p.build->name << ", " << name_of(p.path) << ", " << name_of(p.entry);
}

std::string param_name(const testing::TestParamInfo<ModelParam> &info)
{
    return std::string(info.param.build->name) + "_" + name_of(info.param.path) + "_" +
           name_of(info.param.entry);
}

// Every build, path and entry that the build has and the test policy
// chooses (test_policy.h).  A build without a lone thread's path has the
// shared one only.  A reader of memory or of a read function takes no
// lock, and reads every byte as the blocks path does whatever the way of
// reading streams: the shared path of one build of each scan covers it.
std::vector<ModelParam> model_params()
{
    std::vector<ModelParam> params;
    std::vector<int> scans_seen;
    for (const RoutineBuild &build : routine_builds()) {
        if (!way_chosen("VINTREL_TESTED_WAYS", build.name) || !way_chosen("VINTREL_MODEL_WAYS", build.name))
            continue;
        const bool first_of_its_scan = std::find(scans_seen.begin(), scans_seen.end(),
                                                 build.info->scans_with_sse2) == scans_seen.end();
        scans_seen.push_back(build.info->scans_with_sse2);
        for (Entry entry : {Entry::readline, Entry::reader, Entry::memory, Entry::function}) {
            if (!chosen("VINTREL_MODEL_ENTRIES", name_of(entry),
                        {"readline", "reader", "memory_reader", "function_reader"}))
                continue;
            for (Path path : {Path::alone, Path::shared}) {
                if (!chosen("VINTREL_MODEL_PATHS", name_of(path), {"alone", "shared"}))
                    continue;
                if (source_of(entry) == Source::stream
                        ? path == Path::shared || build.info->lone_thread_path
                        : path == Path::shared && first_of_its_scan)
                    params.push_back({&build, path, entry});
            }
        }
    }
    return params;
}

// The enumerations run on one path of each build and entry: both paths
// run the same loop, and the locked one differs only in the lock and the
// handler, which the random cases cover.  That is the lone thread's
// where the build has it, and the shared one elsewhere, or, where the
// enumerations do not run in full, none.  `ways` is the choice of the
// ways it runs for.
std::vector<ModelParam> enumerated(const char *ways)
{
    const bool in_full = chosen("VINTREL_ENUMERATIONS_IN_FULL");
    std::vector<ModelParam> params;
    for (const ModelParam &p : model_params()) {
        const bool alone_there = p.build->info->lone_thread_path && source_of(p.entry) == Source::stream;
        if (way_chosen(ways, p.build->name) &&
            (p.path == Path::alone || (in_full && !alone_there)))
            params.push_back(p);
    }
    return params;
}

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

// A case of the model's, on its path.
class ModelCase : public testing::TestWithParam<ModelParam> {
protected:
    void SetUp() override
    {
        if (GetParam().path == Path::shared)
            std::thread([] {}).join();
        else
            ASSERT_TRUE(process_has_one_thread()) << "a thread was started before the case";
    }

    const RoutineBuild &build() const { return *GetParam().build; }
    Entry entry() const { return GetParam().entry; }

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

class Model : public ModelCase {};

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

#ifdef VINTREL_HAVE_TEST_LOCALES
// The same in a locale where 0xA0, 0x7F, 0x1F and 0xE0, which the inputs
// are full of, are whitespace.
TEST_P(Model, AgreesInALocaleWithMoreWhitespace)
{
    if (!use_test_locale())
        GTEST_SKIP() << "the test locale was not built: localedef failed on its sources";
    use_c_locale();
    EXPECT_EQ(check_random_cases(build(), entry(), 5000, true), "");
}
#endif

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
class EverySmallInput : public ModelCase {};

TEST_P(EverySmallInput, AgreesWithTheModel)
{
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
class ReaderOptions : public ModelCase {};

TEST_P(ReaderOptions, AgreeOnEverySmallInput)
{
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
// blocks at odd places and a large one, in both locales.  A stream's
// reader that reads one byte at a time has no blocks.
class EveryOffsetOfABlock : public ModelCase {};

TEST_P(EveryOffsetOfABlock, AgreesOnSmallInputs)
{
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
class MemoryEnds : public ModelCase {};

TEST_P(MemoryEnds, AtEveryOffsetOfABlock)
{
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

// A test policy may choose none of a suite's builds (test_policy.h).
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Model);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(EverySmallInput);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ReaderOptions);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(EveryOffsetOfABlock);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(MemoryEnds);

// The parameters of `params` that `keep` keeps.
template <class Keep>
std::vector<ModelParam> only(const std::vector<ModelParam> &params, Keep keep)
{
    std::vector<ModelParam> kept;
    for (const ModelParam &p : params)
        if (keep(p))
            kept.push_back(p);
    return kept;
}

INSTANTIATE_TEST_SUITE_P(EachBuild, Model, testing::ValuesIn(model_params()), param_name);
INSTANTIATE_TEST_SUITE_P(EachBuild, EverySmallInput,
                         testing::ValuesIn(enumerated("VINTREL_EVERY_INPUT_WAYS")), param_name);
INSTANTIATE_TEST_SUITE_P(EachBuild, ReaderOptions,
                         testing::ValuesIn(only(enumerated("VINTREL_EVERY_OPTION_WAYS"),
                                                [](const ModelParam &p) { return is_reader(p.entry); })),
                         param_name);
INSTANTIATE_TEST_SUITE_P(EachBuild, EveryOffsetOfABlock,
                         testing::ValuesIn(only(enumerated("VINTREL_EVERY_OFFSET_WAYS"),
                                                [](const ModelParam &p) {
                                                    return source_of(p.entry) != Source::stream ||
                                                           p.build->info->reads_held_bytes;
                                                })),
                         param_name);
INSTANTIATE_TEST_SUITE_P(EachBuild, MemoryEnds,
                         testing::ValuesIn(only(model_params(),
                                                [](const ModelParam &p) { return p.entry == Entry::memory; })),
                         param_name);

} // namespace
