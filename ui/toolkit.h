// The screen conventions every interactive operation uses: the background,
// box shadows, the choice bar and the message on the bottom row, the yes/no
// question, the info line, the page keys and right alignment of codes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "term/console.h"
#include "term/screen.h"
#include "ui/settings.h"

namespace zv {

// Attribute of a colour string's standard part ("w/n" -> 0x07).
Attr StdAttr(std::string_view colour);

// The background: the screen cleared in "n/n", rows 0 to MXS-1 filled with
// the pattern 0xFA + blank in `colour`, and a single-line frame around them.
bool KEPALAP(const ScreenSettings& s, std::string_view colour);

// Shades the cells right of and below a box (grey on black, characters
// kept); clipped to the screen.
void BOXSHADOW(int top, int left, int bottom, int right);

// Choice bar on the bottom row from column `col`: an optional prompt, then
// two to eight options.  `MFEL` says which option is highlighted first and
// receives the choice (0 for Esc).  Returns true.
bool ALKERD(const ScreenSettings& s, int col, std::string_view prompt, const std::vector<std::string>& options,
            int& MFEL);

// The same bar without clearing the keyboard before and after, for bottom
// line menus that the program answers with keys it pushed beforehand.
bool ChoiceBar(const ScreenSettings& s, int col, std::string_view prompt, const std::vector<std::string>& options,
               int& MFEL);

// Yes/no question: "question:" with "Igen" and "Nem"; MFEL 1 yes, 2 no,
// 0 Esc (highlighted first: MFEL as the caller set it).
void INEM(const ScreenSettings& s, std::string_view question, int& MFEL);

// "Jó:" with "Igen" highlighted; true when "Igen" was chosen.
bool JOKER(const ScreenSettings& s);

// Message on the bottom row with a beep; waits for a key or a click.
bool ALU(const ScreenSettings& s, std::string_view text);

// Whether the console has a device.  The program's runs have one; batch
// commands and many tests run without, and the two helpers below then do
// nothing.
bool ConsoleUp();

// ALU, when the console has a device.
void Message(const ScreenSettings& s, std::string_view text);

// A text on the bottom row that does not wait (a blank text clears the
// row), shown at once.
void StatusRow(const ScreenSettings& s, std::string_view text);

// The texts of the info line.
struct InfoLine {
  std::string JAR1;  // title of the table being worked on
  std::string JAR2;  // mode word: "Felvitel", "Keresés", "Módosítás"
  std::string MUEV;  // business year
  std::string HO;    // working month
  std::string CN;    // company name
};

// The info line of entry screens on row 0.
void INFO(const ScreenSettings& s, const InfoLine& info);

// Pushes PGEDB Enters: the form being edited runs through its remaining
// fields and ends.  Returns true.
bool PGDN(const ScreenSettings& s);

// Binds PgUp, PgDn and Ctrl+W to PGDN.
void BindPageKeys(const ScreenSettings& s);

// Right-aligns a non-empty value within its width (leading blanks); an
// all-blank value stays as it is.  Returns true (it is used as a check).
bool JOBB(std::string& value);
// The same for the field being edited.
bool JOBB(EditTarget& field);

}  // namespace zv
