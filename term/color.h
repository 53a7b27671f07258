// Colour attributes and colour strings.
//
// A cell's colour is one byte in the PC text-mode layout: the low nibble is
// the foreground (0-15), the high nibble the background (0-15), colours in
// the order black, blue, green, cyan, red, magenta, brown, white and their
// bright variants (+8).  Blinking does not exist on this console: a "*"
// makes the background bright instead.
//
// Colour strings are written the way the program's settings store them:
// "gr+/n,n/gr,n,n,+g/gr" – up to five comma-separated pairs (standard,
// enhanced, border, background, unselected), each a foreground code, "/"
// and a background code, with the letters n b g bg r rb gr w.  A "+" before
// or after a letter makes the foreground bright, a "*" the background.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/status.h"

namespace zv {

using Attr = uint8_t;

constexpr Attr MakeAttr(int fg, int bg) {
  return static_cast<Attr>(((bg & 0x0F) << 4) | (fg & 0x0F));
}
constexpr int AttrFg(Attr a) { return a & 0x0F; }
constexpr int AttrBg(Attr a) { return (a >> 4) & 0x0F; }

// Grey on black, the attribute of shadows and of a cleared screen.
inline constexpr Attr kAttrShadow = 0x07;

// One pair: "w+/bg", "+g/n", "n/n*", "n+" (dark grey on black).  A missing
// background is black.  Letters are case-insensitive; anything else fails.
Result<Attr> ParseColorPair(std::string_view pair);

// The canonical text of an attribute: "gr+/n", "n/w*".
std::string AttrName(Attr attr);

// The five parts of a colour setting.
struct ColorSetting {
  Attr standard = 0x07;    // normal text, labels, unselected prompts
  Attr enhanced = 0x70;    // the highlighted prompt, the field being edited
  Attr border = 0x00;
  Attr background = 0x00;
  Attr unselected = 0x70;  // edit fields that are not being edited

  // Missing parts keep their defaults: w/n, n/w, n, n; the unselected part
  // defaults to the enhanced one.  An empty part ("gr/n,,n") keeps its
  // default too.  A malformed pair fails naming the part.
  static Result<ColorSetting> Parse(std::string_view text);

  // For colour strings written in the program itself: a malformed one is a
  // programming error and aborts.
  static ColorSetting Of(std::string_view text);

  // The same setting with the standard part taken as if its first
  // character were removed ("+gr/n" -> "gr/n"): how disabled menu items are
  // written.
  static ColorSetting Dimmed(std::string_view text);
};

}  // namespace zv
