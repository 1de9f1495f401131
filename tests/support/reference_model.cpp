#include "reference_model.h"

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

} // namespace

ModelLine model_readline(ModelStream &stream)
{
    ModelLine result;
    size_t capacity = 128;
    if (!allocate(stream, capacity)) {
        result.out_of_memory = true;
        return result;
    }
    std::string &text = result.text;
    const std::string &in = stream.input;

    while (stream.position < in.size()) {
        unsigned char c = static_cast<unsigned char>(in[stream.position++]);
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
            if (text.empty())
                continue;
            if (text.back() == '\\') {
                text.pop_back();
                continue;
            }
            goto finish;
        }
        if (whitespace(c)) {
            if (text.empty() || text.back() == ' ')
                continue;
            c = ' ';
        }
        // The buffer holds capacity - 1 bytes and the terminator.
        if (text.size() + 1 == capacity) {
            capacity *= 2;
            if (!allocate(stream, capacity)) {
                result.out_of_memory = true;
                text.clear();
                return result;
            }
        }
        text += static_cast<char>(c);
    }
    // End of input.
    if (text.empty())
        return result;

finish:
    while (!text.empty() && whitespace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    result.returned = !text.empty();
    return result;
}
