/* SPDX-License-Identifier: MIT */
/* The scan that finds, a block of bytes at a time, how many of them go
   into the line as they stand: with SSE2 where the compiler targets it, a
   size_t at a time elsewhere (or with VINTREL_SCAN_SSE2=0).  A port to
   another instruction set is a stretch_in_block here. */
#ifndef VINTREL_SCAN_H
#define VINTREL_SCAN_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "format.h"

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

/* A stretch of bytes that go into the line as they stand: bytes of words,
   and a space after a byte of a word, since that space is what a run of
   whitespace there becomes.  stretch_in_block looks at the block_size
   bytes at `bytes`, stores all of them at `to`, and returns how many of
   them, from the first, make a stretch; `after_word` is 1 where the byte
   before the block is a byte of a word, and is left saying whether the
   last byte of the stretch is.  blank_run is the length of the run of
   blank bytes from bytes[n], within the block, and newline_in finds the
   first newline of a range. */
#if VINTREL_SCAN_SSE2
const size_t block_size = 16;

/* Where the bytes of `block` are `c`: 0xFF there, 0 elsewhere. */
inline __m128i where_equal(__m128i block, unsigned char c)
{
    return _mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(c)));
}

inline unsigned mask_of(__m128i marks) { return static_cast<unsigned>(_mm_movemask_epi8(marks)); }

inline size_t stretch_in_block(const unsigned char *bytes, char *to, unsigned &after_word)
{
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to), block);
    /* Above 0x20 as a signed byte leaves out 0x80-0xFF too. */
    __m128i printable = _mm_cmpgt_epi8(block, _mm_set1_epi8(static_cast<char>(space_byte)));
    __m128i apart = _mm_or_si128(where_equal(block, comment_start), where_equal(block, 0x7f));
    unsigned words = mask_of(_mm_andnot_si128(apart, printable));
    unsigned spaces = mask_of(where_equal(block, space_byte));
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

/* The first newline in [from, end), or null: found in the scan, a block
   at a time, rather than by a call whose registers the caller would
   save. */
inline const unsigned char *newline_in(const unsigned char *from, const unsigned char *end)
{
    for (; end - from >= static_cast<ptrdiff_t>(block_size); from += block_size) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
        unsigned newlines = mask_of(where_equal(block, newline_byte));
        if (newlines)
            return from + __builtin_ctz(newlines);
    }
    for (; from != end; from++)
        if (*from == newline_byte)
            return from;
    return nullptr;
}

inline size_t blank_run(const unsigned char *bytes, size_t n)
{
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes));
    __m128i blanks =
        _mm_or_si128(_mm_or_si128(where_equal(block, space_byte), where_equal(block, '\t')),
                     _mm_or_si128(where_equal(block, '\v'), where_equal(block, '\f')));
    unsigned others = ~mask_of(blanks) >> n;
    return static_cast<size_t>(__builtin_ctz(others));
}
#else
const size_t block_size = sizeof(size_t);

inline bool kept_as_read(unsigned char c, unsigned after_word)
{
    return c == space_byte ? after_word != 0 : kind_of(c) == word;
}

/* A block of bytes side by side in a size_t.  Each test is made on the
   low seven bits of each byte, where no sum carries into the next byte,
   so the marks (the high bit of each byte) stand where their bytes stand,
   in either byte order. */
const size_t ones = SIZE_MAX / 0xff, highs = ones * 0x80, lows = ones * 0x7f;

inline size_t marks_zero(size_t block) { return ~(((block & lows) + lows) | block) & highs; }

inline size_t stretch_in_block(const unsigned char *bytes, char *to, unsigned &after_word)
{
    size_t block;
    memcpy(&block, bytes, sizeof block);
    memcpy(to, &block, sizeof block);
    size_t printable = ((block & lows) + ones * (0x80 - 0x21)) & ~block & highs;
    size_t words =
        printable & ~marks_zero(block ^ ones * comment_start) & ~marks_zero(block ^ lows);
    size_t spaces = marks_zero(block ^ ones * space_byte);
    /* Every byte kept, and no two spaces side by side: then only the
       first byte's space depends on what came before. */
    if ((words | spaces) == highs && !(spaces & spaces << 8) &&
        (bytes[0] != space_byte || after_word)) {
        after_word = bytes[block_size - 1] != space_byte;
        return block_size;
    }
    size_t n = 0;
    for (; n < block_size && kept_as_read(bytes[n], after_word); n++)
        after_word = bytes[n] != space_byte;
    return n;
}

inline const unsigned char *newline_in(const unsigned char *from, const unsigned char *end)
{
    return static_cast<const unsigned char *>(
        memchr(from, newline_byte, static_cast<size_t>(end - from)));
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
