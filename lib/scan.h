/* SPDX-License-Identifier: MIT */
/* What each byte is to the format, and the scan that finds, a block of
   bytes at a time, how many of them go into the line as they stand: with
   SSE2 where the compiler targets it, a size_t at a time elsewhere (or
   with VINTREL_SCAN_SSE2=0).  A port to another instruction set is a
   stretch_in_block here. */
#ifndef VINTREL_SCAN_H
#define VINTREL_SCAN_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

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

/* 0x09-0x0D and 0x20 are taken as whitespace and 0x21-0x7E as not,
   without asking the locale: so they are in every ASCII-based locale
   that has the printable ASCII characters as letters, digits and
   punctuation, as the C library's own do.  The locale is asked about
   the other bytes when they are read.  A carriage return is a kind of
   its own only where a CR before a newline belongs to the newline.
   Space is 0 and a byte of a word 1: the reading loop computes with
   them. */
enum byte_kind : unsigned char {
    space,
    word,
    newline,
    comment,
    end_of_input,
    ask_locale,
    carriage_return
};

constexpr byte_kind kind_by_posix(int c, bool crlf)
{
    if (c == EOF)
        return end_of_input;
    if (c == '\n')
        return newline;
    if (c == '#')
        return comment;
    if (c == '\r' && crlf)
        return carriage_return;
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
    constexpr explicit byte_kinds(bool crlf) : of()
    {
        for (int c = EOF; c <= 0xff; c++)
            of[c - EOF] = kind_by_posix(c, crlf);
    }
    unsigned operator()(int c) const { return (of - EOF)[c]; }
};
constexpr byte_kinds kind_of(false);
/* The same, where a CR before a newline belongs to the newline. */
constexpr byte_kinds kind_of_crlf(true);

/* Whitespace that the scan of a block collapses itself: the fixed
   whitespace bytes but the newline and CR, which may end a line. */
constexpr bool blank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

/* A stretch of bytes that go into the line as they stand: bytes of words,
   and a space after a byte of a word, since that space is what a run of
   whitespace there becomes.  stretch_in_block looks at the block_size
   bytes at `bytes`, stores all of them at `to`, and returns how many of
   them, from the first, make a stretch; `after_word` is 1 where the byte
   before the block is a byte of a word, and is left saying whether the
   last byte of the stretch is.  blank_run is the length of the run of
   blank bytes from bytes[n], within the block. */
#if VINTREL_SCAN_SSE2
const size_t block_size = 16;

inline size_t stretch_in_block(const unsigned char *bytes, char *to, unsigned &after_word)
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
    /* A block kept whole goes on at once, its last byte told by the
       masks rather than by the stored line. */
    if (kept == 0xffff) {
        after_word = words >> 15;
        return block_size;
    }
    unsigned n = static_cast<unsigned>(__builtin_ctz(~kept));
    if (n)
        after_word = (words >> (n - 1)) & 1;
    return n;
}

inline size_t blank_run(const unsigned char *bytes, size_t n)
{
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes));
    __m128i blanks = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(block, _mm_set1_epi8('\t'))),
        _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\v')), _mm_cmpeq_epi8(block, _mm_set1_epi8('\f'))));
    unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(blanks)) >> n;
    return static_cast<size_t>(__builtin_ctz(others));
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

inline size_t stretch_in_block(const unsigned char *bytes, char *to, unsigned &after_word)
{
    size_t block;
    memcpy(&block, bytes, sizeof block);
    memcpy(to, &block, sizeof block);
    size_t printable = ((block & lows) + ones * (0x80 - 0x21)) & ~block & highs;
    size_t words = printable & ~marks_zero(block ^ ones * '#') & ~marks_zero(block ^ lows);
    size_t spaces = marks_zero(block ^ ones * ' ');
    /* Every byte kept, and no two spaces side by side: then only the
       first byte's space depends on what came before. */
    if ((words | spaces) == highs && !(spaces & spaces << 8) && (bytes[0] != ' ' || after_word)) {
        after_word = bytes[block_size - 1] != ' ';
        return block_size;
    }
    size_t n = 0;
    for (; n < block_size && kept_as_read(bytes[n], after_word); n++)
        after_word = bytes[n] != ' ';
    return n;
}

inline size_t blank_run(const unsigned char *bytes, size_t n)
{
    size_t run = 0;
    while (n + run < block_size && blank(bytes[n + run]))
        run++;
    return run;
}
#endif

} // namespace

#endif
