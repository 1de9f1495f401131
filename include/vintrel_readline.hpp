// SPDX-License-Identifier: MIT
// C++17 interface to vintrel_readline: a range over the logical lines of
// a stream.
//
//     for (auto &line : vintrel::lines(fp))
//         use(line.number, line.text);
//
// Each element owns its line (`storage`, released with free); `text` views
// it, and `number` is the number, counting from 1 (or from the view's
// `first_counter` plus 1), of the last physical line that went into it:
// the newlines counted, plus one when the call ended at the end of input
// or at a read error, since it then read part of a physical line that has
// no newline.  One input is numbered wrong: a backslash and a newline as
// its very last bytes continue into nothing, and that line is numbered
// one past the end.  An error indicator set before the loop does not move
// the numbers; a read error while it is set goes unseen, and the line it
// cut may be numbered one short.
//
// The loop ends at end of input or on a read error (check ferror on the
// stream after it).  Running out of memory throws std::bad_alloc instead
// of ending the loop; built without exceptions, it aborts.  A null result
// is taken as out of memory when errno became ENOMEM during the call
// (malloc and realloc set it, and so does the routine when a line's size
// would overflow size_t) and the call set neither the end-of-file nor the
// error indicator.  Neither alone tells: the C library may leave ENOMEM
// from an allocation of its own that it did without (glibc then reads
// unbuffered), and an indicator may have been set before the loop.
// errno is left as the routine left it, or as it was if it set none.
//
// The iterator is a C++20 input iterator (iterator_concept) and no more:
// it compares only with the sentinel, and `*it++` is not offered; one
// made by default is at the end.  A view reads its first line on the
// first begin(); later calls return an iterator at the current line, so a
// loop left early goes on, in the next, from the line it stopped at.  An
// element whose storage was moved out keeps its text (now viewing what
// the new owner holds) and its number, and the view goes on past it.
// begin() is not offered on a temporary view, whose iterator would
// dangle: name the view, or loop over it.
#ifndef VINTREL_READLINE_HPP
#define VINTREL_READLINE_HPP

#if __cplusplus < 201703L && !(defined(_MSVC_LANG) && _MSVC_LANG >= 201703L)
#error "vintrel_readline.hpp needs C++17 or later"
#else

#include "vintrel_readline.h"

#include <cerrno>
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

// How running out of memory is reported is part of the mangled name of
// everything below, so that translation units built with and without
// exceptions can share a program, each with its own.
#if defined(__cpp_exceptions)
inline namespace no_memory_throws {
[[noreturn]] inline void no_memory() { throw std::bad_alloc(); }
#else
inline namespace no_memory_aborts {
[[noreturn]] inline void no_memory() { std::abort(); }
#endif

class lines_view {
public:
    struct sentinel {};

    class iterator {
    public:
        using iterator_concept = std::input_iterator_tag;
        using value_type = line;
        using difference_type = std::ptrdiff_t;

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
        bool done() const noexcept { return !view_ || view_->at_end_; }

        lines_view *view_ = nullptr;
    };

    // `first_counter` is the counter's value before the first line: the
    // number of newlines already consumed from the stream.
    explicit lines_view(std::FILE *stream, int first_counter = 0) noexcept
        : stream_(stream), counter_(first_counter)
    {
    }

    iterator begin() &
    {
        if (!started_) {
            started_ = true;
            advance();
        }
        return iterator(this);
    }
    iterator begin() && = delete;
    sentinel end() const noexcept { return {}; }

    // Newline bytes consumed so far, starting from `first_counter`.
    int counter() const noexcept { return counter_; }

private:
    void advance()
    {
        int saved_errno = errno;
        bool had_eof = std::feof(stream_) != 0;
        bool had_error = std::ferror(stream_) != 0;
        errno = 0;
        std::size_t length = 0;
        char *text = vintrel_readline(stream_, &counter_, &length);
        // An indicator tells about this call only if it was clear before.
        bool ended_input = (!had_eof && std::feof(stream_)) || (!had_error && std::ferror(stream_));
        if (!text && errno == ENOMEM && !ended_input)
            no_memory();
        if (errno == 0)
            errno = saved_errno;
        at_end_ = !text;
        current_.storage.reset(text);
        current_.text = std::string_view(text, length);
        current_.number = ended_input ? counter_after(counter_) : counter_;
    }

    // The routine's counter wraps from INT_MAX to INT_MIN; so does this.
    static int counter_after(int counter) noexcept
    {
        return static_cast<int>(static_cast<unsigned>(counter) + 1U);
    }

    std::FILE *stream_;
    int counter_;
    bool started_ = false;
    bool at_end_ = false;
    line current_;
};

inline lines_view lines(std::FILE *stream, int first_counter = 0) noexcept
{
    return lines_view(stream, first_counter);
}

} // inline namespace
} // namespace vintrel

#endif
#endif
