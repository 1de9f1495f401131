#include "contenders.h"

#include <vintrel_readline.h>

#include <bsd/libutil.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>

// The same routine built with one locked fgetc per byte instead of one
// lock per call (see CMakeLists.txt).
extern "C" char *vintrel_readline_fgetc(FILE *, int *, size_t *);

// Collapses whitespace runs of line[0, length) to single spaces in place,
// dropping them at the start and end; returns the new length.
static size_t collapse_whitespace(char *line, size_t length)
{
    size_t kept = 0;
    for (size_t i = 0; i < length; i++) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        if (isspace(c)) {
            if (kept == 0 || line[kept - 1] == ' ')
                continue;
            c = ' ';
        }
        line[kept++] = static_cast<char>(c);
    }
    if (kept > 0 && line[kept - 1] == ' ')
        kept--;
    line[kept] = '\0';
    return kept;
}

struct GetlineState {
    char *physical = nullptr;
    size_t physical_capacity = 0;
    std::vector<char> logical = std::vector<char>(128);
    ~GetlineState() { std::free(physical); }
};

// What a careful user writes with getline: one physical line at a time,
// comment cut with memchr, whitespace collapsed into a reused buffer.
__attribute__((noinline)) const char *getline_next(FILE *stream, GetlineState &state,
                                                   size_t *length)
{
    size_t n = 0;
    for (;;) {
        ssize_t got = getline(&state.physical, &state.physical_capacity, stream);
        if (got < 0)
            break;
        size_t end = static_cast<size_t>(got);
        bool newline = end > 0 && state.physical[end - 1] == '\n';
        if (newline)
            end--;
        if (const void *hash = std::memchr(state.physical, '#', end))
            end = static_cast<size_t>(static_cast<const char *>(hash) - state.physical);
        if (state.logical.size() < n + end + 1)
            state.logical.resize(2 * (n + end + 1));
        char *out = state.logical.data();
        for (size_t i = 0; i < end; i++) {
            unsigned char c = static_cast<unsigned char>(state.physical[i]);
            if (isspace(c)) {
                if (n == 0 || out[n - 1] == ' ')
                    continue;
                c = ' ';
            }
            out[n++] = static_cast<char>(c);
        }
        if (!newline)
            break;
        if (n > 0 && out[n - 1] == '\\') {
            n--;
            continue;
        }
        if (n > 0)
            break;
    }
    if (n > 0 && state.logical[n - 1] == ' ')
        n--;
    if (n == 0)
        return nullptr;
    state.logical[n] = '\0';
    *length = n;
    return state.logical.data();
}

// fparseln joins continuations and cuts comments; blank lines and
// whitespace are left to its caller.
__attribute__((noinline)) char *fparseln_next(FILE *stream, size_t *length)
{
    for (;;) {
        size_t got = 0;
        char *line = fparseln(stream, &got, nullptr, nullptr, 0);
        if (!line)
            return nullptr;
        *length = collapse_whitespace(line, got);
        if (*length > 0)
            return line;
        std::free(line);
    }
}

namespace {

template <char *(*Read)(FILE *, int *, size_t *)>
class MallocedLines : public LineReader {
public:
    ~MallocedLines() override { std::free(line_); }
    const char *next(FILE *stream, size_t *length) override
    {
        std::free(line_);
        line_ = Read(stream, &counter_, length);
        return line_;
    }

private:
    char *line_ = nullptr;
    int counter_ = 0;
};

class GetlineLines : public LineReader {
public:
    const char *next(FILE *stream, size_t *length) override
    {
        return getline_next(stream, state_, length);
    }

private:
    GetlineState state_;
};

class FparselnLines : public LineReader {
public:
    ~FparselnLines() override { std::free(line_); }
    const char *next(FILE *stream, size_t *length) override
    {
        std::free(line_);
        line_ = fparseln_next(stream, length);
        return line_;
    }

private:
    char *line_ = nullptr;
};

template <class Reader>
std::unique_ptr<LineReader> make() { return std::make_unique<Reader>(); }

} // namespace

const std::vector<Contender> &contenders()
{
    static const std::vector<Contender> all = {
        {"vintrel_readline", "vintrel_readline", make<MallocedLines<vintrel_readline>>},
        {"getline+normaliser", "getline_next", make<GetlineLines>},
        {"fparseln", "fparseln_next", make<FparselnLines>},
        {"fgetc_loop", "vintrel_readline_fgetc", make<MallocedLines<vintrel_readline_fgetc>>},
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

std::string read_everything(LineReader &reader, FILE *stream)
{
    std::string all;
    size_t length = 0;
    while (const char *line = reader.next(stream, &length)) {
        all.append(line, length);
        all += '\n';
    }
    return all;
}
