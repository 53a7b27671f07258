// What every report's screen and batch parts take from the run the same
// way: the page settings of the print file, and the questions' messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/print_files.h"
#include "app/run.h"
#include "print/console_print.h"
#include "print/progress_bar.h"
#include "print/report.h"
#include "store/year_tables.h"
#include "ui/toolkit.h"
#include "util/batch.h"

namespace zv::reports {

// The printer, the workstation's print-file suffix, the company name, the
// working date and the year directory of the run.
inline print::ReportSettings ReportSettingsOf(app::Run& run) {
  print::ReportSettings s;
  s.printer = run.printer;
  s.US = app::PrintFileSuffix(run);
  s.CN = run.CN;
  s.KDATE = run.KDATE;
  s.directory = store::YearDirectoryOf(run);
  return s;
}

// A report's questions whose messages go to the bottom row (`Questions`
// has `void Message(std::string_view cp852)`); the rest stay the report's.
template <class Questions>
class ScreenMessages : public Questions {
 public:
  explicit ScreenMessages(app::Run& run) : run_(run) {}
  void Message(std::string_view text) override { ALU(run_.screen, text); }

 protected:
  app::Run& run_;
};

// Screen messages and the " Dolgozgatok ..." bar over the items a report
// walks (its Progress), removed when the questions go.
template <class Questions>
class ScreenProgress : public ScreenMessages<Questions> {
 public:
  using ScreenMessages<Questions>::ScreenMessages;
  ~ScreenProgress() override {
    if (bar_) bar_->SEQBDEL();
  }
  void Progress(uint64_t done, uint64_t total) override {
    if (!ConsoleUp()) return;
    if (!bar_) {
      bar_.emplace(this->run_.screen.MXS, &painter_);
      bar_->SEQBCREAT(" Dolgozgatok ...", static_cast<int64_t>(total));
    }
    bar_->SEQBAR(done);
  }

 private:
  print::ConsoleProgressPainter painter_{this->run_.screen};
  std::optional<print::ProgressBar> bar_;
};

// The same for a batch run: messages on standard error.
template <class Questions>
class BatchMessages : public Questions {
 public:
  void Message(std::string_view text) override { BatchMessage(text, kBatchDone); }
};

}  // namespace zv::reports
