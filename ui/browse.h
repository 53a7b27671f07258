// A browse grid over a row source: column headings, a "═" line under them,
// rows below, the current cell highlighted.  The grid moves with the arrow
// and page keys itself and hands every other key, and every attempt to move
// past the first or the last row, to a key handler, which answers whether
// the grid ends, goes on, or goes on after redrawing its rows from the
// source.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "term/keys.h"
#include "term/screen.h"

namespace zv {

// Rows to browse, with a current row (a table in some order, a filtered
// view, an array).
class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual bool Empty() = 0;
  virtual void GoTop() = 0;
  virtual void GoBottom() = 0;
  // Moves up to n rows on (back when negative); returns how many it moved
  // (negative when back).
  virtual int Skip(int n) = 0;
};

struct GridColumn {
  std::string heading;             // code page 852
  int width = 0;                   // 0: the wider of the heading and the first text
  std::function<std::string()> text;  // the cell of the current row, as shown
};

// Why the key handler is called.
enum class GridMode {
  kIdle = 0,       // the grid stopped moving and no key is waiting
  kTop = 1,        // an attempt to move above the first row
  kBottom = 2,     // an attempt to move below the last row
  kEmpty = 3,      // the source has no rows
  kException = 4,  // a key the grid does not handle itself
};

// What the handler answers.
enum GridAnswer { kGridEnd = 0, kGridContinue = 1, kGridRedraw = 2 };

class BrowseGrid;
// mode, the current column (1-based), the key; the grid itself to move or
// to find the current cell.
using GridHandler = std::function<int(GridMode mode, int column, const Key& key, BrowseGrid& grid)>;

class BrowseGrid {
 public:
  // `area`: the rows and columns the grid takes (headings included);
  // `colour`: standard part the rows, enhanced part the current cell.
  BrowseGrid(RowSource& source, std::vector<GridColumn> columns, Rect area,
             std::string colour = "w/b,n/bg,n,n,n/bg");

  // Runs until the handler answers kGridEnd (a grid without handler ends on
  // Esc).  Returns the key that ended it.  PgUp and PgDn page the grid:
  // hot keys bound to them are off while it runs, and so are those of F1
  // and Shift+F2, which reach the handler.
  Key Run(const GridHandler& handler = nullptr);

  // For handlers.
  int column() const { return col_ + 1; }
  void SetColumn(int column);
  // Screen position of the current cell.
  int CellRow() const { return area_.top + 2 + row_; }
  int CellCol(int column) const;
  int CellWidth(int column) const;
  // Puts the current row at the top of the source, or at the bottom.
  void GoTop();
  void GoBottom();
  // Shows the rows again from the source (the current row stays where it is
  // in the window when the rows above allow it).
  void Redraw();
  RowSource& source() { return source_; }

 private:
  void DrawHeadings();
  void DrawRows();
  void Highlight(bool on);
  int RowsInWindow() const { return area_.bottom - area_.top - 1; }
  void FitColumns();

  RowSource& source_;
  std::vector<GridColumn> columns_;
  Rect area_;
  std::string colour_;
  int row_ = 0;       // the current row's place in the window
  int col_ = 0;       // the current column (0-based)
  int first_col_ = 0; // the leftmost column shown
};

}  // namespace zv
