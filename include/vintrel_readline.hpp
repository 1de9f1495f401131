// SPDX-License-Identifier: MIT
// C++17 ranges over the logical lines of a stream, a string or an
// istream (vintrel_lines(3)).
//
//     vintrel::reader lines(fp);                 // or a string_view, an istream
//     for (const auto &line : lines)
//         use(line.first_line, line.text);       // valid until the next line
//     if (lines.status() != VINTREL_END)
//         report(lines.status_text());
//     if (lines.too_long().count)
//         report_too_long(lines.too_long().first_line);
//
//     for (auto &line : vintrel::lines(fp))      // each line its own block
//         keep(std::move(line.storage));
//
// vintrel::reader reads the whole input, leaving out and counting the
// lines longer than its longest (too_long()); its loop ends at the first
// call that gives no line and tells why in status(); it throws nothing of
// its own.  vintrel::lines throws std::bad_alloc when memory runs out
// (built without exceptions, it aborts), and ends at the end of input or
// a read error, which its status() tells apart.  Both are input ranges
// that read a line as they advance; a thread cancelled inside a read
// unwinds through them.
#ifndef VINTREL_READLINE_HPP
#define VINTREL_READLINE_HPP

#if __cplusplus < 201703L
#error "vintrel_readline.hpp needs C++17 or later"
#else

#include "vintrel_readline.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <iterator>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
// The C++ library's buffers kept in step with a FILE, which std::cin and
// std::cout have unless sync_with_stdio(false), seen where it names them
// and the program can tell a buffer's type; and whether a FILE holds
// output, where the C library tells it.
#if defined(__GLIBCXX__) && (defined(__GXX_RTTI) || defined(__cpp_rtti)) &&                        \
    __has_include(<ext/stdio_sync_filebuf.h>)
#include <ext/stdio_sync_filebuf.h>
#include <typeinfo>
#define VINTREL_SEES_STDIO_BUFFERS 1
#if __has_include(<stdio_ext.h>)
#include <stdio_ext.h>
#define VINTREL_SEES_PENDING_OUTPUT 1
#if __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>
#endif
#endif
#endif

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

// The end of either range.
struct sentinel {};

// The iterator of either range, an input iterator and no more: it reads a
// line as it advances, and compares only with the sentinel.  One made by
// default is at the end.  `View` gives current(), advance() and ended().
template <class View, class Element>
class range_iterator {
public:
    using iterator_concept = std::input_iterator_tag;
    using value_type = std::remove_const_t<Element>;
    using difference_type = std::ptrdiff_t;

    range_iterator() = default;
    explicit range_iterator(View *view) noexcept : view_(view) {}

    Element &operator*() const noexcept { return view_->current(); }
    Element *operator->() const noexcept { return &view_->current(); }
    range_iterator &operator++()
    {
        view_->advance();
        return *this;
    }
    void operator++(int) { ++*this; }

    friend bool operator==(const range_iterator &it, sentinel) noexcept { return it.done(); }
    friend bool operator!=(const range_iterator &it, sentinel s) noexcept { return !(it == s); }
    friend bool operator==(sentinel s, const range_iterator &it) noexcept { return it == s; }
    friend bool operator!=(sentinel s, const range_iterator &it) noexcept { return !(it == s); }

private:
    bool done() const noexcept { return !view_ || view_->ended(); }

    View *view_ = nullptr;
};

// A line of a reader: its text views the reader's block, valid until the
// reader reads the next line.
struct borrowed_line {
    std::string_view text;
    int first_line = 0;
    int last_line = 0;
};

// A reader's options: none (a literal 0, or {}), VINTREL_CRLF,
// VINTREL_SKIP_BOM, or the two or'd together; any other unsigned only
// when named, as options(bits).  So a length is never taken for them, on
// any target, even where size_t is unsigned: 0 is taken only as a
// literal, through std::nullptr_t.
class options {
public:
    constexpr options() noexcept = default;
    constexpr options(std::nullptr_t) noexcept {}
    template <class Bits, std::enable_if_t<std::is_same_v<Bits, vintrel_option>, int> = 0>
    constexpr options(Bits chosen) noexcept : bits_(chosen)
    {
    }
    template <class Bits, std::enable_if_t<std::is_same_v<Bits, unsigned>, int> = 0>
    constexpr explicit options(Bits bits) noexcept : bits_(bits)
    {
    }
    constexpr unsigned bits() const noexcept { return bits_; }

private:
    unsigned bits_ = 0;
};

// A vintrel_reader as a range of its lines.  The loop reads the whole
// input: a line longer than max_length is left out of it and counted in
// too_long(); the loop ends at the first call that gives no line, and
// status() then tells what it was, VINTREL_END after every line.
// begin() reads the first line; after a loop that ended at
// VINTREL_READ_ERROR it goes on with the line the error cut (clearerr
// the stream first), and otherwise it returns an iterator at the current
// line, or at the end.  A reader moves, block and all; the one moved
// from is left released and ended.
class reader {
public:
    using sentinel = vintrel::sentinel;
    using iterator = range_iterator<reader, const borrowed_line>;

    // Lines longer than max_length that the loop left out: how many so
    // far, and the physical lines of the first.
    struct too_long_lines {
        std::size_t count = 0;
        int first_line = 0;
        int last_line = 0;
    };

    // The options and the longest line are vintrel_reader's; the counter
    // starts at `line_counter`, the newlines already read from the source.
    explicit reader(std::FILE *stream, vintrel::options chosen = {}, std::size_t max_length = 0,
                    int line_counter = 0) noexcept
    {
        vintrel_init(&state_, stream);
        set(chosen, max_length, line_counter);
    }

    // The lines of `text`, read in place: the caller keeps its bytes,
    // unchanged, while the reader reads them (a temporary string would
    // not live long enough, and is refused).
    explicit reader(std::string_view text, vintrel::options chosen = {}, std::size_t max_length = 0,
                    int line_counter = 0) noexcept
    {
        vintrel_init_memory(&state_, text.data(), text.size());
        set(chosen, max_length, line_counter);
    }
    template <class Traits, class Allocator>
    explicit reader(std::basic_string<char, Traits, Allocator> &&, vintrel::options = {},
                    std::size_t = 0, int = 0) = delete;

    // The lines of `in`, read as its state bits allow: its end (eofbit)
    // is the end of input; a stream already failed (failbit or badbit)
    // when the reader asks it for bytes is a read error with EBADF, as a
    // FILE that cannot be read; one that fails in the read, EIO.  The
    // bytes it holds are taken as they come, so an interactive stream
    // gives a line as soon as it has one; the reader holds those it took
    // past the line.  An exception the stream is set to throw comes out
    // of the loop, as from reading the stream itself.  An istream whose
    // buffer is the C++ library's own kept in step with a FILE (std::cin's,
    // unless sync_with_stdio(false)) gives one byte a read: the reader
    // reads that FILE itself, flushes the istream's tie() before each line
    // and sets its state bits as reading it would, eofbit and failbit at
    // the end and badbit on a read error.
    explicit reader(std::istream &in, vintrel::options chosen = {}, std::size_t max_length = 0,
                    int line_counter = 0) noexcept
    {
        if (std::FILE *file = stdio_file(in.rdbuf())) {
            vintrel_init(&state_, file);
            stdio_ = &in;
        } else {
            vintrel_init_function(&state_, read_stream, &in);
        }
        set(chosen, max_length, line_counter);
    }
    ~reader() { vintrel_release(&state_); }
    reader(reader &&other) noexcept { take(other); }
    reader &operator=(reader &&other) noexcept
    {
        if (this != &other) {
            vintrel_release(&state_);
            take(other);
        }
        return *this;
    }

    // Reads the first line, where the loop has not begun.  A thread
    // cancelled in the read unwinds through it.
    iterator begin() &
    {
        if (!started_ || status_ == VINTREL_READ_ERROR) {
            started_ = true;
            advance();
        }
        return iterator(this);
    }
    iterator begin() && = delete;
    sentinel end() const noexcept { return {}; }

    // What the last call found: VINTREL_LINE inside the loop, after it
    // VINTREL_END, VINTREL_READ_ERROR (the bytes and lines of the line it
    // cut are in state()), VINTREL_NO_MEMORY or VINTREL_UNKNOWN_OPTION;
    // VINTREL_END before the first begin().  A call that an exception
    // interrupted is VINTREL_READ_ERROR.
    int status() const noexcept { return status_; }
    const char *status_text() const noexcept { return vintrel_status_text(status_); }
    const too_long_lines &too_long() const noexcept { return too_long_; }
    // The C reader underneath: its counter, and the line numbers of the
    // last call.
    const vintrel_reader &state() const noexcept { return state_; }

private:
    friend iterator;
    void set(vintrel::options chosen, std::size_t max_length, int line_counter) noexcept
    {
        state_.options = chosen.bits();
        state_.max_length = max_length;
        state_.line_counter = line_counter;
    }

    // Takes over the reading of `other`, which is left a reader of
    // nothing, ended.
    void take(reader &other) noexcept
    {
        state_ = other.state_;
        stdio_ = other.stdio_;
        started_ = other.started_;
        status_ = other.status_;
        current_ = other.current_;
        too_long_ = other.too_long_;
        vintrel_init_memory(&other.state_, nullptr, 0);
        other.stdio_ = nullptr;
        other.started_ = true;
        other.status_ = VINTREL_END;
        other.too_long_ = {};
    }

    // The FILE that `buffer` is kept in step with, where it is the C++
    // library's own buffer that is; null for any other.
    static std::FILE *stdio_file(std::streambuf *buffer) noexcept
    {
#ifdef VINTREL_SEES_STDIO_BUFFERS
        using stdio_buffer = __gnu_cxx::stdio_sync_filebuf<char>;
        if (buffer && typeid(*buffer) == typeid(stdio_buffer))
            return static_cast<stdio_buffer *>(buffer)->file();
#endif
        (void)buffer;
        return nullptr;
    }

    // Whether flushing `out` would write anything: asked of its FILE
    // where it is kept in step with one, under the FILE's lock where
    // another thread could write it.  Flushing per line what holds
    // nothing would cost a sixth of the time of reading short lines.
    static bool has_output(std::ostream &out) noexcept
    {
#ifdef VINTREL_SEES_PENDING_OUTPUT
        if (std::FILE *file = stdio_file(out.rdbuf())) {
#if __has_include(<sys/single_threaded.h>)
            if (__libc_single_threaded)
                return __fpending(file) != 0;
#endif
            flockfile(file);
            bool pending = __fpending(file) != 0;
            funlockfile(file);
            return pending;
        }
#endif
        (void)out;
        return true;
    }

    // Failed otherwise than by meeting its end: no read gives bytes.
    static bool cannot_be_read(const std::istream &in) noexcept
    {
        return in.bad() || (in.fail() && !in.eof());
    }

    // The first byte waits for the stream; the rest are those it holds
    // already.
    static std::ptrdiff_t read_stream(void *context, char *buffer, std::size_t size)
    {
        std::istream &in = *static_cast<std::istream *>(context);
        if (cannot_be_read(in)) {
            errno = EBADF;
            return -1;
        }
        if (in.get(buffer[0])) {
            std::streamsize more = in.readsome(buffer + 1, static_cast<std::streamsize>(size - 1));
            return 1 + (more > 0 ? more : 0);
        }
        if (in.eof())
            return 0;
        errno = EIO;
        return -1;
    }

    // A call of the reader; on an istream read through its FILE, as the
    // istream would read.
    int next()
    {
        if (!stdio_)
            return vintrel_next(&state_);
        std::istream &in = *stdio_;
        if (std::ostream *tied = in.tie())
            if (has_output(*tied))
                tied->flush();
        if (!in.good()) {
            state_.line = nullptr;
            state_.length = 0;
            if (cannot_be_read(in)) {
                errno = EBADF;
                return VINTREL_READ_ERROR;
            }
            in.setstate(std::ios_base::failbit);
            return VINTREL_END;
        }
        int status = vintrel_next(&state_);
        if (status == VINTREL_END)
            in.setstate(std::ios_base::eofbit | std::ios_base::failbit);
        else if (status == VINTREL_READ_ERROR)
            in.setstate(std::ios_base::badbit);
        return status;
    }

    const borrowed_line &current() const noexcept { return current_; }
    bool ended() const noexcept { return status_ != VINTREL_LINE; }
    // A call that an exception interrupts gives no line: until one ends,
    // the status is a failure.
    void advance()
    {
        status_ = VINTREL_READ_ERROR;
        int status;
        while ((status = next()) == VINTREL_TOO_LONG) {
            if (too_long_.count++ == 0) {
                too_long_.first_line = state_.first_line;
                too_long_.last_line = state_.last_line;
            }
        }
        status_ = status;
        if (status == VINTREL_LINE)
            current_ = {std::string_view(state_.line, state_.length), state_.first_line,
                        state_.last_line};
    }

    vintrel_reader state_ = {};
    std::istream *stdio_ = nullptr; // an istream read through its FILE
    bool started_ = false;
    int status_ = VINTREL_END;
    borrowed_line current_;
    too_long_lines too_long_;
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
    using sentinel = vintrel::sentinel;
    using iterator = range_iterator<lines_view, line>;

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
    // How the loop ended: VINTREL_END, or VINTREL_READ_ERROR where the
    // stream failed or could not be read (errno tells why); VINTREL_LINE
    // while it goes on.
    int status() const noexcept { return status_; }
    const char *status_text() const noexcept { return vintrel_status_text(status_); }

private:
    friend iterator;
    line &current() noexcept { return current_; }
    bool ended() const noexcept { return at_end_; }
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
        at_end_ = !text;
        if (at_end_) {
            // An end-of-file indicator still set is the end, unless the call
            // set the error indicator; neither is a stream that cannot be read.
            bool failed = (!had_error && std::ferror(stream_)) || !std::feof(stream_);
            status_ = failed ? VINTREL_READ_ERROR : VINTREL_END;
            if (failed && errno == 0)
                errno = EBADF;
        }
        if (errno == 0)
            errno = saved_errno;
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
    int status_ = VINTREL_LINE;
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
