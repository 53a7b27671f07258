// Fixed texts of the print framework, written in UTF-8 in the source and
// used as code page 852 bytes.
#pragma once

#include <string>
#include <string_view>

namespace zv::print {

// The code page 852 bytes of a UTF-8 literal of the program's own.  A
// literal outside the code page is a programming error (std::logic_error).
std::string Cp852(std::string_view utf8);

// Text trimmed of blanks on both sides (ALLTRIM).
std::string Trim(std::string_view text);

}  // namespace zv::print
