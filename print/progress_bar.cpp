#include "print/progress_bar.h"

namespace zv::print {

ProgressBar::ProgressBar(int last_row, ProgressPainter* painter) : painter_(painter) {
  geometry_.top = last_row - 3;
  geometry_.bottom = geometry_.top + 2;
  geometry_.bar_row = geometry_.top + 1;
}

void ProgressBar::SEQBCREAT(const std::string& title, int64_t total) {
  if (open_) SEQBDEL();
  total_ = total;
  counter_ = 0;
  shown_ = 0;
  open_ = true;
  if (painter_) painter_->Open(geometry_, title);
}

double ProgressBar::percentage() const {
  // A counter past the total (or a total of 0) shows a full bar, never more.
  if (counter_ > total_ || total_ <= 0) return 100.0;
  return static_cast<double>(counter_) * 100.0 / static_cast<double>(total_);
}

int ProgressBar::blocks() const {
  if (counter_ == 0) return 0;
  if (counter_ > total_ || total_ <= 0) return geometry_.width;
  // INT(percentage / 2 + 1), in integers.
  return static_cast<int>(counter_ * 50 / total_ + 1);
}

void ProgressBar::Step() {
  ++counter_;
  const int b = blocks();
  // Drawing once per block, not once per record, keeps long runs fast.
  if (open_ && painter_ && b != shown_) painter_->Fill(geometry_, b);
  shown_ = b;
}

void ProgressBar::SEQBDEL() {
  if (open_ && painter_) painter_->Close(geometry_);
  open_ = false;
}

}  // namespace zv::print
