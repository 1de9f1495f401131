#include "reference_model.h"

#include "vintrel_readline.h"

#include <cctype>
#include <climits>

namespace {

bool allocate(ModelStream &stream, size_t size)
{
    stream.sizes.push_back(size);
    return ++stream.allocations != stream.fail_allocation;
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

int line_after(int counter)
{
    return wrapped(static_cast<long long>(counter) + 1);
}

// What one read of the stream gives.
enum class Read { byte, end, error };

Read read(ModelStream &stream, unsigned char &c)
{
    if (stream.position == stream.fail_at)
        return Read::error;
    if (stream.position == stream.input.size())
        return Read::end;
    c = static_cast<unsigned char>(stream.input[stream.position++]);
    return Read::byte;
}

// How collecting a line ended: at its newline, at the end of input, at a
// read error, or, for vintrel_readline, where memory ran out.
enum class Ended { newline, input, error, stopped };

// Adds a byte the rules keep to the line.  The block of `capacity` bytes
// holds capacity - 1 of it and the terminator, and grows only for bytes
// within the longest line; once a growth fails, the rest of the line is
// collected only to be passed over.  False where this byte's growth
// failed.
bool keep(ModelStream &stream, ModelCollection &line, size_t &capacity, size_t longest,
          unsigned char c)
{
    bool grown = true;
    if (!line.out_of_memory && line.text.size() + 1 == capacity && line.text.size() < longest) {
        grown = allocate(stream, 2 * capacity);
        if (grown)
            capacity *= 2;
        else
            line.out_of_memory = true;
    }
    if (line.text.empty())
        line.first_line = line_after(stream.counter);
    line.text += static_cast<char>(c);
    line.on_this_line = true;
    return grown;
}

// Whitespace: a space after a byte of a word, else nothing.
bool keep_whitespace(ModelStream &stream, ModelCollection &line, size_t &capacity, size_t longest)
{
    if (line.text.empty() || line.text.back() == ' ')
        return true;
    return keep(stream, line, capacity, longest, ' ');
}

// Collects a logical line by the rules, a byte at a time, from where
// `line` stands.  For vintrel_readline (`routine`), a read error is the
// end of input and a failed growth ends the line at once.
Ended collect(ModelStream &stream, ModelCollection &line, const ModelOptions &options,
              size_t &capacity, size_t longest, bool routine)
{
    const bool stop_when_out_of_memory = routine;
    line.active = true;
    for (;;) {
        unsigned char c = 0;
        Read got = read(stream, c);
        if (got == Read::error && !routine)
            return Ended::error;
        if (got != Read::byte) {
            // A CR at the end of input is whitespace.
            if (line.after_cr) {
                line.after_cr = false;
                keep_whitespace(stream, line, capacity, longest);
            }
            return Ended::input;
        }
        bool grown = true;
        if (line.after_cr) {
            line.after_cr = false;
            if (c != '\n')
                grown = keep_whitespace(stream, line, capacity, longest);
        }
        line.after_newline = false;
        if (line.in_comment) {
            if (c != '\n')
                continue;
            line.in_comment = false;
        }
        if (!grown && stop_when_out_of_memory)
            return Ended::stopped;
        if (c == '\r' && options.crlf) {
            line.after_cr = true;
        } else if (c == '#') {
            line.in_comment = true;
        } else if (c == '\n') {
            stream.counter = stream.counter == INT_MAX ? INT_MIN : stream.counter + 1;
            line.after_newline = true;
            // Only a backslash collected on this physical line continues
            // it: a line that collected nothing ends the logical line.
            bool continues = line.on_this_line && line.text.back() == '\\';
            line.on_this_line = false;
            if (line.text.empty())
                continue;
            if (!continues)
                return Ended::newline;
            line.text.pop_back();
        } else if (whitespace(c)) {
            grown = keep_whitespace(stream, line, capacity, longest);
        } else {
            grown = keep(stream, line, capacity, longest, c);
        }
        if (!grown && stop_when_out_of_memory)
            return Ended::stopped;
    }
}

void drop_trailing_space(std::string &text)
{
    while (!text.empty() && whitespace(static_cast<unsigned char>(text.back())))
        text.pop_back();
}

// A UTF-8 byte order mark at the start of the stream is skipped; the
// bytes of a start that only begins like one go to the rules.  False
// where a read error stops it within the mark.
bool skip_mark(ModelStream &stream, ModelCollection &line, size_t &capacity, size_t longest)
{
    static const unsigned char mark[] = {0xef, 0xbb, 0xbf};
    while (line.mark < 3 && stream.position != stream.input.size() &&
           static_cast<unsigned char>(stream.input[stream.position]) == mark[line.mark]) {
        if (stream.position == stream.fail_at)
            return line.mark == 0;
        stream.position++;
        line.mark++;
    }
    if (stream.position == stream.fail_at && line.mark > 0 && line.mark < 3)
        return false;
    for (size_t i = 0; line.mark < 3 && i < line.mark; i++) {
        if (whitespace(mark[i]))
            keep_whitespace(stream, line, capacity, longest);
        else
            keep(stream, line, capacity, longest, mark[i]);
    }
    line.mark = 0;
    return true;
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
    ModelCollection line;
    Ended ended = collect(stream, line, ModelOptions(), capacity, static_cast<size_t>(-1), true);
    if (ended == Ended::stopped) {
        result.out_of_memory = true;
        return result;
    }
    drop_trailing_space(line.text);
    result.returned = !line.text.empty();
    result.text = line.text;
    return result;
}

ModelNext model_next(ModelStream &stream, const ModelOptions &options)
{
    ModelNext result;
    if (stream.capacity == 0) {
        if (!allocate(stream, 128)) {
            result.status = VINTREL_NO_MEMORY;
            result.first_line = result.last_line = line_after(stream.counter);
            return result;
        }
        stream.capacity = 128;
    }
    size_t longest = options.max_length ? options.max_length : static_cast<size_t>(-1);
    ModelCollection &line = stream.kept;
    size_t before = stream.position;
    bool resumed = line.active;
    bool in_mark = line.mark || (!resumed && options.skip_bom && !stream.started);
    Ended ended = Ended::error;
    if (!in_mark || skip_mark(stream, line, stream.capacity, longest))
        ended = collect(stream, line, options, stream.capacity, longest, false);
    else
        line.active = true;
    if (stream.position != before || resumed)
        stream.started = true;

    if (ended == Ended::error) {
        // The line is kept for the next call, which goes on with it.
        result.status = VINTREL_READ_ERROR;
        result.last_line = line_after(stream.counter);
        bool begun = !line.text.empty() || line.out_of_memory;
        result.first_line = begun ? line.first_line : result.last_line;
        if (!line.out_of_memory)
            result.text = line.text.substr(0, longest);
        if (!begun && !line.mark && !line.in_comment && !line.after_cr)
            line = ModelCollection();
        return result;
    }
    ModelCollection done = line;
    line = ModelCollection();
    drop_trailing_space(done.text);
    if (done.text.empty()) {
        result.status = VINTREL_END;
        return result;
    }
    result.first_line = done.first_line;
    result.last_line = wrapped(static_cast<long long>(stream.counter) +
                               (ended == Ended::input && !done.after_newline ? 1 : 0));
    if (done.out_of_memory) {
        result.status = VINTREL_NO_MEMORY;
    } else if (done.text.size() > longest) {
        result.status = VINTREL_TOO_LONG;
        result.text = done.text.substr(0, longest);
    } else {
        result.status = VINTREL_LINE;
        result.text = done.text;
    }
    return result;
}

void model_failure_passes(ModelStream &stream)
{
    if (stream.fail_once)
        stream.fail_at = std::string::npos;
}
