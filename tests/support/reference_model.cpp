#include "reference_model.h"

#include "vintrel_readline.h"

#include <cctype>
#include <climits>

namespace {

bool allocate(ModelStream &stream, size_t size)
{
    stream.sizes.push_back(size);
    return ++stream.allocations != stream.fail_at;
}

// Whitespace is what the C library says, for the locale in use.
bool whitespace(unsigned char c)
{
    return std::isspace(c) != 0;
}

int wrapped(long long n)
{
    return static_cast<int>(static_cast<unsigned>(n));
}

// One logical line as the rules collect it, with no bound: what was
// read, where it began and ended, and every growth of a block of
// `capacity` bytes that holds at most `longest` of it.
struct Collected {
    bool any = false;          // a line, rather than the end of input
    bool out_of_memory = false;
    std::string text;          // before the trailing space is dropped
    long long first_newlines = 0;  // newlines read before its first byte
    long long newlines = 0;        // newlines read in all
    bool at_end = false;           // it met the end of input
    bool last_byte_newline = false;
};

Collected collect(ModelStream &stream, const ModelOptions &options, size_t &capacity,
                  size_t longest)
{
    Collected line;
    std::string &text = line.text;
    const std::string &in = stream.input;
    while (stream.position < in.size()) {
        unsigned char c = static_cast<unsigned char>(in[stream.position++]);
        line.last_byte_newline = false;
        // A CR is told by the byte after it, which is read with it.
        bool read_ahead = false;
        if (c == '\r' && options.crlf && stream.position < in.size()) {
            if (in[stream.position] == '\n')
                continue;
            read_ahead = true;
        }
        if (c == '#') {
            // The comment's end, if any, is a newline handled below.
            size_t newline = in.find('\n', stream.position);
            if (newline == std::string::npos) {
                stream.position = in.size();
                break;
            }
            stream.position = newline + 1;
            c = '\n';
        }
        if (c == '\n') {
            stream.counter = stream.counter == INT_MAX ? INT_MIN : stream.counter + 1;
            line.newlines++;
            line.last_byte_newline = true;
            if (text.empty())
                continue;
            if (text.back() == '\\') {
                text.pop_back();
                continue;
            }
            line.any = true;
            return line;
        }
        if (whitespace(c)) {
            if (text.empty() || text.back() == ' ')
                continue;
            c = ' ';
        }
        if (text.empty())
            line.first_newlines = line.newlines;
        // The block holds capacity - 1 bytes and the terminator, and
        // grows only for bytes within the longest line.
        if (text.size() + 1 == capacity && text.size() < longest) {
            if (!allocate(stream, 2 * capacity)) {
                line.out_of_memory = true;
                stream.position += read_ahead;
                return line;
            }
            capacity *= 2;
        }
        text += static_cast<char>(c);
    }
    line.at_end = true;
    line.any = !text.empty();
    return line;
}

void drop_trailing_space(std::string &text)
{
    while (!text.empty() && whitespace(static_cast<unsigned char>(text.back())))
        text.pop_back();
}

} // namespace

ModelLine model_readline(ModelStream &stream)
{
    ModelLine result;
    size_t capacity = 128;
    if (!allocate(stream, capacity)) {
        result.out_of_memory = true;
        return result;
    }
    Collected line = collect(stream, ModelOptions(), capacity, static_cast<size_t>(-1));
    if (line.out_of_memory) {
        result.out_of_memory = true;
        return result;
    }
    drop_trailing_space(line.text);
    result.returned = line.any && !line.text.empty();
    result.text = line.text;
    return result;
}

ModelNext model_next(ModelStream &stream, const ModelOptions &options)
{
    ModelNext result;
    if (stream.pending) {
        result.status = stream.pending;
        stream.pending = 0;
        return result;
    }
    if (stream.capacity == 0) {
        if (!allocate(stream, 128)) {
            result.status = VINTREL_NO_MEMORY;
            return result;
        }
        stream.capacity = 128;
    }
    if (options.skip_bom && !stream.started &&
        stream.input.compare(stream.position, 3, "\xef\xbb\xbf") == 0)
        stream.position += 3;
    stream.started = true;

    int counter = stream.counter;
    size_t longest = options.max_length ? options.max_length : static_cast<size_t>(-1);
    Collected line = collect(stream, options, stream.capacity, longest);
    int ended = stream.read_error ? VINTREL_READ_ERROR : VINTREL_END;
    if (!line.any && !line.out_of_memory) {
        result.status = ended;
        return result;
    }
    if (line.out_of_memory) {
        result.status = VINTREL_NO_MEMORY;
        return result;
    }
    result.first_line = wrapped(counter + line.first_newlines + 1);
    result.last_line =
        wrapped(counter + line.newlines + (line.at_end && !line.last_byte_newline ? 1 : 0));
    if (line.at_end && stream.read_error)
        stream.pending = VINTREL_READ_ERROR;
    drop_trailing_space(line.text);
    if (line.text.size() > longest) {
        result.status = VINTREL_TOO_LONG;
        return result;
    }
    result.status = VINTREL_LINE;
    result.text = line.text;
    return result;
}
