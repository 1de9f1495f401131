/* SPDX-License-Identifier: MIT */
/* The public header as version 1.1 shipped it, kept as it was, for the
   test of a program built against that version. */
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
#define VINTREL_MALLOC __attribute__((__malloc__))
#define VINTREL_USE_RESULT __attribute__((__warn_unused_result__))
#else
#define VINTREL_NONNULL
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
   byte order mark first in the stream is skipped. */
#define VINTREL_CRLF 0x1u
#define VINTREL_SKIP_BOM 0x2u

/* What a call of vintrel_next reports.  Above zero a line was read and
   the loop goes on; zero is the end; below zero, a failure. */
enum vintrel_status {
    VINTREL_LINE = 1,            /* the next line, in `line` and `length` */
    VINTREL_TOO_LONG = 2,        /* a line longer than `max_length`, read and left out */
    VINTREL_END = 0,             /* the input ended */
    VINTREL_READ_ERROR = -1,     /* the stream failed; errno is the C library's */
    VINTREL_NO_MEMORY = -2,      /* the line's block could not grow; its bytes are lost */
    VINTREL_UNKNOWN_OPTION = -3  /* an option or reserved field this version does not know */
};

/*
 * A reader: set `stream` (and any option) in a zeroed structure, call
 * vintrel_next until it returns no more than VINTREL_END, then
 * vintrel_release.  The line is kept in a block the reader owns and
 * reuses.  Later versions keep this size: new options take bits of
 * `options` or the reserved space, where zero keeps today's behaviour.
 */
struct vintrel_reader {
    /* Set by the caller before the first call. */
    FILE *stream;
    unsigned options;     /* VINTREL_CRLF | VINTREL_SKIP_BOM, or 0 */
    size_t max_length;    /* longest line given, in bytes; 0 for no bound */
    int line_counter;     /* newline bytes read so far; may start anywhere */
    /* Set by each call. */
    char *line;           /* the line, NUL-terminated, valid to the next call */
    size_t length;        /* its length, NUL bytes inside it counted */
    int first_line;       /* the physical lines it came from: the first */
    int last_line;        /* and the last */
    /* Zero until a later version gives it a use. */
    void *reserved[4];
    /* The library's own. */
    struct {
        char *block;
        size_t capacity;
        unsigned state;
    } internal_;
};

VINTREL_API VINTREL_NONNULL VINTREL_USE_RESULT int vintrel_next(struct vintrel_reader *reader);

/* Releases the reader's block and forgets what it owed; the reader may
   then read again, from where its stream stands, as on a first call. */
VINTREL_API VINTREL_NONNULL void vintrel_release(struct vintrel_reader *reader);

/* A short text for a status, such as "read error". */
VINTREL_API const char *vintrel_status_text(int status);

#ifdef __cplusplus
}
#endif

#endif
