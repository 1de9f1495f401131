/* SPDX-License-Identifier: MIT */
/*
 * vintrel - read normalised logical lines from a text stream: comments
 * ("#" to the end of the physical line) removed, lines that end in a
 * backslash joined to the next, every run of whitespace made one space
 * and none kept at either end, blank lines skipped.  A call reads up to
 * and including the newline that ends the line, and never past it.
 *
 * The whole contract is in the manual pages: vintrel_readline(3) for the
 * routine, vintrel_reader(3) for the reader, vintrel_lines(3) for the C++
 * ranges of vintrel_readline.hpp.
 */
#ifndef VINTREL_READLINE_H
#define VINTREL_READLINE_H
/* Aligned by hand, for its readers: clang-format leaves it. */
/* clang-format off */

#include <stddef.h>
#include <stdio.h>

/* On Windows the DLL exports the routines and its users import them;
   users of the static archive define VINTREL_STATIC (its CMake target
   does). */
#if defined(_WIN32) && defined(VINTREL_BUILDING_DLL)
#define VINTREL_API __declspec(dllexport)
#elif defined(_WIN32) && !defined(VINTREL_BUILDING) && !defined(VINTREL_STATIC)
#define VINTREL_API __declspec(dllimport)
#elif defined(VINTREL_BUILDING) && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
#define VINTREL_API __attribute__((__visibility__("default")))
#else
#define VINTREL_API
#endif

/* What the compiler is told of the routines, where it takes it; spelt
   with underscores, which a program's own macros cannot take. */
#if defined(__GNUC__) || defined(__clang__)
#define VINTREL_NONNULL __attribute__((__nonnull__(1)))
#define VINTREL_NONNULL_1_2 __attribute__((__nonnull__(1, 2)))
#define VINTREL_MALLOC __attribute__((__malloc__))
#define VINTREL_USE_RESULT __attribute__((__warn_unused_result__))
#else
#define VINTREL_NONNULL
#define VINTREL_NONNULL_1_2
#define VINTREL_MALLOC
#define VINTREL_USE_RESULT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * The next logical line of `stream`, a NUL-terminated string from malloc
 * that the caller releases with free; null when the input ends (or a
 * read error occurs) before a byte of a further line, or when memory
 * runs out, having released all it allocated.  `line_counter`, if not
 * null, gains 1 for every newline byte consumed; `length_out`, if not
 * null, receives the line's length.
 */
VINTREL_API VINTREL_NONNULL VINTREL_MALLOC VINTREL_USE_RESULT char *
vintrel_readline(FILE *stream, int *line_counter, size_t *length_out);

/* Options of a reader: a CR right before a newline belongs to the
   newline (so a backslash before CR LF continues the line), and a UTF-8
   byte order mark first in the stream is skipped.  In C++ they have a
   type of their own, which converts to unsigned as the C constants are,
   so that a C++ interface can tell them from a length. */
#if defined(__cplusplus) && __cplusplus >= 201103L
enum vintrel_option : unsigned { VINTREL_CRLF = 0x1u, VINTREL_SKIP_BOM = 0x2u };
#define VINTREL_CRLF VINTREL_CRLF
#define VINTREL_SKIP_BOM VINTREL_SKIP_BOM
#else
#define VINTREL_CRLF 0x1u
#define VINTREL_SKIP_BOM 0x2u
#endif

/* What a call of vintrel_next reports.  Above zero a line was read and
   the loop goes on; zero is the end; below zero, a failure. */
enum vintrel_status {
    VINTREL_LINE = 1,            /* the next line, in `line` and `length` */
    VINTREL_TOO_LONG = 2,        /* a line longer than `max_length`, read and left out */
    VINTREL_END = 0,             /* the input ended */
    VINTREL_READ_ERROR = -1,     /* the stream failed; errno is the C library's */
    VINTREL_NO_MEMORY = -2,      /* the line's block could not grow; the line is passed over */
    VINTREL_UNKNOWN_OPTION = -3  /* an option this version does not know */
};

/* A function that gives a reader its bytes (vintrel_init_function): it
   stores from 1 to `size` of them at `buffer` and returns how many, or 0
   at the end of the input, or -1 with errno set when it fails. */
typedef ptrdiff_t vintrel_read_function(void *context, char *buffer, size_t size);

/*
 * A reader: vintrel_init it with a stream (or vintrel_init_memory,
 * vintrel_init_function with another source), set any option, call
 * vintrel_next until it returns no more than VINTREL_END, then
 * vintrel_release.  The line is kept in a block the reader owns and
 * reuses.  Later versions keep this size: new options take bits of
 * `options`, where zero keeps today's behaviour.
 */
struct vintrel_reader {
    /* Set by the caller before the first call. */
    FILE *stream;         /* the source, where it is a stream */
    unsigned options;     /* VINTREL_CRLF | VINTREL_SKIP_BOM, or 0 */
    size_t max_length;    /* longest line given, in bytes; 0 for no bound */
    int line_counter;     /* newline bytes read so far; may start anywhere */
    /* Set by each call. */
    char *line;           /* the line, NUL-terminated, valid to the next call */
    size_t length;        /* its length, NUL bytes inside it counted */
    int first_line;       /* the physical lines it came from: the first */
    int last_line;        /* and the last */
    /* The library's own, zero in a new reader; in the place and of the
       size of version 1.1's reserved space and its own. */
    struct {
        vintrel_read_function *read;
        const void *source[2];  /* memory: its next byte and its end; a read
                                   function: its context and the bytes it gave */
        size_t kept;            /* a line a read error cut: its bytes */
        char *block;
        size_t spanned;         /* and the newlines it spans */
        unsigned state;         /* the rest, and the block's size */
    } internal_;
};

/* Makes `reader` a new reader of `stream`: every other field zero. */
VINTREL_API VINTREL_NONNULL void vintrel_init(struct vintrel_reader *reader, FILE *stream);

/* Makes `reader` a new reader of the `size` bytes at `bytes`, which the
   caller keeps, unchanged, while the reader reads them. */
VINTREL_API VINTREL_NONNULL void vintrel_init_memory(struct vintrel_reader *reader,
                                                     const void *bytes, size_t size);

/* Makes `reader` a new reader of the bytes that `read` gives, called
   with `context`; the reader keeps in a buffer of its own the bytes the
   function gave past the line. */
VINTREL_API VINTREL_NONNULL_1_2 void
vintrel_init_function(struct vintrel_reader *reader, vintrel_read_function *read, void *context);

VINTREL_API VINTREL_NONNULL VINTREL_USE_RESULT int vintrel_next(struct vintrel_reader *reader);

/* Releases the reader's block and forgets a line a read error cut.  The
   reader keeps its source, options and `line_counter`, and may then read
   again from where its source stands: a byte order mark is skipped
   again, and the counter counts on.  Release a reader that has read
   before making it anew with an initializer. */
VINTREL_API VINTREL_NONNULL void vintrel_release(struct vintrel_reader *reader);

/* A short text for a status, such as "read error". */
VINTREL_API const char *vintrel_status_text(int status);

#ifdef __cplusplus
}
#endif

#if defined(__cplusplus) && __cplusplus >= 201103L
/* Options or'd together keep their type. */
constexpr vintrel_option operator|(vintrel_option a, vintrel_option b) noexcept
{
    return static_cast<vintrel_option>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
#endif

/* clang-format on */
#endif
