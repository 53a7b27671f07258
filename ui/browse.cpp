#include "ui/browse.h"

#include <algorithm>

#include "term/console.h"
#include "util/text.h"

namespace zv {

BrowseGrid::BrowseGrid(RowSource& source, std::vector<GridColumn> columns, Rect area, std::string colour)
    : source_(source), columns_(std::move(columns)), area_(area), colour_(std::move(colour)) {
  FitColumns();
}

void BrowseGrid::FitColumns() {
  bool empty = source_.Empty();
  for (GridColumn& c : columns_) {
    if (c.width > 0) continue;
    int w = static_cast<int>(c.heading.size());
    if (!empty && c.text) w = std::max(w, static_cast<int>(c.text().size()));
    c.width = std::max(w, 1);
  }
}

int BrowseGrid::CellWidth(int column) const { return columns_[static_cast<size_t>(column - 1)].width; }

int BrowseGrid::CellCol(int column) const {
  int x = area_.left;
  for (int i = first_col_; i < column - 1 && i < static_cast<int>(columns_.size()); ++i) {
    x += columns_[static_cast<size_t>(i)].width + 1;
  }
  return x;
}

void BrowseGrid::SetColumn(int column) {
  col_ = std::clamp(column - 1, 0, static_cast<int>(columns_.size()) - 1);
}

void BrowseGrid::GoTop() {
  source_.GoTop();
  row_ = 0;
}

void BrowseGrid::GoBottom() {
  source_.GoBottom();
  row_ = RowsInWindow() - 1;
}

void BrowseGrid::DrawHeadings() {
  Screen& s = Console::Get().screen();
  Attr a = ColorSetting::Of(colour_).standard;
  int width = area_.right - area_.left + 1;
  s.Fill({area_.top, area_.left, area_.top, area_.right}, ' ', a);
  s.Put(area_.top + 1, area_.left, Replicate("\xCD", width), a);
  for (int i = first_col_; i < static_cast<int>(columns_.size()); ++i) {
    int x = CellCol(i + 1);
    if (x > area_.right) break;
    const GridColumn& c = columns_[static_cast<size_t>(i)];
    std::string h = PadRight(c.heading, c.width);
    s.Put(area_.top, x, h.substr(0, static_cast<size_t>(area_.right - x + 1)), a);
  }
}

void BrowseGrid::Redraw() { DrawRows(); }

void BrowseGrid::DrawRows() {
  Screen& s = Console::Get().screen();
  Attr a = ColorSetting::Of(colour_).standard;
  const int rows = RowsInWindow();
  const int top_row = area_.top + 2;
  s.Fill({top_row, area_.left, area_.bottom, area_.right}, ' ', a);
  if (source_.Empty()) {
    row_ = 0;
    return;
  }
  // Back to the row shown first, as far as the rows above allow.
  int back = -source_.Skip(-row_);
  row_ = back;
  auto draw_row = [&](int r) {
    for (int i = first_col_; i < static_cast<int>(columns_.size()); ++i) {
      int x = CellCol(i + 1);
      if (x > area_.right) break;
      const GridColumn& c = columns_[static_cast<size_t>(i)];
      std::string t = PadRight(c.text ? c.text() : std::string(), c.width);
      s.Put(top_row + r, x, t.substr(0, static_cast<size_t>(area_.right - x + 1)), a);
    }
  };
  int drawn = 0;
  for (int r = 0; r < rows; ++r) {
    draw_row(r);
    ++drawn;
    if (r + 1 < rows && source_.Skip(1) != 1) break;
  }
  // Back to the current row.
  source_.Skip(-(drawn - 1 - row_));
  // When the rows below ran out before the window filled, pull rows down is
  // not needed: the window shows what there is.
}

void BrowseGrid::Highlight(bool on) {
  if (source_.Empty()) return;
  Screen& s = Console::Get().screen();
  ColorSetting c = ColorSetting::Of(colour_);
  const GridColumn& col = columns_[static_cast<size_t>(col_)];
  int x = CellCol(col_ + 1);
  std::string t = PadRight(col.text ? col.text() : std::string(), col.width);
  if (x <= area_.right) {
    s.Put(CellRow(), x, t.substr(0, static_cast<size_t>(area_.right - x + 1)), on ? c.enhanced : c.standard);
    s.SetCursor(CellRow(), x);
  }
}

Key BrowseGrid::Run(const GridHandler& handler) {
  Console& con = Console::Get();
  ScreenName name("browse");
  // The page keys page the grid while it runs, whatever they do elsewhere;
  // F1 and Shift+F2 go to the key handler (the grids' routines start the
  // cell input with F1, whose field then has the help).
  HotKeys::Suspend paging(con.hot_keys(), {key::kPgUp, key::kPgDn, key::kCtrl | key::kPgUp, key::kCtrl | key::kPgDn,
                                           key::kF1, key::kShift | key::F(2)});
  const int rows = RowsInWindow();
  auto call = [&](GridMode mode, const Key& k) {
    if (!handler) return (k.code == key::kEsc) ? static_cast<int>(kGridEnd) : static_cast<int>(kGridContinue);
    return handler(mode, col_ + 1, k, *this);
  };
  bool redraw = true;
  for (;;) {
    // Keep the current column on the screen.
    if (col_ < first_col_) {
      first_col_ = col_;
      redraw = true;
    }
    while (first_col_ < col_ && CellCol(col_ + 1) + columns_[static_cast<size_t>(col_)].width - 1 > area_.right) {
      ++first_col_;
      redraw = true;
    }
    if (redraw) {
      DrawHeadings();
      DrawRows();
      redraw = false;
    }
    Highlight(true);
    if (con.PendingKeys() == 0 && handler) {
      int answer = call(source_.Empty() ? GridMode::kEmpty : GridMode::kIdle, Key());
      if (answer == kGridEnd) return con.last_key();
      if (answer == kGridRedraw) {
        redraw = true;
        continue;
      }
    }
    Key k = con.WaitKey({.accept_mouse = true});
    Highlight(false);
    GridMode hit = GridMode::kException;
    bool moved = true;
    if (source_.Empty() && k.code != key::kEsc) {
      hit = GridMode::kEmpty;
      moved = false;
    } else {
      switch (k.code) {
        case key::kUp:
          if (source_.Skip(-1) == 0) {
            hit = GridMode::kTop;
            moved = false;
          } else if (row_ > 0) {
            --row_;
          } else {
            redraw = true;
          }
          break;
        case key::kDown:
          if (source_.Skip(1) == 0) {
            hit = GridMode::kBottom;
            moved = false;
          } else if (row_ < rows - 1) {
            ++row_;
          } else {
            redraw = true;
          }
          break;
        case key::kPgUp: {
          int n = -source_.Skip(-rows);
          if (n == 0) {
            hit = GridMode::kTop;
            moved = false;
          }
          redraw = true;
          break;
        }
        case key::kPgDn: {
          int n = source_.Skip(rows);
          if (n == 0) {
            hit = GridMode::kBottom;
            moved = false;
          }
          redraw = true;
          break;
        }
        case key::kCtrl | key::kPgUp: GoTop(); redraw = true; break;
        case key::kCtrl | key::kPgDn: GoBottom(); redraw = true; break;
        case key::kLeft:
          if (col_ > 0) --col_;
          break;
        case key::kRight:
          if (col_ + 1 < static_cast<int>(columns_.size())) ++col_;
          break;
        case key::kHome: col_ = first_col_; break;
        case key::kEnd: {
          int last = first_col_;
          for (int i = first_col_; i < static_cast<int>(columns_.size()); ++i) {
            if (CellCol(i + 1) + columns_[static_cast<size_t>(i)].width - 1 <= area_.right) last = i;
          }
          col_ = last;
          break;
        }
        case key::kCtrl | key::kHome: col_ = 0; break;
        case key::kCtrl | key::kEnd: col_ = static_cast<int>(columns_.size()) - 1; break;
        case key::kMouseLeft:
        case key::kMouseDouble: {
          int r = k.row - (area_.top + 2);
          if (r >= 0 && r < rows && k.col >= area_.left && k.col <= area_.right) {
            int n = source_.Skip(r - row_);
            row_ += n;
            for (int i = first_col_; i < static_cast<int>(columns_.size()); ++i) {
              int x = CellCol(i + 1);
              if (k.col >= x && k.col < x + columns_[static_cast<size_t>(i)].width) col_ = i;
            }
          }
          if (k.code == key::kMouseDouble) {
            moved = false;  // a double click acts as Enter on the cell
            int answer = call(GridMode::kException, Key(key::kEnter));
            if (answer == kGridEnd) return Key(key::kEnter);
            if (answer == kGridRedraw) redraw = true;
            continue;
          }
          break;
        }
        default: moved = false; break;
      }
    }
    if (moved) continue;
    int answer = call(hit, k);
    if (answer == kGridEnd) return k;
    if (answer == kGridRedraw) redraw = true;
  }
}

}  // namespace zv
