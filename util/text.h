// The xBase string helpers, on code page 852 bytes.
//
// They behave as TRIM, PADR, SUBSTR ... of the expression language do, so
// that code ported from a formula reads the same: positions are 1-based,
// lengths are counts of bytes (one byte is one character in code page 852),
// and a start or length out of range gives an empty or shortened text rather
// than an error.  "Blank" means the space character only.
#pragma once

#include <string>
#include <string_view>

namespace zv {

// TRIM / RTRIM: without the trailing blanks.
std::string RTrim(std::string_view text);
// LTRIM: without the leading blanks.
std::string LTrim(std::string_view text);
// ALLTRIM: without blanks at either end.
std::string AllTrim(std::string_view text);

// PADR / PADL: `text` filled with `fill` on the right (PadRight) or on the
// left (PadLeft) to `width` characters.  A longer text is cut to its first
// `width` characters in both; a width of 0 or less gives "".
std::string PadRight(std::string_view text, int width, char fill = ' ');
std::string PadLeft(std::string_view text, int width, char fill = ' ');

// LEFT / RIGHT: the first or last `count` characters; all of the text when
// it is shorter, "" for a count of 0 or less.
std::string Left(std::string_view text, int count);
std::string Right(std::string_view text, int count);

// SUBSTR: from the 1-based position `start`, `length` characters or up to the
// end of the text.  A start before 1 or after the end, or a length of 0 or
// less, gives "".
std::string Substr(std::string_view text, int start);
std::string Substr(std::string_view text, int start, int length);

// REPLICATE: `text` repeated `times` times ("" for 0 or less).
std::string Replicate(std::string_view text, int times);

// The program's comparison of texts: a text matches when it begins with the
// right-hand value, so every text matches "", and "Kov" matches "Kovács".
bool StartsWith(std::string_view text, std::string_view value);

// UPPER / LOWER of code page 852 text (see Cp852Upper).
std::string Upper(std::string_view text);
std::string Lower(std::string_view text);

}  // namespace zv
