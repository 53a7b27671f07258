// ADOTT's questions on the console and as batch options, for every report
// that reads the accounts' cumulative figures.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/run.h"
#include "print/progress_bar.h"
#include "reports/adott.h"

namespace zv::reports {

// The run's part of ADOTT's settings: the business year's months, NYBE,
// HEVES, EGYSES and the currency choice `DEVBEN` already made.  The tables
// and the scratch directory are the caller's.
AdottSettings AdottSettingsOf(app::Run& run, bool DEVBEN);

// The questions on the console: "Teljes" / "Adott időszak" / "Zárás
// nélkül" on the bottom row; for a period "Adott hó:" with the two months
// (and the unit code when units are kept, at column 50), then "Nyitó is:"
// on the third row from the bottom when the opening is typed on the
// accounts.  Esc at the first question keeps the preset months (the
// report runs on the chart as posted); Esc at a later one leaves the
// report (nothing).
std::optional<AdottQuery> AskAdott(app::Run& run, const AdottSettings& settings);

// ADOTT's messages on the bottom row, " Gyűjtögetek ..." while it sums.
class ScreenAdottQuestions : public AdottQuestions {
 public:
  explicit ScreenAdottQuestions(app::Run& run);
  ~ScreenAdottQuestions() override;
  void Message(std::string_view cp852) override;
  void Progress(uint64_t done, uint64_t total) override;

 private:
  app::Run& run_;
  std::unique_ptr<print::ProgressPainter> painter_;
  std::optional<print::ProgressBar> bar_;
};

// The batch options: `--period full|MM-MM|no-closing` (default full),
// `--opening yes|no` (default yes; it counts when the opening is typed on
// the accounts), `--unit CODE` (with units kept).  kBadInput naming the
// option for a value it does not take.
Result<AdottQuery> AdottQueryOf(const std::optional<std::string>& period, const std::optional<std::string>& opening,
                                const std::optional<std::string>& unit, const AdottSettings& settings);

}  // namespace zv::reports
