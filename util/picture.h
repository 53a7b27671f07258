// Picture templates: how a value is shown on a screen, in a print file or in
// an export, and how an edited text turns back into a value.
//
// A picture is optional functions after "@" followed, after one blank, by a
// template: "@E 99,999,999.99", "@R 99999999-9-99", "@K! XXXX", "@!S64",
// "999".  Function letters:
//   "!"  every character upper case
//   "R"  the template's other characters are shown but not stored (texts)
//   "E"  European numbers: "," of the template shows as ".", "." as ","
//   "Z"  a zero number shows as blanks
//   "K"  the edit clears the field when the first key is not a cursor key
//   "S"n the field is edited in a window n characters wide
// Template characters: "9" a digit, "#" a digit, blank or sign, "!" any
// character upper-cased, "X" any character, "A" a letter, "N" a letter or
// digit.  Every other character is a literal.  In a number template "." is
// the decimal point and "," a thousands separator.
//
// Numbers: the template fixes the width and the decimals; the value is
// rounded half away from zero to them.  A separator shows only between digits
// (a blank where no digit stands left of it), "-" sits right before the first
// digit, and a value that does not fit shows as asterisks over the whole
// width.  Without a template a number shows with its own decimals.
//
// Texts: without "@R" the template's literals take the place of the stored
// characters at their positions; with "@R" they are put between the stored
// characters, which fill the template's other positions in order.  Without a
// template the text shows as it is ("@!" still upper-cases it).
//
// Dates show as "yyyy.mm.dd" (blanks and dots for the empty date).
#pragma once

#include <string>
#include <string_view>

#include "util/date.h"
#include "util/decimal.h"
#include "util/status.h"

namespace zv {

// What an edit position takes.
enum class PictureSlot : char {
  kLiteral,    // a template literal: shown, never typed over
  kDigit,      // "9": a digit (and a sign, in a number)
  kDigitSign,  // "#": a digit, a blank or a sign
  kUpper,      // "!": any character, upper-cased
  kAny,        // "X", or any position of a text without a template
  kLetter,     // "A"
  kAlnum,      // "N"
};

class Picture {
 public:
  Picture() = default;  // no functions, no template

  // Never fails: unknown function letters are ignored.
  static Picture Parse(std::string_view picture);
  // The picture of a numeric field: the picture's own template, or without
  // one "999…9.99…9" of the field's width and decimals.
  static Picture ForNumberField(std::string_view picture, int width, int decimals);
  // The edit picture of a date: "9999.99.99".
  static Picture ForDate();

  bool upper() const { return upper_; }            // "@!"
  bool raw() const { return raw_; }                // "@R"
  bool european() const { return european_; }      // "@E"
  bool zero_blank() const { return zero_blank_; }  // "@Z"
  bool clear_on_type() const { return clear_on_type_; }  // "@K"
  int scroll_width() const { return scroll_width_; }     // "@S"n, 0 without
  const std::string& mask() const { return mask_; }      // the template
  bool has_mask() const { return !mask_.empty(); }

  // Number templates: the decimals after the template's point, and the point's
  // position in the template (-1 when there is none).
  int decimals() const { return decimals_; }
  int point_pos() const { return point_pos_; }

  // Display width: the template's length, or without a template the given
  // width (the field's).  The edit window is scroll_width() when set.
  int Width(int field_width) const;
  int WindowWidth(int field_width) const;

  // The kind of edit position `pos` (0-based) of a number or a text field.
  // Without a template every position of a text is kAny (kUpper with "@!").
  PictureSlot SlotAt(int pos, bool numeric) const;
  // Whether the byte may be typed at `pos`, and the byte as it is stored
  // there (upper-cased by "!" and "@!").
  bool Accepts(int pos, unsigned char ch, bool numeric) const;
  unsigned char Shape(int pos, unsigned char ch) const;

  std::string Format(Decimal value) const;
  std::string Format(std::string_view text) const;
  std::string Format(Date date) const;

  // An edited number back to a value with the template's decimals: the
  // separators (and the literals) are dropped, blanks ignored, and an all
  // blank text is zero.  A text that is no number fails with kBadInput.
  Result<Decimal> ParseNumber(std::string_view shown) const;
  // An edited text back to the stored text: with "@R" only the characters at
  // the template's non-literal positions, else the text as shown; "!" and
  // "@!" upper-case.
  std::string ParseText(std::string_view shown) const;

 private:
  bool upper_ = false;
  bool raw_ = false;
  bool european_ = false;
  bool zero_blank_ = false;
  bool clear_on_type_ = false;
  int scroll_width_ = 0;
  std::string mask_;
  int decimals_ = 0;
  int point_pos_ = -1;

  void SetMask(std::string mask);
};

// TRANSFORM: a value shown through a picture in one call.
std::string Transform(Decimal value, std::string_view picture);
std::string Transform(std::string_view text, std::string_view picture);
std::string Transform(Date date, std::string_view picture);

}  // namespace zv
