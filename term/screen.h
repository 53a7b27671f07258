// The cell screen: rows x columns of code page 852 characters, each with a
// colour attribute, plus the cursor.  Everything the program shows is drawn
// here first; a console backend presents it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "term/color.h"

namespace zv {

struct Cell {
  uint8_t ch = ' ';
  Attr attr = kAttrShadow;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// Inclusive rectangle, as the program writes boxes: top, left, bottom, right.
struct Rect {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
};

enum class CursorShape { kHidden, kNormal, kInsert };

// Frames, in the order top-left, top, top-right, right, bottom-right,
// bottom, bottom-left, left (code page 852 bytes).
inline constexpr std::string_view kFrameSingle = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3";  // ┌─┐│┘─└│
inline constexpr std::string_view kFrameDouble = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA";  // ╔═╗║╝═╚║

// A few code page 852 characters the screens use.
inline constexpr uint8_t kChLightShade = 0xB0;   // ░
inline constexpr uint8_t kChMediumShade = 0xB1;  // ▒
inline constexpr uint8_t kChFullBlock = 0xDB;    // █
inline constexpr uint8_t kChHLine = 0xC4;        // ─
inline constexpr uint8_t kChDoubleHLine = 0xCD;  // ═
inline constexpr uint8_t kChDotAbove = 0xFA;     // ˙ the background pattern
inline constexpr uint8_t kChSubmenu = 0x10;      // ► ends an item that opens a menu

// A saved rectangle of cells.
struct SavedRegion {
  Rect rect;
  std::vector<Cell> cells;
  bool empty() const { return cells.empty(); }
};

class Screen {
 public:
  Screen(int rows, int cols);

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  const Cell& at(int row, int col) const { return cells_[static_cast<size_t>(row * cols_ + col)]; }
  bool Contains(int row, int col) const { return row >= 0 && row < rows_ && col >= 0 && col < cols_; }

  // Writes text from (row, col); whatever falls outside the screen is cut.
  // Text does not wrap.
  void Put(int row, int col, std::string_view text, Attr attr);
  void PutChar(int row, int col, uint8_t ch, Attr attr);
  // Fills a rectangle (clipped) with one character.
  void Fill(const Rect& r, uint8_t ch, Attr attr);
  // Changes only the attribute of the cells in a rectangle (clipped).
  void SetAttr(const Rect& r, Attr attr);
  // Draws a frame from an eight-character frame string; with `fill` the
  // inside is filled with that character too.
  void Box(const Rect& r, std::string_view frame, Attr attr, int fill = -1);
  // The whole screen in one attribute and blanks.
  void Clear(Attr attr);

  SavedRegion Save(const Rect& r) const;
  SavedRegion SaveAll() const { return Save({0, 0, rows_ - 1, cols_ - 1}); }
  void Restore(const SavedRegion& saved);

  // Text of a row, as code page 852 bytes.
  std::string RowText(int row) const;
  // Text of a part of a row.
  std::string Text(int row, int col, int width) const;

  void SetCursor(int row, int col) {
    cursor_row_ = row;
    cursor_col_ = col;
  }
  int cursor_row() const { return cursor_row_; }
  int cursor_col() const { return cursor_col_; }
  void SetCursorShape(CursorShape shape) { cursor_shape_ = shape; }
  CursorShape cursor_shape() const { return cursor_shape_; }

  // Bumped by every change; a backend compares it to skip idle presents.
  uint64_t generation() const { return generation_; }

 private:
  Cell& cell(int row, int col) { return cells_[static_cast<size_t>(row * cols_ + col)]; }

  int rows_;
  int cols_;
  std::vector<Cell> cells_;
  int cursor_row_ = 0;
  int cursor_col_ = 0;
  CursorShape cursor_shape_ = CursorShape::kNormal;
  uint64_t generation_ = 0;
};

// The Unicode character shown for a code page 852 byte on a terminal: the
// code page's own character, and for the control bytes the PC glyphs
// (0x10 is "►", 0x1E "▲"); byte 0 shows as a blank.
char32_t ScreenGlyph(uint8_t byte);

// A rendering of the screen for golden files: the rows as UTF-8 text between
// bars, then the attributes as one letter per cell with a legend naming each
// letter's colour pair ("a = w/n").
std::string RenderScreen(const Screen& screen);

}  // namespace zv
