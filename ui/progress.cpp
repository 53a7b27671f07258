#include "ui/progress.h"

#include <algorithm>

#include "term/console.h"
#include "ui/toolkit.h"
#include "util/text.h"

namespace zv {

IndexProgressBox::IndexProgressBox(const ScreenSettings& s, std::string_view title, int64_t record_count)
    : s_(s), count_(record_count) {
  Console& con = Console::Get();
  Screen& scr = con.screen();
  saved_ = scr.Save({s.MXS - 2, 0, s.MXS, s.MXO});
  scr.Box({s.MXS - 2, 15, s.MXS, 66}, kFrameSingle, StdAttr(s.SZINHELP), kChLightShade);
  scr.Put(s.MXS - 2, 28, " " + std::string(title) + " ", StdAttr(s.SZINHELP));
  con.Refresh();
}

IndexProgressBox::~IndexProgressBox() {
  Console::Get().screen().Restore(saved_);
  Console::Get().Refresh();
}

void IndexProgressBox::Step() {
  ++calls_;
  int64_t percent = count_ == 0 ? 0 : calls_ * 10000 / count_;  // a division by zero gives 0
  if (percent == 0) return;
  int bar = static_cast<int>(std::min<int64_t>((percent + 1) / 2, 50));
  if (bar == bar_) return;
  bar_ = bar;
  Console& con = Console::Get();
  con.screen().Put(s_.MXS - 1, 16, std::string(static_cast<size_t>(bar), static_cast<char>(kChFullBlock)),
                   StdAttr("b/bg"));
  con.Refresh();
}

void ProgressBarView::Open(std::string_view title) {
  Close();
  Console& con = Console::Get();
  Screen& scr = con.screen();
  const int seqln = s_.MXS - 3;
  saved_ = scr.Save({seqln, 11, seqln + 2, 63});
  Attr a = StdAttr(s_.SZINHELP);
  scr.Box({seqln, 11, seqln + 2, 63}, kFrameSingle, a, ' ');
  scr.Put(seqln, 17, title, a);
  scr.Put(seqln + 1, 12, std::string(51, static_cast<char>(kChMediumShade)), a);
  open_ = true;
  con.Refresh();
}

void ProgressBarView::Fill(int blocks) {
  if (!open_) return;
  blocks = std::clamp(blocks, 0, 51);
  Console& con = Console::Get();
  con.screen().Put(s_.MXS - 2, 12, std::string(static_cast<size_t>(blocks), static_cast<char>(kChFullBlock)),
                   StdAttr(s_.SZINHELP));
  con.Refresh();
}

void ProgressBarView::Close() {
  if (!open_) return;
  open_ = false;
  Console::Get().screen().Restore(saved_);
  Console::Get().Refresh();
}

}  // namespace zv
