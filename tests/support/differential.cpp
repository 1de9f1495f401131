#include "differential.h"

#include "allocation_watch.h"
#include "reference_model.h"
#include "streams.h"
#include "test_locale.h"
#include "vintrel_readline.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The stream a comparison with the model reads, closed with the object:
// the failing stream with a buffer of `buffer_size` bytes (0 for none).
// On Windows it is the bytes before the failure, ending there, which is
// what a read error is to the routine (read_error_test.cpp fails reads
// for real); there a stream's buffer changes nothing the routine does,
// which reads a byte at a time.  With the classic C runtime the stream
// is over memory: a file costs a call to Wine's server, and the model's
// tests make millions.
class ModelInput {
public:
    ModelInput(failing_source *source, size_t buffer_size);
    ~ModelInput();
    ModelInput(const ModelInput &) = delete;
    ModelInput &operator=(const ModelInput &) = delete;

    FILE *get() const { return stream_; }  // null if it cannot be made
    long position() const;                 // as ftell tells it

private:
    FILE *stream_ = nullptr;
    std::vector<char> buffer_;
#if defined(_WIN32) && !defined(_UCRT)
    // A stream of msvcrt over bytes in memory, as its own string
    // functions make one: reads take the bytes and then find the end.  A
    // stream it did not open is locked through the critical section that
    // follows it.
    struct InMemory {
        FILE stream;
        CRITICAL_SECTION lock;
        std::string bytes;
    } memory_;
#endif
};

#if defined(_WIN32) && !defined(_UCRT)
ModelInput::ModelInput(failing_source *source, size_t) : memory_()
{
    memory_.bytes.assign(source->bytes, source->fail_at);
    InitializeCriticalSection(&memory_.lock);
    memory_.stream._base = memory_.stream._ptr = &memory_.bytes[0];
    memory_.stream._cnt = static_cast<int>(memory_.bytes.size());
    memory_.stream._bufsiz = memory_.stream._cnt;
    memory_.stream._flag = _IOREAD | _IOSTRG;
    memory_.stream._file = -1;
    stream_ = &memory_.stream;
}

ModelInput::~ModelInput() { DeleteCriticalSection(&memory_.lock); }

long ModelInput::position() const { return static_cast<long>(stream_->_ptr - stream_->_base); }
#else
ModelInput::ModelInput(failing_source *source, size_t buffer_size) : buffer_(buffer_size)
{
#ifdef _WIN32
    stream_ = file_holding(source->bytes, source->fail_at, nullptr, 4096);
#else
    stream_ = open_failing_stream(source);
    if (stream_ && setvbuf_with(stream_, buffer_.data(), buffer_size) != 0) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
#endif
}

ModelInput::~ModelInput()
{
    if (stream_)
        std::fclose(stream_);
}

long ModelInput::position() const { return std::ftell(stream_); }
#endif

std::string describe(const char *what, size_t call, const std::string &got,
                     const std::string &want)
{
    return std::string(what) + " differs at call " + std::to_string(call) + ": got " + got +
           ", model " + want;
}

// In the locale in use: whitespace other than the space is never stored.
std::string check_invariants(const char *line, size_t length)
{
    if (line[length] != '\0')
        return "line is not terminated at its length";
    for (size_t i = 0; i < length; i++) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == '\n' || c == '#' || (c != ' ' && std::isspace(c)))
            return "line holds a byte it must not";
        if (c == ' ' && (i == 0 || i + 1 == length || line[i + 1] == ' '))
            return "line has a leading, trailing or doubled space";
    }
    return "";
}

std::string sizes_shown(const std::vector<size_t> &sizes)
{
    std::string out;
    for (size_t size : sizes)
        out += (out.empty() ? "" : " ") + std::to_string(size);
    return out;
}

std::string compare_with_model(const DifferentialCase &c)
{
    failing_source source{c.input.data(), c.input.size(), std::min(c.fail_read_at, c.input.size()), 0};
    ModelStream model;
    model.input = c.input.substr(0, source.fail_at);
    model.counter = c.first_counter;
    model.fail_at = c.fail_allocation;

    ModelInput input(&source, c.buffer_size);
    FILE *stream = input.get();
    if (!stream)
        return "cannot open the test stream";

    std::string error;
    int counter = c.first_counter;
    arm_allocation_watch(c.fail_allocation);
    for (size_t call = 0; error.empty(); call++) {
        ModelLine want = model_readline(model);
        const size_t untouched = 0xdeadbeef;
        size_t length = untouched;
        char *line = c.readline(stream, c.count ? &counter : nullptr,
                                c.measure ? &length : nullptr);
        long position = input.position();

        if ((line != nullptr) != want.returned)
            error = describe("result", call, line ? "a line" : "null", want.returned ? "a line" : "null");
        else if (line) {
            error = check_invariants(line, want.text.size());
            if (error.empty() && std::memcmp(line, want.text.data(), want.text.size()) != 0)
                error = describe("line", call, line, want.text);
            if (error.empty() && c.measure && length != want.text.size())
                error = describe("length", call, std::to_string(length), std::to_string(want.text.size()));
        } else if (length != untouched)
            error = describe("length", call, "written", "untouched");
        // Without a counter or a length the line and the position are still
        // checked against the model, which counts and measures: null
        // pointers must change nothing else.
        if (error.empty() && c.count && counter != model.counter)
            error = describe("counter", call, std::to_string(counter), std::to_string(model.counter));
        if (error.empty() && position != static_cast<long>(model.position))
            error = describe("position", call, std::to_string(position), std::to_string(model.position));
        std::free(line);
        if (!line && !want.out_of_memory)
            break;
    }
    const AllocationWatch &watch = allocation_watch();
    if (error.empty() && !watch.live.empty())
        error = std::to_string(watch.live.size()) + " blocks left allocated";
    if (error.empty() && watch.sizes != model.sizes)
        error = "allocation sizes: " + sizes_shown(watch.sizes) + ", model " +
                sizes_shown(model.sizes);
    disarm_allocation_watch();
    return error;
}

} // namespace

const std::vector<RoutineBuild> &routine_builds()
{
    static const std::vector<RoutineBuild> builds = {
        {vintrel_readline, &vintrel_build_as_built},
        {vintrel_readline_words, &vintrel_build_words},
        {vintrel_readline_bytes, &vintrel_build_bytes},
        {vintrel_readline_fgetc, &vintrel_build_fgetc},
    };
    return builds;
}

std::string differential_check(const DifferentialCase &c)
{
    if (c.test_locale && !use_test_locale())
        return "the test locale is not available";
    std::string error = compare_with_model(c);
    use_c_locale();
    return error;
}

DifferentialCase case_from_bytes(const uint8_t *data, size_t size)
{
    DifferentialCase c;
    if (size < 4)
        return c;
    uint8_t flags = data[0];
    c.count = !(flags & 1);
    c.measure = !(flags & 2);
    c.first_counter = (flags & 4) ? INT_MAX - 1 : 0;
    static const size_t buffer_sizes[16] = {0, 1, 2, 3, 5, 7, 16, 17, 19, 31, 33, 64, 100, 257, 4096, 65536};
    c.buffer_size = buffer_sizes[(flags >> 3) & 15];
    c.test_locale = flags & 0x80;
    c.fail_allocation = data[1] < 0x80 ? 0 : data[1] - 0x7f;
    if (data[2] & 0x80)
        c.fail_read_at = static_cast<size_t>(data[2] & 0x7f) << 8 | data[3];
    c.input.assign(reinterpret_cast<const char *>(data) + 4, size - 4);
    return c;
}
