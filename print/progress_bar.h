// The progress bar shown while a report or an index build runs:
// `SEQBCREAT(title, total)`, `SEQBAR(value)`, `SEQBDEL()`.
//
// The bar keeps the arithmetic; the drawing goes through a Painter that the
// console supplies.  The bar occupies screen rows SEQLN .. SEQLN + 2 (SEQLN =
// last screen row - 3), columns 11 to 63: a single-line box, the title at
// row SEQLN column 17, and on row SEQLN + 1 from column 12 a track of 51
// "▒" over which the "█" blocks grow.
#pragma once

#include <cstdint>
#include <string>

namespace zv::print {

struct ProgressGeometry {
  int top = 0;            // SEQLN
  int left = 11;
  int bottom = 0;         // SEQLN + 2
  int right = 63;
  int title_col = 17;     // on row `top`
  int bar_row = 0;        // SEQLN + 1
  int bar_col = 12;
  int width = 51;         // the track; a full bar is this many blocks
};

class ProgressPainter {
 public:
  virtual ~ProgressPainter() = default;
  // Saves the screen under the box, draws the box, the title and the track.
  virtual void Open(const ProgressGeometry& g, const std::string& title) = 0;
  // Shows `blocks` blocks from the bar column (1 .. width).
  virtual void Fill(const ProgressGeometry& g, int blocks) = 0;
  // Restores the saved screen.
  virtual void Close(const ProgressGeometry& g) = 0;
};

class ProgressBar {
 public:
  // `last_row` is the last screen row (`MXS`); `painter` may be null.
  ProgressBar(int last_row, ProgressPainter* painter);

  // Starts a bar over `total` steps (the caller passes the record count of
  // the current table when it has no other total).
  void SEQBCREAT(const std::string& title, int64_t total);
  // One step; returns its argument, so that it can sit inside an expression
  // evaluated once per record (an index key, a copy condition).
  template <typename T>
  T SEQBAR(T value) {
    Step();
    return value;
  }
  void SEQBDEL();

  // The percentage and block count of the last step.
  int64_t counter() const { return counter_; }
  double percentage() const;
  int blocks() const;

  const ProgressGeometry& geometry() const { return geometry_; }

 private:
  void Step();

  ProgressGeometry geometry_;
  ProgressPainter* painter_;
  int64_t total_ = 0;
  int64_t counter_ = 0;
  int shown_ = 0;
  bool open_ = false;
};

}  // namespace zv::print
