/*
 * Gives readers with different calling conventions and line ownership one shape, so that the same
 * generic code can time and check them. Each call struct turns a reading function into a call that
 * takes a stream and a length and returns null when reading stops, and it holds whatever state
 * lasts between lines. Lines wraps such a call behind LineReader for checking, while read_all
 * makes the call directly for timing. The two tables pair these instantiations with names, and
 * differing_readers goes through both tables to compare the text each reader gives with that of
 * the first contender.
 */
#include "contenders.h"

#include "peers.h"
#include "routine_builds.h"

#include <vintrel_readline.h>

#include <sys/mman.h>
#include <sys/stat.h>

#include <cstdlib>
#include <type_traits>
#include <utility>

#ifdef VINTREL_BENCH_VARIANT_FUNCTION
// Another source of the routine, named by VINTREL_BENCH_VARIANT_SOURCE.
extern "C" char *VINTREL_BENCH_VARIANT_FUNCTION(FILE *, int *, size_t *);
#endif

namespace {

// Readers whose lines are malloc'd for the caller: the routine's builds
// and the peers that work as it does.
template <char *(*Read)(FILE *, int *, size_t *)>
struct RoutineCall {
    // Kept across calls, so the count runs on through a pass; a new call object starts again at
    // zero.
    int counter = 0;
    char *operator()(FILE *stream, size_t *length) { return Read(stream, &counter, length); }
};

// The destructor frees only the physical-line buffer, because each returned line passes to the
// caller.
struct GetlineCall {
    getline_reader reader = {nullptr, 0, nullptr, 0};
    ~GetlineCall() { std::free(reader.physical); }
    char *operator()(FILE *stream, size_t *length) { return getline_next(&reader, stream, length); }
};

#ifdef VINTREL_BENCH_FPARSELN
struct FparselnCall {
    char *operator()(FILE *stream, size_t *length) { return fparseln_next(stream, length); }
};
#endif

// Readers that keep the line in a buffer of their own: the reader of
// each build of the routine, ...
template <int (*Next)(vintrel_reader *), void (*Release)(vintrel_reader *)>
struct ReaderCall {
    vintrel_reader reader = {};
    ~ReaderCall() { Release(&reader); }
    const char *operator()(FILE *stream, size_t *length)
    {
        // The call object is built before it is given a stream, so the stream is set here on every
        // call.
        reader.stream = stream;
        // Any status but VINTREL_LINE becomes null, so an error ends the caller's loop just as the
        // end of input does.
        if (Next(&reader) != VINTREL_LINE)
            return nullptr;
        *length = reader.length;
        // The const return type marks the line as the reader's own: owns_its_lines sees it, and
        // nobody frees the pointer.
        return reader.line;
    }
};

// The same reader over the stream's file mapped into memory, as a
// program that has its bytes at hand reads them: mapped at the first
// call, with its pages brought in at once.
template <int (*Next)(vintrel_reader *), void (*Release)(vintrel_reader *)>
struct MemoryReaderCall {
    vintrel_reader reader = {};
    void *mapped = nullptr;
    size_t size = 0;
    ~MemoryReaderCall()
    {
        // The reader was set up over the mapping, so it is released while those pages are still
        // there.
        Release(&reader);
        if (mapped)
            munmap(mapped, size);
    }
    const char *operator()(FILE *stream, size_t *length)
    {
        // After the first successful mapping the stream is not looked at again. With an empty file
        // `mapped` stays null, so each call sets the reader up anew over zero bytes.
        if (!mapped && !map(stream))
            return nullptr;
        if (Next(&reader) != VINTREL_LINE)
            return nullptr;
        *length = reader.length;
        return reader.line;
    }
    bool map(FILE *stream)
    {
        struct stat file;
        if (fstat(fileno(stream), &file) != 0)
            std::abort();
        size = static_cast<size_t>(file.st_size);
        int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
        flags |= MAP_POPULATE;
#endif
        // mmap refuses a length of zero, so an empty file gets a null pointer instead. The offset
        // is 0, so reading starts at the head of the file wherever the stream stands.
        mapped = size ? mmap(nullptr, size, PROT_READ, flags, fileno(stream), 0) : nullptr;
        if (mapped == MAP_FAILED)
            std::abort();
        vintrel_init_memory(&reader, mapped, size);
        return true;
    }
};

// ... and the floors and peers that reuse one block.
template <const char *(*Next)(reused_block *, FILE *, size_t *)>
struct ReusedBlockCall {
    // Starts empty; the block grows through realloc as lines need it, which is why free releases
    // it.
    reused_block block = {nullptr, 0};
    ~ReusedBlockCall() { std::free(block.data); }
    const char *operator()(FILE *stream, size_t *length) { return Next(&block, stream, length); }
};

// Unlike GetlineCall, the line stays in the reader for the next call, so both buffers are freed
// here.
struct ReusedGetlineCall {
    getline_reader reader = {nullptr, 0, nullptr, 0};
    ~ReusedGetlineCall()
    {
        std::free(reader.physical);
        std::free(reader.line);
    }
    const char *operator()(FILE *stream, size_t *length)
    {
        return getline_next_reused(&reader, stream, length);
    }
};

// Ownership is read from the return type alone: exactly `char *` means the caller frees, `const
// char *` means the reader keeps the line. Changing a call operator's return type therefore
// changes who frees. The null arguments are never used, since decltype does not evaluate the call.
template <class Call>
constexpr bool owns_its_lines = std::is_same_v<decltype(std::declval<Call &>()(nullptr, nullptr)), char *>;

template <class Call>
class Lines final : public LineReader {
public:
    bool next(FILE *stream, std::string_view *line) override
    {
        // The previous line goes before the next is read, so an earlier view is dead even when
        // this call finds the end.
        release();
        size_t length = 0;
        const char *text = call_(stream, &length);
        if constexpr (owns_its_lines<Call>)
            owned_ = const_cast<char *>(text);
        *line = std::string_view(text, text ? length : 0);
        return text != nullptr;
    }
    ~Lines() override { release(); }

private:
    void release()
    {
        // Freeing null does nothing, which covers readers that keep their own lines; clearing the
        // pointer stops the destructor from freeing a line twice.
        std::free(owned_);
        owned_ = nullptr;
    }
    Call call_;
    char *owned_ = nullptr;
};

template <class Call>
std::unique_ptr<LineReader> make() { return std::make_unique<Lines<Call>>(); }

template <class Call>
size_t read_all(FILE *stream)
{
    Call call;
    size_t total = 0, length = 0;
    // `auto` keeps the call's own pointer type, so an owned line can go to free without a cast. An
    // empty line would not stop the loop; only null does.
    while (auto line = call(stream, &length)) {
        total += length;
        if constexpr (owns_its_lines<Call>)
            std::free(line);
    }
    return total;
}

size_t copy_scan_into_page(FILE *stream)
{
    // copy_scan starts the buffer again when it is full and returns where it stopped, so 10000
    // bytes give 10000 - 2 * 4096 = 1808, not the total.
    static char buffer[4096];
    return copy_scan(stream, buffer, sizeof buffer);
}

// These are kept physical lines, neither joined nor normalised, so the total can differ from a
// contender's on the same input.
size_t floor_lines(FILE *stream)
{
    size_t total = 0, length = 0;
    while (char *line = floor_next(stream, &length)) {
        total += length;
        std::free(line);
    }
    return total;
}

using FloorLinesReused = ReusedBlockCall<floor_next_reused>;
using GetcLoop = ReusedBlockCall<getc_loop_next>;
using NormalisingFloor = RoutineCall<normalising_floor_next>;

// The normalising floor into its one block, counting newlines as the
// reader does.
struct NormalisingFloorReused {
    reused_block block = {nullptr, 0};
    int counter = 0;
    ~NormalisingFloorReused() { std::free(block.data); }
    const char *operator()(FILE *stream, size_t *length)
    {
        return normalising_floor_next_reused(&block, stream, &counter, length);
    }
};

} // namespace

const std::vector<Contender> &contenders()
{
    using Readline = RoutineCall<vintrel_readline>;
    using Reader = ReaderCall<vintrel_next, vintrel_release>;
    using Bytes = RoutineCall<vintrel_readline_bytes>;
    using ReaderBytes = ReaderCall<vintrel_next_bytes, vintrel_release_bytes>;
    using Fgetc = RoutineCall<vintrel_readline_fgetc>;
    using Memory = MemoryReaderCall<vintrel_next, vintrel_release>;
    using MemoryBytes = MemoryReaderCall<vintrel_next_bytes, vintrel_release_bytes>;
    // Built at the first call and kept until exit, so pointers handed out by contender_by_name
    // stay valid. The first entry is the reference for differing_readers and must stay first.
    static const std::vector<Contender> all = {
        {"vintrel_readline", "vintrel_readline", true, make<Readline>, read_all<Readline>},
        {"vintrel_next", "vintrel_next", true, make<Reader>, read_all<Reader>},
        {"vintrel_next_memory", "vintrel_next", true, make<Memory>, read_all<Memory>},
#ifdef VINTREL_BENCH_VARIANT_FUNCTION
        {VINTREL_BENCH_VARIANT_NAME, VINTREL_BENCH_VARIANT_FUNCTION_NAME, true,
         make<RoutineCall<VINTREL_BENCH_VARIANT_FUNCTION>>,
         read_all<RoutineCall<VINTREL_BENCH_VARIANT_FUNCTION>>},
#endif
        {"getline+normaliser", "getline_next", false, make<GetlineCall>, read_all<GetlineCall>},
        {"getline+normaliser+reuse", "getline_next_reused", false, make<ReusedGetlineCall>,
         read_all<ReusedGetlineCall>},
#ifdef VINTREL_BENCH_FPARSELN
        {"fparseln+collapse", "fparseln_next", false, make<FparselnCall>, read_all<FparselnCall>},
#endif
        {"byte_at_a_time", "vintrel_readline_bytes", false, make<Bytes>, read_all<Bytes>},
        {"reader_byte_at_a_time", "vintrel_next_bytes", false, make<ReaderBytes>,
         read_all<ReaderBytes>},
        {"memory_byte_path_build", "vintrel_next_bytes", false, make<MemoryBytes>,
         read_all<MemoryBytes>},
        {"fgetc_loop", "vintrel_readline_fgetc", false, make<Fgetc>, read_all<Fgetc>},
    };
    return all;
}

const std::vector<Floor> &floors()
{
    // The first four have no reader because they do not give normalised logical lines, and
    // comparing them would always be meaningless.
    static const std::vector<Floor> all = {
        {"bare_scan", "bare_scan", bare_scan, nullptr},
        {"copy_scan", "copy_scan", copy_scan_into_page, nullptr},
        {"floor_lines", "floor_next", floor_lines, nullptr},
        {"floor_lines_reuse", "floor_next_reused", read_all<FloorLinesReused>, nullptr},
        {"getc_loop_reuse", "getc_loop_next", read_all<GetcLoop>, make<GetcLoop>},
        {"normalising_floor", "normalising_floor_next", read_all<NormalisingFloor>,
         make<NormalisingFloor>},
        {"normalising_floor_reuse", "normalising_floor_next_reused",
         read_all<NormalisingFloorReused>, make<NormalisingFloorReused>},
    };
    return all;
}

const Contender *contender_by_name(const std::string &name)
{
    for (const Contender &c : contenders())
        if (name == c.name)
            return &c;
    return nullptr;
}

const Floor *floor_by_name(const std::string &name)
{
    for (const Floor &f : floors())
        if (name == f.name)
            return &f;
    return nullptr;
}

std::string read_everything(LineReader &reader, FILE *stream)
{
    std::string all;
    std::string_view line;
    while (reader.next(stream, &line)) {
        all.append(line);
        // The newline after each line makes the splits count: "a" then "b" gives "a\nb\n", while
        // "ab" gives "ab\n".
        all += '\n';
    }
    return all;
}

std::vector<std::string> differing_readers(FILE *stream)
{
    // Rewinding also clears the end-of-file mark left by an earlier pass.
    std::rewind(stream);
    std::string expected = read_everything(*contenders().front().make(), stream);
    std::vector<std::string> differing;
    // Takes the reader over, so its buffers or mapping are gone once the check is done.
    auto check = [&](const char *name, std::unique_ptr<LineReader> reader) {
        std::rewind(stream);
        if (read_everything(*reader, stream) != expected)
            differing.push_back(name);
    };
    for (auto c = contenders().begin() + 1; c != contenders().end(); ++c)
        check(c->name, c->make());
    for (const Floor &f : floors())
        if (f.make)
            check(f.name, f.make());
    return differing;
}
