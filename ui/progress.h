// Progress displays: the box shown while an index is built (`BOXINDEX`) and
// the drawing of the report progress bar (`SEQBCREAT`, `SEQBAR`, `SEQBDEL`).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "term/screen.h"
#include "ui/settings.h"

namespace zv {

// The index-building box over the bottom three rows: drawn when made,
// advanced by Step() (once per 100 records indexed), and the rows under it
// restored when it goes.
class IndexProgressBox {
 public:
  IndexProgressBox(const ScreenSettings& s, std::string_view title, int64_t record_count);
  ~IndexProgressBox();
  IndexProgressBox(const IndexProgressBox&) = delete;
  IndexProgressBox& operator=(const IndexProgressBox&) = delete;

  // One progress call: the bar shows calls x 10000 / record count percent,
  // (percent + 1) / 2 blocks, at most 50.
  void Step();
  int bar_length() const { return bar_; }

 private:
  const ScreenSettings& s_;
  int64_t count_;
  int64_t calls_ = 0;
  int bar_ = 0;
  SavedRegion saved_;
};

// The report progress bar's screen: a box over rows SEQLN..SEQLN+2
// (SEQLN = MXS - 3), columns 11 to 63, the title at column 17, a track of
// 51 "▒" from column 12 on the middle row over which the blocks grow.
class ProgressBarView {
 public:
  explicit ProgressBarView(const ScreenSettings& s) : s_(s) {}
  ~ProgressBarView() { Close(); }
  ProgressBarView(const ProgressBarView&) = delete;
  ProgressBarView& operator=(const ProgressBarView&) = delete;

  void Open(std::string_view title);
  // Shows `blocks` "█" from column 12 (1..51).
  void Fill(int blocks);
  // Restores the screen under the box.
  void Close();

 private:
  const ScreenSettings& s_;
  SavedRegion saved_;
  bool open_ = false;
};

}  // namespace zv
