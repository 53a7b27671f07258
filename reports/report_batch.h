// The batch part every report shares: `zarevov --batch NAME WHERE ATEV
// [answers] [--out FILE.prn] [--pdf [OUT.pdf]] [--csv FILE]`.
//
//   int XBatchMain(const std::vector<std::string>& args) {
//     ReportBatch batch(XBatchCommands(), args, {.options = {"--from"}, .switches = {"--posted"}});
//     app::Run run;
//     if (const int refused = batch.Start(run, "prefix"); refused != kBatchDone) return refused;
//     XSettings settings = XSettingsOf(run);
//     settings.print_file = batch.print_file();
//     settings.from = batch.Option("--from").value_or("01");  // the screen's default
//     BatchQuestions questions;  // its Message: BatchMessage(text, 0)
//     Result<XOutcome> r = DoX(settings, questions);
//     if (!r.ok()) return BatchMessage(r.status().message(), kBatchFailed);
//     if (r->outcome == XOutcome::kRefused) return kBatchRefused;
//     print::CsvTable rows({...});  ... one row per line of the report
//     return batch.Finish(&rows);
//   }
//
// Start reads the command line (any word it does not know refuses the
// command with the usage), makes the file names absolute from where the
// command was started, opens the year (store::OpenYearForBatch, which
// moves into the year directory) and settles the print file: --out, or
// the year's own print file prefix + the workstation suffix.  Finish writes the PDF and the CSV and
// names every file written on standard output.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/run.h"
#include "print/csv.h"
#include "util/batch.h"

namespace zv::reports {

// The report's own words besides the common ones.
struct ReportBatchWords {
  std::vector<std::string_view> options;   // take a value: "--from 03"
  std::vector<std::string_view> switches;  // stand alone: "--posted"
};

class ReportBatch {
 public:
  ReportBatch(std::span<const BatchCommand> commands, std::vector<std::string> args, ReportBatchWords words = {});

  // Reads the command line, opens the year into `run` and settles the
  // output files: kBatchDone, or the status to end the command with (its
  // message already said).
  int Start(app::Run& run, std::string_view print_prefix);

  // The value of an option given, or nothing.
  std::optional<std::string> Option(std::string_view name) const;
  // Whether a switch was given.
  bool Switch(std::string_view name) const;

  // Where the report writes its print file (after Start).
  const std::filesystem::path& print_file() const { return out_; }

  // After the report wrote its print file: the PDF when asked for, `rows`
  // as CSV when asked for (a report without rows passes nullptr), the names
  // written on standard output.
  int Finish(const print::CsvTable* rows) const;

 private:
  int Usage() const;

  std::span<const BatchCommand> commands_;
  std::vector<std::string> args_;
  ReportBatchWords words_;
  std::map<std::string, std::string, std::less<>> options_;
  std::filesystem::path out_, pdf_, csv_;
  bool want_pdf_ = false;
};

}  // namespace zv::reports
