// SPDX-License-Identifier: MIT
// C++17 interface to vintrel_readline: a range over the logical lines of
// a stream.
//
//     for (auto &line : vintrel::lines(fp))
//         use(line.number, line.text);
//
// Each element owns its line (`storage`, released with free); `text` views
// it, and `number` is the line counter after the line was read.  The loop
// ends at end of input or on a read error (check ferror on the stream).
// Running out of memory throws std::bad_alloc instead of ending the loop;
// built without exceptions, it aborts.
#ifndef VINTREL_READLINE_HPP
#define VINTREL_READLINE_HPP

#include "vintrel_readline.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <new>
#include <string_view>

namespace vintrel {

struct free_deleter {
    void operator()(char *p) const noexcept { std::free(p); }
};

using line_ptr = std::unique_ptr<char, free_deleter>;

struct line {
    line_ptr storage;
    std::string_view text;
    int number = 0;
};

class lines_view {
public:
    struct sentinel {};

    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = line;
        using difference_type = std::ptrdiff_t;
        using pointer = line *;
        using reference = line &;

        iterator() = default;
        explicit iterator(lines_view *view) noexcept : view_(view) {}

        line &operator*() const noexcept { return view_->current_; }
        line *operator->() const noexcept { return &view_->current_; }
        iterator &operator++()
        {
            view_->advance();
            return *this;
        }
        void operator++(int) { ++*this; }

        friend bool operator==(const iterator &it, sentinel) noexcept { return it.done(); }
        friend bool operator!=(const iterator &it, sentinel s) noexcept { return !(it == s); }
        friend bool operator==(sentinel s, const iterator &it) noexcept { return it == s; }
        friend bool operator!=(sentinel s, const iterator &it) noexcept { return !(it == s); }

    private:
        bool done() const noexcept { return !view_ || !view_->current_.storage; }

        lines_view *view_ = nullptr;
    };

    // `first_counter` is the counter's value before the first line: the
    // number of newlines already consumed from the stream.
    explicit lines_view(std::FILE *stream, int first_counter = 0) noexcept
        : stream_(stream), counter_(first_counter)
    {
    }

    // Reads the first line; call once per view.
    iterator begin()
    {
        advance();
        return iterator(this);
    }
    sentinel end() const noexcept { return {}; }

    // Newline bytes consumed so far, starting from `first_counter`.
    int counter() const noexcept { return counter_; }

private:
    void advance()
    {
        std::size_t length = 0;
        char *text = vintrel_readline(stream_, &counter_, &length);
        current_.storage.reset(text);
        current_.text = text ? std::string_view(text, length) : std::string_view();
        current_.number = counter_;
        // A null result at neither end of input nor a read error can only
        // be an allocation failure.
        if (!text && !std::feof(stream_) && !std::ferror(stream_)) {
#if defined(__cpp_exceptions)
            throw std::bad_alloc();
#else
            std::abort();
#endif
        }
    }

    std::FILE *stream_;
    int counter_;
    line current_;
};

inline lines_view lines(std::FILE *stream, int first_counter = 0) noexcept
{
    return lines_view(stream, first_counter);
}

} // namespace vintrel

#endif
