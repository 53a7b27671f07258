#include "term/screen.h"

#include <algorithm>
#include <map>

#include "util/cp852.h"

namespace zv {

Screen::Screen(int rows, int cols) : rows_(rows), cols_(cols), cells_(static_cast<size_t>(rows * cols)) {}

void Screen::Put(int row, int col, std::string_view text, Attr attr) {
  if (row < 0 || row >= rows_) return;
  for (size_t i = 0; i < text.size(); ++i) {
    int c = col + static_cast<int>(i);
    if (c < 0) continue;
    if (c >= cols_) break;
    cell(row, c) = Cell{static_cast<uint8_t>(text[i]), attr};
  }
  ++generation_;
}

void Screen::PutChar(int row, int col, uint8_t ch, Attr attr) {
  if (!Contains(row, col)) return;
  cell(row, col) = Cell{ch, attr};
  ++generation_;
}

void Screen::Fill(const Rect& r, uint8_t ch, Attr attr) {
  for (int row = std::max(r.top, 0); row <= std::min(r.bottom, rows_ - 1); ++row) {
    for (int col = std::max(r.left, 0); col <= std::min(r.right, cols_ - 1); ++col) {
      cell(row, col) = Cell{ch, attr};
    }
  }
  ++generation_;
}

void Screen::SetAttr(const Rect& r, Attr attr) {
  for (int row = std::max(r.top, 0); row <= std::min(r.bottom, rows_ - 1); ++row) {
    for (int col = std::max(r.left, 0); col <= std::min(r.right, cols_ - 1); ++col) {
      cell(row, col).attr = attr;
    }
  }
  ++generation_;
}

void Screen::Box(const Rect& r, std::string_view frame, Attr attr, int fill) {
  if (frame.size() < 8 || r.bottom < r.top || r.right < r.left) return;
  auto ch = [&](int i) { return static_cast<uint8_t>(frame[static_cast<size_t>(i)]); };
  if (fill >= 0 && r.bottom - r.top >= 2 && r.right - r.left >= 2) {
    Fill({r.top + 1, r.left + 1, r.bottom - 1, r.right - 1}, static_cast<uint8_t>(fill), attr);
  }
  for (int col = r.left + 1; col < r.right; ++col) {
    PutChar(r.top, col, ch(1), attr);
    PutChar(r.bottom, col, ch(5), attr);
  }
  for (int row = r.top + 1; row < r.bottom; ++row) {
    PutChar(row, r.right, ch(3), attr);
    PutChar(row, r.left, ch(7), attr);
  }
  PutChar(r.top, r.left, ch(0), attr);
  PutChar(r.top, r.right, ch(2), attr);
  PutChar(r.bottom, r.right, ch(4), attr);
  PutChar(r.bottom, r.left, ch(6), attr);
}

void Screen::Clear(Attr attr) { Fill({0, 0, rows_ - 1, cols_ - 1}, ' ', attr); }

SavedRegion Screen::Save(const Rect& r) const {
  SavedRegion saved;
  saved.rect = {std::max(r.top, 0), std::max(r.left, 0), std::min(r.bottom, rows_ - 1), std::min(r.right, cols_ - 1)};
  for (int row = saved.rect.top; row <= saved.rect.bottom; ++row) {
    for (int col = saved.rect.left; col <= saved.rect.right; ++col) saved.cells.push_back(at(row, col));
  }
  return saved;
}

void Screen::Restore(const SavedRegion& saved) {
  size_t i = 0;
  for (int row = saved.rect.top; row <= saved.rect.bottom; ++row) {
    for (int col = saved.rect.left; col <= saved.rect.right; ++col) {
      if (i >= saved.cells.size()) return;
      if (Contains(row, col)) cell(row, col) = saved.cells[i];
      ++i;
    }
  }
  ++generation_;
}

std::string Screen::RowText(int row) const { return Text(row, 0, cols_); }

std::string Screen::Text(int row, int col, int width) const {
  std::string out;
  for (int c = col; c < col + width; ++c) {
    if (Contains(row, c)) out.push_back(static_cast<char>(at(row, c).ch));
  }
  return out;
}

char32_t ScreenGlyph(uint8_t byte) {
  static constexpr char32_t kLow[32] = {
      U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
      U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
      U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
      U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};
  if (byte < 0x20) return kLow[byte];
  if (byte == 0x7F) return U'\u2302';
  return Cp852ToUnicode(byte);
}

std::string RenderScreen(const Screen& screen) {
  std::string out;
  out += "screen " + std::to_string(screen.rows()) + "x" + std::to_string(screen.cols()) + "\n";
  for (int row = 0; row < screen.rows(); ++row) {
    out += "|";
    for (int col = 0; col < screen.cols(); ++col) AppendUtf8(out, ScreenGlyph(screen.at(row, col).ch));
    out += "|\n";
  }
  // Letters in order of first appearance, row by row.
  static constexpr std::string_view kCodes = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::map<Attr, char> letters;
  std::vector<Attr> order;
  for (int row = 0; row < screen.rows(); ++row) {
    for (int col = 0; col < screen.cols(); ++col) {
      Attr a = screen.at(row, col).attr;
      if (!letters.count(a)) {
        char letter = order.size() < kCodes.size() ? kCodes[order.size()] : '?';
        letters[a] = letter;
        order.push_back(a);
      }
    }
  }
  out += "attributes";
  for (Attr a : order) out += std::string("  ") + letters[a] + "=" + AttrName(a);
  out += "\n";
  for (int row = 0; row < screen.rows(); ++row) {
    out += "|";
    for (int col = 0; col < screen.cols(); ++col) out.push_back(letters[screen.at(row, col).attr]);
    out += "|\n";
  }
  return out;
}

}  // namespace zv
