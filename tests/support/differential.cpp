#include "differential.h"

#include "allocation_watch.h"
#include "reference_model.h"
#include "streams.h"
#include "test_locale.h"
#include "vintrel_readline.h"

#include <algorithm>
#include <cstddef>
#include <cctype>
#include <cerrno>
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
    // Reads fail from `source->fail_at` on, or there once (`flaky`).
    ModelInput(failing_source *source, size_t buffer_size, bool flaky);
    ~ModelInput();
    ModelInput(const ModelInput &) = delete;
    ModelInput &operator=(const ModelInput &) = delete;

    FILE *get() const { return stream_; }  // null if it cannot be made
    long position() const;                 // as ftell tells it
#ifdef _WIN32
    static const bool fails_reads = false;  // it ends where reads would fail
#else
    static const bool fails_reads = true;
#endif

private:
    FILE *stream_ = nullptr;
    std::vector<char> buffer_;
#if defined(_WIN32) && !defined(_UCRT)
    // A stream of msvcrt over bytes in memory, as its own string
    // functions make one: reads take the bytes and then find the end.  A
    // stream it did not open is locked through the critical section that
    // follows it.  Such a stream never sets its end-of-file indicator;
    // this one has it set from the start, which msvcrt's reads pass over,
    // so that a reader finds the end it would find in a file.
    struct InMemory {
        FILE stream;
        CRITICAL_SECTION lock;
        std::string bytes;
    } memory_;
#endif
};

#if defined(_WIN32) && !defined(_UCRT)
ModelInput::ModelInput(failing_source *source, size_t, bool) : memory_()
{
    memory_.bytes.assign(source->bytes, source->fail_at);
    InitializeCriticalSection(&memory_.lock);
    memory_.stream._base = memory_.stream._ptr = &memory_.bytes[0];
    memory_.stream._cnt = static_cast<int>(memory_.bytes.size());
    memory_.stream._bufsiz = memory_.stream._cnt;
    memory_.stream._flag = _IOREAD | _IOSTRG | _IOEOF;
    memory_.stream._file = -1;
    stream_ = &memory_.stream;
}

ModelInput::~ModelInput() { DeleteCriticalSection(&memory_.lock); }

long ModelInput::position() const { return static_cast<long>(stream_->_ptr - stream_->_base); }
#else
ModelInput::ModelInput(failing_source *source, size_t buffer_size, bool flaky) : buffer_(buffer_size)
{
#ifdef _WIN32
    (void)flaky;
    stream_ = file_holding(source->bytes, source->fail_at, nullptr, 4096);
#else
    stream_ = flaky ? open_flaky_stream(source) : open_failing_stream(source);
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

// The calls of vintrel_readline, until it returns null for good.
std::string compare_readline(const DifferentialCase &c, ModelStream &model, FILE *stream,
                             const ModelInput &input)
{
    int counter = c.first_counter;
    for (size_t call = 0;; call++) {
        ModelLine want = model_readline(model);
        const size_t untouched = 0xdeadbeef;
        size_t length = untouched;
        char *line = c.build->readline(stream, c.count ? &counter : nullptr,
                                       c.measure ? &length : nullptr);
        long position = input.position();

        std::string error;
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
        if (!error.empty() || (!line && !want.out_of_memory))
            return error;
    }
}

std::string numbers(int first, int last)
{
    return std::to_string(first) + "-" + std::to_string(last);
}

// A read function over the case's bytes: it gives them `chunk` at a
// time, and fails at `fail_at` (once, or from there on) with EIO.
struct FunctionSource {
    const std::string *bytes;
    size_t served;
    size_t fail_at;
    bool once;
    size_t chunk;
};

ptrdiff_t read_from(void *context, char *buffer, size_t size)
{
    FunctionSource &source = *static_cast<FunctionSource *>(context);
    if (source.served == source.fail_at) {
        if (source.once)
            source.fail_at = std::string::npos;
        errno = EIO;
        return -1;
    }
    size_t n = std::min({size, source.chunk, source.bytes->size() - source.served});
    if (source.fail_at != std::string::npos)
        n = std::min(n, source.fail_at - source.served);
    std::memcpy(buffer, source.bytes->data() + source.served, n);
    source.served += n;
    return static_cast<ptrdiff_t>(n);
}

// The calls of a reader, until it reports the end, or a read error that
// does not pass, then its release.  A failure that passes is cleared
// after the read error, and the reader goes on with the line it cut; one
// that does not is read into once more, which must report the same.  A
// stream's position is the model's, and so is the place of a reader of
// memory; a read function's reader holds bytes past the line.
std::string compare_reader(const DifferentialCase &c, ModelStream &model, FILE *stream,
                           const ModelInput &input)
{
    vintrel_reader reader;
    FunctionSource function{&c.input, 0, std::min(c.fail_read_at, c.input.size()), c.fail_once,
                            c.buffer_size ? c.buffer_size : 1};
    if (c.fail_read_at == std::string::npos || (c.fail_read_at >= c.input.size() && !c.fail_once))
        function.fail_at = std::string::npos;
    // The bytes in memory end where reading past them faults.
    const char *bytes = guarded_copy(c.input.data(), c.input.size());
    if (!bytes)
        bytes = c.input.data();
    if (c.source == Source::memory)
        vintrel_init_memory(&reader, bytes, c.input.size());
    else if (c.source == Source::function)
        vintrel_init_function(&reader, read_from, &function);
    else
        vintrel_init(&reader, stream);
    if (c.options.crlf)
        reader.options |= VINTREL_CRLF;
    if (c.options.skip_bom)
        reader.options |= VINTREL_SKIP_BOM;
    reader.max_length = c.options.max_length;
    reader.line_counter = c.first_counter;
    std::string error;
    int read_errors = 0;
    for (size_t call = 0; error.empty(); call++) {
        ModelNext want = model_next(model, c.options);
        int status = c.build->next(&reader);
        long position = static_cast<long>(model.position);
        if (c.source == Source::stream)
            position = input.position();
        else if (c.source == Source::memory)
            position = static_cast<const char *>(reader.internal_.source[0]) - bytes;

        bool shows_text = status == VINTREL_LINE || status == VINTREL_TOO_LONG ||
                          status == VINTREL_READ_ERROR;
        if (status != want.status)
            error = describe("status", call, vintrel_status_text(status), vintrel_status_text(want.status));
        else if (shows_text) {
            if (status == VINTREL_LINE)
                error = check_invariants(reader.line, want.text.size());
            else if (reader.line[reader.length] != '\0')
                error = "line is not terminated at its length";
            if (error.empty() && (reader.length != want.text.size() ||
                                  std::memcmp(reader.line, want.text.data(), want.text.size()) != 0))
                error = describe("line", call, std::string(reader.line, reader.length), want.text);
        } else if (reader.line || reader.length)
            error = describe("line", call, "given", "none");
        if (error.empty() && status != VINTREL_END &&
            (reader.first_line != want.first_line || reader.last_line != want.last_line))
            error = describe("line numbers", call, numbers(reader.first_line, reader.last_line),
                             numbers(want.first_line, want.last_line));
        if (error.empty() && reader.line_counter != model.counter)
            error = describe("counter", call, std::to_string(reader.line_counter), std::to_string(model.counter));
        if (error.empty() && position != static_cast<long>(model.position))
            error = describe("position", call, std::to_string(position), std::to_string(model.position));
        if (error.empty() && status == VINTREL_READ_ERROR && errno == 0)
            error = describe("errno", call, "0", "set");
        if (status == VINTREL_END)
            break;
        if (status == VINTREL_READ_ERROR) {
            if (c.fail_once) {
                if (c.source == Source::stream)
                    std::clearerr(stream);
                model_failure_passes(model);
            } else if (++read_errors == 2) {
                break;
            }
        }
    }
    c.build->release(&reader);
    return error;
}

std::string compare_with_model(const DifferentialCase &c)
{
    failing_source source{c.input.data(), c.input.size(), std::min(c.fail_read_at, c.input.size()), 0};
    ModelStream model;
    model.input = c.input;
    // Bytes in memory cannot fail; a read function fails as the stream
    // does, where the stream's reads can fail.  A failure that passes may
    // come where the end would be.
    bool fails = source.fail_at < c.input.size() || (c.fail_once && c.fail_read_at != std::string::npos);
    bool reads_can_fail = ModelInput::fails_reads || c.source == Source::function;
    if (fails && c.source != Source::memory) {
        if (reads_can_fail)
            model.fail_at = source.fail_at;
        else if (!c.fail_once)
            model.input.resize(source.fail_at);
    }
    model.fail_once = c.fail_once;
    model.counter = c.first_counter;
    model.fail_allocation = c.fail_allocation;
    if (!ModelInput::fails_reads && c.fail_once)
        source.fail_at = c.input.size();

    ModelInput input(&source, c.buffer_size, c.fail_once);
    FILE *stream = input.get();
    if (!stream)
        return "cannot open the test stream";

    // A reader of a read function allocates the buffer for its bytes
    // first, which the model leaves out: the allocations after it are
    // the model's.
    const bool buffer_first = c.reader && c.source == Source::function;
    arm_allocation_watch(c.fail_allocation && buffer_first ? c.fail_allocation + 1 : c.fail_allocation);
    std::string error = c.reader ? compare_reader(c, model, stream, input)
                                 : compare_readline(c, model, stream, input);
    const AllocationWatch &watch = allocation_watch();
    std::vector<size_t> sizes = watch.sizes;
    if (buffer_first && !sizes.empty())
        sizes.erase(sizes.begin());
    if (error.empty() && !watch.live.empty())
        error = std::to_string(watch.live.size()) + " blocks left allocated";
    if (error.empty() && sizes != model.sizes)
        error = "allocation sizes: " + sizes_shown(sizes) + ", model " + sizes_shown(model.sizes);
    disarm_allocation_watch();
    return error;
}

} // namespace

const std::vector<RoutineBuild> &routine_builds()
{
    static const std::vector<RoutineBuild> builds(routine_ways, routine_ways + routine_way_count);
    return builds;
}

void PrintTo(const RoutineBuild &build, std::ostream *out) { *out << build.info->way; }

// The case, for a failure message.
std::string described(const DifferentialCase &c)
{
    std::string text = "input \"";
    for (unsigned char b : c.input) {
        static const char hex[] = "0123456789abcdef";
        if (b >= 0x20 && b < 0x7f && b != '\\' && b != '"')
            text += static_cast<char>(b);
        else
            text = text + "\\x" + hex[b >> 4] + hex[b & 15];
    }
    text += "\"";
    static const char *const sources[] = {"", " of memory", " of a read function"};
    if (c.reader)
        text += std::string(", reader") + sources[static_cast<int>(c.source)] +
                (c.options.crlf ? " crlf" : "") +
                (c.options.skip_bom ? " skip_bom" : "") + " max_length " +
                std::to_string(c.options.max_length);
    if (c.fail_read_at != std::string::npos)
        text += (c.fail_once ? ", one read fails at " : ", reads fail from ") +
                std::to_string(c.fail_read_at);
    if (c.fail_allocation)
        text += ", allocation " + std::to_string(c.fail_allocation) + " fails";
    return text + ", buffer " + std::to_string(c.buffer_size);
}

std::string differential_check(const DifferentialCase &c)
{
    if (c.test_locale && !use_test_locale())
        return "the test locale is not available";
    std::string error = compare_with_model(c);
    use_c_locale();
    if (!error.empty())
        error += " [" + described(c) + "]";
    return error;
}

DifferentialCase case_from_bytes(const uint8_t *data, size_t size)
{
    DifferentialCase c;
    if (size < 5)
        return c;
    uint8_t flags = data[0];
    c.count = !(flags & 1);
    c.measure = !(flags & 2);
    c.first_counter = (flags & 4) ? INT_MAX - 1 : 0;
    static const size_t buffer_sizes[16] = {0, 1, 2, 3, 5, 7, 16, 17, 19, 31, 33, 64, 100, 257, 4096, 65536};
    c.buffer_size = buffer_sizes[(flags >> 3) & 15];
    c.test_locale = flags & 0x80;
    c.fail_allocation = data[1] < 0x80 ? 0 : data[1] - 0x7f;
    if (data[2] & 0x80) {
        c.fail_read_at = static_cast<size_t>(data[2] & 0x3f) << 8 | data[3];
        c.fail_once = (data[2] & 0x40) && (data[4] & 3);
    }
    // vintrel_readline, or the reader of each source, with its options
    // and longest line.
    uint8_t reader = data[4];
    static const Source sources[3] = {Source::stream, Source::memory, Source::function};
    static const size_t caps[16] = {0, 1, 2, 3, 4, 5, 8, 15, 16, 17, 31, 126, 127, 128, 255, 1000};
    c.reader = (reader & 3) != 0;
    if (c.reader)
        c.source = sources[(reader & 3) - 1];
    c.options.crlf = reader & 4;
    c.options.skip_bom = reader & 8;
    c.options.max_length = caps[reader >> 4];
    c.input.assign(reinterpret_cast<const char *>(data) + 5, size - 5);
    return c;
}
