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

// Code page 852 text as UTF-8.  Every byte has a mapping, so this cannot fail.
std::string Cp852ToUtf8(std::string_view text);

// UTF-8 text as code page 852.  Fails on invalid UTF-8 and on characters the
// code page does not have, naming the byte offset.
Result<std::string> Utf8ToCp852(std::string_view text);

// As Utf8ToCp852, but characters the code page lacks become `replacement`
// (invalid UTF-8 still fails).
Result<std::string> Utf8ToCp852Lossy(std::string_view text, char replacement = '?');

}  // namespace zv
