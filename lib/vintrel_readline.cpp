/* SPDX-License-Identifier: MIT */
#include "vintrel_readline.h"

#include "capacity.h"

#include <ctype.h>
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

/* Set by the build from what the C library offers; each defaults to the
   portable choice.
     VINTREL_HAVE_FLOCKFILE        flockfile and funlockfile: a call holds
                                   the stream's lock for the whole line
     VINTREL_HAVE_GETC_UNLOCKED    with the lock held, bytes are read with
                                   getc_unlocked instead of fgetc
     VINTREL_HAVE_SINGLE_THREADED  __libc_single_threaded: no lock while
                                   the process has one thread
     VINTREL_HAVE_PTHREAD_CLEANUP  pthread_cleanup_push: a thread cancelled
                                   inside a call releases what it holds
   and, with getc_unlocked, the ways a C library shows the bytes its
   stream holds, of which the first found is used:
     VINTREL_HAVE_FREADPTR         __freadptr and __freadptrinc
     VINTREL_HAVE_IO_READ_PTR      the read pointers of glibc's FILE
     VINTREL_HAVE_BSD_FILE_FIELDS  the _p and _r fields of BSD's FILE */
#ifndef VINTREL_HAVE_FLOCKFILE
#define VINTREL_HAVE_FLOCKFILE 0
#endif
#ifndef VINTREL_HAVE_GETC_UNLOCKED
#ifdef _WIN32
/* Every Windows C runtime has _getc_nolock; see read_byte. */
#define VINTREL_HAVE_GETC_UNLOCKED 1
#else
#define VINTREL_HAVE_GETC_UNLOCKED 0
#endif
#endif
#ifndef VINTREL_HAVE_SINGLE_THREADED
#define VINTREL_HAVE_SINGLE_THREADED 0
#endif
#ifndef VINTREL_HAVE_PTHREAD_CLEANUP
#define VINTREL_HAVE_PTHREAD_CLEANUP 0
#endif
#ifndef VINTREL_HAVE_FREADPTR
#define VINTREL_HAVE_FREADPTR 0
#endif
#ifndef VINTREL_HAVE_IO_READ_PTR
#define VINTREL_HAVE_IO_READ_PTR 0
#endif
#ifndef VINTREL_HAVE_BSD_FILE_FIELDS
#define VINTREL_HAVE_BSD_FILE_FIELDS 0
#endif

#if VINTREL_HAVE_SINGLE_THREADED
#include <sys/single_threaded.h>
#endif
#if VINTREL_HAVE_PTHREAD_CLEANUP
#include <pthread.h>
#endif

/* The bytes a stream holds are read in blocks where the build found a way
   to them and bytes are read with getc_unlocked under the call's lock. */
#define VINTREL_READS_BLOCKS                                                  \
    (VINTREL_HAVE_FLOCKFILE && VINTREL_HAVE_GETC_UNLOCKED &&                  \
     (VINTREL_HAVE_FREADPTR || VINTREL_HAVE_IO_READ_PTR || VINTREL_HAVE_BSD_FILE_FIELDS))
#if VINTREL_READS_BLOCKS && VINTREL_HAVE_FREADPTR
#include <stdio_ext.h>
#endif

/* Blocks are scanned with SSE2 where the compiler targets it, a size_t of
   bytes at a time elsewhere (or with VINTREL_SCAN_SSE2=0). */
#ifndef VINTREL_SCAN_SSE2
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#define VINTREL_SCAN_SSE2 1
#else
#define VINTREL_SCAN_SSE2 0
#endif
#endif
#if VINTREL_SCAN_SSE2
#include <emmintrin.h>
#endif

namespace {

/* What a call holds while it reads, the stream's lock and the buffer
   (null until allocated): a thread cancelled in a read must give both
   back.  The buffer is volatile because a cancellation returns into the
   frame that registered the handler, past the changes made to it since. */
struct holding {
    FILE *stream;
    char *volatile data;
};

/* With one thread there is no one to lock out, and only the calling
   thread could start another. */
inline bool only_thread()
{
#if VINTREL_HAVE_SINGLE_THREADED
    return __libc_single_threaded;
#else
    return false;
#endif
}

/* ThreadSanitizer does not see the C library's stream lock, only the
   routine's use of the stream's pointers under it, so it is told. */
#if defined(__SANITIZE_THREAD__)
#define VINTREL_TELLS_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VINTREL_TELLS_TSAN 1
#endif
#endif
#ifndef VINTREL_TELLS_TSAN
#define VINTREL_TELLS_TSAN 0
#endif
#if VINTREL_TELLS_TSAN
#include <sanitizer/tsan_interface.h>
#endif

/* One lock per call makes the call atomic.  Every Windows C runtime
   locks a stream with _lock_file, and no read there is a cancellation
   point.  Under the lock the universal C runtime reads with
   _getc_nolock; msvcrt's is a macro on the FILE's count, which Wine's
   msvcrt leaves below zero on an unbuffered stream, losing a byte pushed
   back after the call, so there each byte is read with fgetc. */
#if defined(_WIN32)
inline void lock_stream(FILE *stream) { _lock_file(stream); }
inline void unlock_stream(FILE *stream) { _unlock_file(stream); }
#elif VINTREL_HAVE_FLOCKFILE
inline void lock_stream(FILE *stream)
{
    flockfile(stream);
#if VINTREL_TELLS_TSAN
    __tsan_acquire(stream);
#endif
}
inline void unlock_stream(FILE *stream)
{
#if VINTREL_TELLS_TSAN
    __tsan_release(stream);
#endif
    funlockfile(stream);
}
#else
inline void lock_stream(FILE *) {}
inline void unlock_stream(FILE *) {}
#endif

#if defined(_WIN32) && defined(_UCRT) && VINTREL_HAVE_GETC_UNLOCKED
inline int read_byte(FILE *stream) { return _getc_nolock(stream); }
#elif !defined(_WIN32) && VINTREL_HAVE_FLOCKFILE && VINTREL_HAVE_GETC_UNLOCKED
inline int read_byte(FILE *stream) { return getc_unlocked(stream); }
#else
inline int read_byte(FILE *stream) { return fgetc(stream); }
#endif

/* The bytes the stream holds in its buffer now, and taking some of them.
   getc_unlocked takes them the same way, one at a time, so a caller sees
   nothing different: position, indicators, pushed-back bytes and the
   next read are what reading them one by one would leave.  Without a way
   in, the stream holds nothing as far as the routine knows, and every
   byte is read with read_byte. */
#if VINTREL_READS_BLOCKS && VINTREL_HAVE_FREADPTR
inline const unsigned char *held_bytes(FILE *stream, size_t *count)
{
    const char *bytes = __freadptr(stream, count);
    if (!bytes)
        *count = 0;
    return reinterpret_cast<const unsigned char *>(bytes);
}
inline void take_bytes(FILE *stream, size_t count) { __freadptrinc(stream, count); }
#elif VINTREL_READS_BLOCKS && VINTREL_HAVE_IO_READ_PTR
inline const unsigned char *held_bytes(FILE *stream, size_t *count)
{
    char *next = stream->_IO_read_ptr, *end = stream->_IO_read_end;
    *count = next < end ? static_cast<size_t>(end - next) : 0;
    return reinterpret_cast<const unsigned char *>(next);
}
inline void take_bytes(FILE *stream, size_t count) { stream->_IO_read_ptr += count; }
#elif VINTREL_READS_BLOCKS && VINTREL_HAVE_BSD_FILE_FIELDS
inline const unsigned char *held_bytes(FILE *stream, size_t *count)
{
    *count = stream->_r > 0 ? static_cast<size_t>(stream->_r) : 0;
    return stream->_p;
}
inline void take_bytes(FILE *stream, size_t count)
{
    stream->_p += count;
    stream->_r -= static_cast<int>(count);
}
#else
inline const unsigned char *held_bytes(FILE *, size_t *count)
{
    *count = 0;
    return nullptr;
}
inline void take_bytes(FILE *, size_t) {}
#endif

/* What a byte is to the format.  0x09-0x0D and 0x20 are taken as
   whitespace and 0x21-0x7E as not, without asking the locale: so they are
   in every ASCII-based locale that has the printable ASCII characters as
   letters, digits and punctuation, as the C library's own do.  The locale
   is asked about the other bytes when they are read.  Space is 0 and a
   byte of a word 1: the reading loop computes with them. */
enum byte_kind : unsigned char { space, word, newline, comment, end_of_input, ask_locale };

constexpr byte_kind kind_by_posix(int c)
{
    if (c == EOF)
        return end_of_input;
    if (c == '\n')
        return newline;
    if (c == '#')
        return comment;
    if (c == ' ' || (c >= '\t' && c <= '\r'))
        return space;
    if (c > ' ' && c < 0x7f)
        return word;
    return ask_locale;
}

/* Built by the compiler, indexed by what a read returns, EOF included:
   one look-up per byte instead of a chain of tests. */
struct byte_kinds {
    byte_kind of[1 + 256];
    constexpr byte_kinds() : of()
    {
        for (int c = EOF; c <= 0xff; c++)
            of[c - EOF] = kind_by_posix(c);
    }
    unsigned operator()(int c) const { return (of - EOF)[c]; }
};
constexpr byte_kinds kind_of;

/* A stretch of bytes that go into the line as they stand: bytes of words,
   and a space after a byte of a word, since that space is what a run of
   whitespace there becomes.  The scan looks at a block of held bytes at
   a time and stores the whole block at the end of the line, which has
   room for it; the line then keeps only the stretch. */
#if VINTREL_SCAN_SSE2
const size_t block_size = 16;

inline size_t stretch_in_block(const unsigned char *bytes, char *to, unsigned after_word)
{
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to), block);
    /* Above 0x20 as a signed byte leaves out 0x80-0xFF too. */
    __m128i printable = _mm_cmpgt_epi8(block, _mm_set1_epi8(' '));
    __m128i apart = _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('#')),
                                 _mm_cmpeq_epi8(block, _mm_set1_epi8(0x7f)));
    unsigned words = static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(apart, printable)));
    unsigned spaces = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(' '))));
    unsigned kept = words | (spaces & (words << 1 | after_word));
    return static_cast<size_t>(__builtin_ctz(~kept));
}
#else
const size_t block_size = sizeof(size_t);

inline bool kept_as_read(unsigned char c, unsigned after_word)
{
    return c == ' ' ? after_word != 0 : kind_of(c) == word;
}

/* A block of bytes side by side in a size_t.  Each test is made on the
   low seven bits of each byte, where no sum carries into the next byte,
   so the marks (the high bit of each byte) stand where their bytes stand,
   in either byte order. */
const size_t ones = SIZE_MAX / 0xff, highs = ones * 0x80, lows = ones * 0x7f;

inline size_t marks_zero(size_t block)
{
    return ~(((block & lows) + lows) | block) & highs;
}

inline size_t stretch_in_block(const unsigned char *bytes, char *to, unsigned after_word)
{
    size_t block;
    memcpy(&block, bytes, sizeof block);
    memcpy(to, &block, sizeof block);
    size_t printable = ((block & lows) + ones * (0x80 - 0x21)) & ~block & highs;
    size_t words = printable & ~marks_zero(block ^ ones * '#') & ~marks_zero(block ^ lows);
    size_t spaces = marks_zero(block ^ ones * ' ');
    /* Every byte kept, and no two spaces side by side: then only the
       first byte's space depends on what came before. */
    if ((words | spaces) == highs && !(spaces & spaces << 8) && (bytes[0] != ' ' || after_word))
        return block_size;
    size_t n = 0;
    for (; n < block_size && kept_as_read(bytes[n], after_word); n++)
        after_word = bytes[n] != ' ';
    return n;
}
#endif

/* Unsigned arithmetic wraps from INT_MAX to INT_MIN as a two's complement
   counter would, where a signed increment would overflow. */
inline void count_newline(int *line_counter)
{
    if (line_counter)
        *line_counter = static_cast<int>(static_cast<unsigned>(*line_counter) + 1U);
}

/* The bytes collected so far, and room for the terminator. */
struct line_buffer {
    char *data;
    char *end;
    /* The last byte of the block, kept for the terminator. */
    char *limit;

    /* Doubles the block when it is full: the capacity is then one more
       than the length. */
    bool grow(holding *held)
    {
        size_t length = static_cast<size_t>(end - data);
        size_t doubled = vintrel_doubled_capacity(length + 1);
        if (!doubled) {
            /* No block that large can exist: the failure realloc would
               report. */
            errno = ENOMEM;
            return false;
        }
        char *grown = static_cast<char *>(realloc(data, doubled));
        if (!grown)
            return false;
        if (held)
            held->data = grown;
        data = grown;
        end = grown + length;
        limit = grown + doubled - 1;
        return true;
    }
};

/* The stream as the reading loop sees it: the held bytes not yet looked
   at, [next, end), and those looked at but not yet taken from the
   stream, [taken, next).  Everything looked at is taken before the
   stream is read further and before the call returns. */
struct input {
    FILE *stream;
    const unsigned char *taken;
    const unsigned char *next;
    const unsigned char *end;

    explicit input(FILE *s) : stream(s) { look(); }

    void look()
    {
        size_t count;
        taken = next = held_bytes(stream, &count);
        end = next + count;
    }

    void take()
    {
        if (next != taken)
            take_bytes(stream, static_cast<size_t>(next - taken));
        taken = next;
    }

    /* The stream's own read fills its buffer again when it is empty. */
    int refill()
    {
        take();
        int c = read_byte(stream);
        look();
        return c;
    }

    int byte() { return next != end ? *next++ : refill(); }

    /* Returns the newline or end of input that ends a comment. */
    int skip_comment()
    {
        for (;;) {
            if (next != end) {
                const void *newline = memchr(next, '\n', static_cast<size_t>(end - next));
                if (newline) {
                    next = static_cast<const unsigned char *>(newline) + 1;
                    return '\n';
                }
                next = end;
            }
            int c = refill();
            if (c == '\n' || c == EOF)
                return c;
        }
    }
};

/* Stores the stretch of bytes that go into the line as they stand, a
   block at a time while the stream holds a whole block and the line has
   room for one. */
inline void store_stretch(input &in, line_buffer &line, unsigned &after_word)
{
    while (static_cast<size_t>(in.end - in.next) >= block_size &&
           static_cast<size_t>(line.limit - line.end) >= block_size) {
        size_t n = stretch_in_block(in.next, line.end, after_word);
        in.next += n;
        line.end += n;
        after_word = line.end[-1] != ' ';
        if (n < block_size)
            return;
    }
}

/* The next byte the rules must look at.  Where the stream's bytes can be
   seen, one that opens a stretch is stored with the stretch first. */
inline int next_byte(input &in, line_buffer &line, unsigned &after_word)
{
    if (VINTREL_READS_BLOCKS && in.next != in.end && kind_of(*in.next) == word)
        store_stretch(in, line, after_word);
    return in.byte();
}

/* Reads one logical line.  Where `held` is not null, it follows the
   buffer for the cancellation handler. */
char *read_line(FILE *stream, int *line_counter, size_t *length_out, holding *held)
{
    char *first = static_cast<char *>(malloc(VINTREL_FIRST_CAPACITY));
    if (!first)
        return nullptr;
    if (held)
        held->data = first;
    line_buffer line = {first, first, first + VINTREL_FIRST_CAPACITY - 1};
    input in(stream);
    /* 1 after a byte of a word: whitespace is kept as one space only
       then, so none leads and none follows another. */
    unsigned after_word = 0;
    int c = next_byte(in, line, after_word);
    if (!VINTREL_READS_BLOCKS) {
        /* Read one byte at a time, a line that opens with a word stores
           it without the work below: most short lines are one word. */
        while (kind_of(c) == word && line.end != line.limit) {
            *line.end++ = static_cast<char>(c);
            c = in.byte();
        }
        after_word = line.end != line.data;
    }

    for (;; c = next_byte(in, line, after_word)) {
        unsigned kind = kind_of(c);
        if (kind > word) {
            if (kind == ask_locale) {
                kind = isspace(c) ? space : word;
            } else {
                /* The newline or end of input after a comment counts. */
                if (kind == comment)
                    c = in.skip_comment();
                if (c == EOF) {
                    if (line.end == line.data)
                        goto fail;
                    break;
                }
                count_newline(line_counter);
                if (line.end == line.data)
                    continue;
                /* A backslash as the last byte joins the next line. */
                if (line.end[-1] != '\\')
                    break;
                line.end--;
                after_word = line.end != line.data && line.end[-1] != ' ';
                continue;
            }
        }
        /* A byte of a word and whitespace share one path with no branch
           on which of the two came: the byte or a space is written at the
           end, and the end moves past it unless it is whitespace that is
           dropped.  Words of every length then cost the same. */
        unsigned kept = kind | after_word;
        if (line.end == line.limit && kept && !line.grow(held))
            goto fail;
        *line.end = kind == word ? static_cast<char>(c) : ' ';
        line.end += kept;
        after_word = kind;
    }
    in.take();

    /* Whitespace is stored as single spaces, so at most one trails. */
    if (line.end[-1] == ' ' && --line.end == line.data)
        goto fail;
    /* The terminator is stored once, when the line is handed over:
       nothing else sees the buffer before that. */
    *line.end = '\0';
    if (length_out)
        *length_out = static_cast<size_t>(line.end - line.data);
    return line.data;

fail:
    in.take();
    free(line.data);
    return nullptr;
}

} // namespace

#if VINTREL_HAVE_PTHREAD_CLEANUP
/* Runs when the thread is cancelled in a read. */
extern "C" {
static void release_on_cancel(void *arg)
{
    holding *held = static_cast<holding *>(arg);
    unlock_stream(held->stream);
    free(held->data);
}
}
#endif

namespace {

/* A call while other threads may read the stream or cancel this one.
   Kept out of the call alone: registering the handler sets a jump point,
   which would weigh on the reading loop. */
char *read_line_shared(FILE *stream, int *line_counter, size_t *length_out)
{
    lock_stream(stream);
    holding held = {stream, nullptr};
    char *line;
#if VINTREL_HAVE_PTHREAD_CLEANUP
    pthread_cleanup_push(release_on_cancel, &held);
    line = read_line(stream, line_counter, length_out, &held);
    pthread_cleanup_pop(0);
#else
    line = read_line(stream, line_counter, length_out, &held);
#endif
    unlock_stream(stream);
    return line;
}

} // namespace

extern "C" char *vintrel_readline(FILE *stream, int *line_counter,
                                  size_t *length_out)
{
    /* A lone thread that cancels itself ends the process with the call,
       so it has nothing to give back either. */
    if (only_thread())
        return read_line(stream, line_counter, length_out, nullptr);
    return read_line_shared(stream, line_counter, length_out);
}
