// Reading a print file back as printed pages: where each character lands.
//
// The reader plays the printer: CR returns to the left edge, LF moves one
// row down, a form feed starts a new page, every other byte from 0x20 up is
// a code page 852 character that advances the head by one character width
// at the current pitch.  The pitch follows the control strings of both
// printer languages the program writes:
//   ESC/P  ESC "P" 10 cpi, ESC "M" 12 cpi, ESC "g" 15 cpi; SI (0x0F) condensed
//          on, DC2 (0x12) off: condensed pica is 17.14 cpi, condensed elite 20;
//          ESC "@" resets to 10 cpi.
//   PCL    ESC "(s<pitch>H" sets the pitch (10, 12, 16.67, 20 ...); other
//          parameterized sequences (ESC "&l1O", ESC "*c..") are skipped.
// The duplex markers ESC "oV" / ESC "oS" select duplex for the page output.
// Blanks and the no-break space (0xFF) only move the head.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zv::print {

struct PlacedChar {
  double x = 0;       // left edge, in inches from the left margin
  double width = 0;   // 1 / characters per inch
  char32_t ch = 0;    // Unicode
};

struct PrnPage {
  // rows[r] holds the characters of printed row r, in the order written.
  std::vector<std::vector<PlacedChar>> rows;
  bool blank() const;
};

struct PrnDocument {
  // Pages at the form feeds; a trailing page with nothing on it (the form
  // feed that ends every report) is not a page.  At least one page.
  std::vector<PrnPage> pages;
  // True when the file last switched duplex on (ESC "oV"), false when it
  // switched it off (ESC "oS") or never mentioned it.
  bool duplex = false;
  // Widest printed extent of a row, in inches, and the most rows on a page.
  double max_width = 0;
  int max_rows = 0;
};

PrnDocument ParsePrintFile(std::string_view bytes);

// Text of a page on a character grid of `cpi` characters per inch, one
// string per row, trailing blanks removed (UTF-8).  For characters printed
// at another pitch the column is the nearest grid position.
std::vector<std::string> PageText(const PrnPage& page, double cpi);

}  // namespace zv::print
