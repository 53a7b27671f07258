// Code page 852, the program's own text encoding, and its conversions.
//
// Every text the program keeps (table data, screen text, print files) is a
// std::string of code page 852 bytes.  These functions are the edges where
// other encodings meet it.
#pragma once

#include <string>
#include <string_view>

#include "util/status.h"

namespace zv {

// Unicode code point of a code page 852 byte.  Bytes below 0x80 are ASCII
// (control characters stay control characters).
char32_t Cp852ToUnicode(unsigned char byte);

// The code page 852 byte of a code point; false when the code page has none.
bool UnicodeToCp852(char32_t cp, unsigned char* byte);

// Appends the UTF-8 form of a code point (up to U+FFFF) to `out`.
void AppendUtf8(std::string& out, char32_t cp);

// Code page 852 text as UTF-8.  Every byte has a mapping, so this cannot fail.
std::string Cp852ToUtf8(std::string_view text);
// The same appended to `out`, without a string of its own.
void AppendCp852AsUtf8(std::string& out, std::string_view text);

// UTF-8 text as code page 852.  Fails on invalid UTF-8 and on characters the
// code page does not have, naming the byte offset.
Result<std::string> Utf8ToCp852(std::string_view text);

// As Utf8ToCp852, but characters the code page lacks become `replacement`
// (invalid UTF-8 still fails).
Result<std::string> Utf8ToCp852Lossy(std::string_view text, char replacement = '?');

// As Utf8ToCp852Lossy, and each broken UTF-8 sequence (a stray continuation
// byte, a truncated, over-long or surrogate sequence: the longest prefix that
// could have begun a valid sequence) becomes one `replacement` too.  For
// other programs' files, where one bad byte must not lose the whole text.
std::string Utf8ToCp852BestEffort(std::string_view text, char replacement = '?');

// The code page 852 bytes of one of the program's own texts, written in UTF-8
// in the source ("Más matat itt!").  A literal the code page cannot hold is a
// programming error: std::logic_error.
std::string Cp852Literal(std::string_view utf8);

// Hu("Nincs ilyen rekord !"): Cp852Literal under the short name the program's
// code uses for its Hungarian screen and message texts.  (Tests have H() in
// tests/support/testing.h.)
inline std::string Hu(std::string_view utf8) { return Cp852Literal(utf8); }

// Upper and lower case of a code page 852 byte, as UPPER(), LOWER() and the
// "!" picture use them: every letter of the code page that has its case pair
// in the code page (a-z, the Hungarian á é í ó ö ő ú ü ű, and the other
// Central European letters).  Anything else, ß included, stays as it is.
unsigned char Cp852Upper(unsigned char byte);
unsigned char Cp852Lower(unsigned char byte);

// The single-byte code pages of other programs' files.  They share the
// Hungarian letters (á=0xE1, ő=0xF5, Ű=0xDB ...) and differ at 0x80-0xBF.
enum class Charset {
  kIso8859_2,
  kWindows1250,
};

// The code point of a byte of `charset`; false for the bytes Windows-1250
// leaves undefined (0x81, 0x83, 0x88, 0x90, 0x98).
bool CharsetToUnicode(Charset charset, unsigned char byte, char32_t* cp);

// Code page 852 text in `charset`.  A character the target lacks (the box
// drawing and shade characters, for one) fails with kBadInput naming its
// offset; the Lossy form writes `replacement` for it instead.
Result<std::string> Cp852ToCharset(std::string_view text, Charset charset);
std::string Cp852ToCharsetLossy(std::string_view text, Charset charset, char replacement = '?');

// Text of `charset` as code page 852, failing on (or, Lossy, replacing) the
// bytes code page 852 has no character for (the euro sign, typographic
// quotes and dashes of Windows-1250, the C1 controls of ISO 8859-2).
Result<std::string> CharsetToCp852(std::string_view text, Charset charset);
std::string CharsetToCp852Lossy(std::string_view text, Charset charset, char replacement = '?');

}  // namespace zv
