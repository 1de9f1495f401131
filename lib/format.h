/* SPDX-License-Identifier: MIT */
/* What each byte is to the format: the bytes it gives a meaning, and the
   kind of every byte, looked up in a table the compiler builds. */
#ifndef VINTREL_FORMAT_H
#define VINTREL_FORMAT_H

#include <stdio.h>

namespace {

/* The bytes the format gives a meaning. */
const unsigned char comment_start = '#';
const unsigned char newline_byte = '\n';
const unsigned char backslash_byte = '\\';
const unsigned char carriage_return_byte = '\r';
const unsigned char space_byte = ' ';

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

constexpr byte_kind fixed_kind(int c, bool crlf)
{
    if (c == EOF)
        return end_of_input;
    if (c == newline_byte)
        return newline;
    if (c == comment_start)
        return comment;
    if (c == carriage_return_byte && crlf)
        return carriage_return;
    if (c == space_byte || (c >= '\t' && c <= carriage_return_byte))
        return space;
    if (c > space_byte && c < 0x7f)
        return word;
    return ask_locale;
}

/* Indexed by what a read returns, EOF included: one look-up per byte
   instead of a chain of tests. */
struct byte_kinds {
    byte_kind of[1 + 256];
    bool crlf;
    constexpr explicit byte_kinds(bool crlf_table) : of(), crlf(crlf_table)
    {
        for (int c = EOF; c <= 0xff; c++)
            of[c - EOF] = fixed_kind(c, crlf_table);
    }
    unsigned operator()(int c) const { return of[c - EOF]; }
};
constexpr byte_kinds kind_of(false);
/* The same, where a CR before a newline belongs to the newline. */
constexpr byte_kinds kind_of_crlf(true);

/* Whitespace that the scan of a block collapses itself: the fixed
   whitespace bytes but the newline and CR, which may end a line. */
constexpr bool blank(unsigned char c)
{
    return c == space_byte || c == '\t' || c == '\v' || c == '\f';
}

} // namespace

#endif
