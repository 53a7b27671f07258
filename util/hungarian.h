// Hungarian collation and the conversions between code page 852 and the
// encodings of other programs' files.
//
// Pure functions of one text, named as the formulas and index keys of the
// system name them (HUNGORD(sablonn), DW(cnev) ...).  Inputs and results of
// the 852 side are code page 852 bytes.
#pragma once

#include <string>
#include <string_view>

namespace zv {

// The Hungarian sort key: one key character per character, so the key has
// the text's length and trailing blanks stay blanks.  Keys order the texts as
// blank and every unlisted character, digits, then
//   a á b c d e é f g h i í j k l m n o ó ö ő p q r s t u ú ü ű v w x y z
// with case ignored, letter by letter (cs, gy, sz are not single letters).
// Ć, the old code of Á, sorts as á.  Capital Í has no key of its own and
// sorts with the blanks, as it always has in existing indexes and lists.
std::string HUNGORD(std::string_view text);

// Code page 852 as UTF-8 for XML text: & " ' < > become &amp; &quot;
// &apos; &lt; &gt;.  Every character is converted, not only the Hungarian
// letters.
std::string DU(std::string_view text);

// As DU for programs that know no ő and ű: those (and Ő, Ű) become ö and ü
// (Ö, Ü), and only & is escaped (&amp;).
std::string DUR(std::string_view text);

// UTF-8 text of an XML file or a bank statement as code page 852.  The five
// predefined entities (&amp; &quot; &apos; &lt; &gt;) are resolved in one
// pass, so "&amp;lt;" gives "&lt;"; other entities stay as written.  It never
// fails: a character code page 852 lacks (the euro sign, typographic quotes)
// and each broken UTF-8 sequence become "?", so one bad byte in a file costs
// one character, not the text.
std::string UD(std::string_view text);

// Code page 852 as ISO 8859-2 (whose Hungarian letters are those of
// Windows-1250) with & escaped as &amp;.  Ć, the old code of Á, is written as
// Á.  A character ISO 8859-2 lacks (box drawing, shades) becomes "?".
std::string DW(std::string_view text);

// Text of a Windows-1250 bank file as code page 852, with the accented
// capitals of Hungarian folded to small letters (Á to á ... Ű to ű; other
// capitals stay) and "$" read as ú.  A byte code page 852 has no character
// for becomes "?".
std::string KWD(std::string_view text);

// As KWD, keeping the case; "$" is read as Ú.
std::string WD(std::string_view text);

}  // namespace zv
