/*
 * Reads a report's batch command line, opens the year and settles where the print file, the PDF
 * and the CSV go, then writes the PDF and CSV once the report has made its print file. The first
 * two arguments go to the year opener, and the words from the third on are parsed here. Start
 * fills options_ and the three paths that print_file, Option, Switch and Finish read, so it must
 * run first.
 */
#include "reports/report_batch.h"

#include <cstdio>
#include <system_error>
#include <utility>

#include "app/print_files.h"
#include "print/pdf.h"
#include "store/headless_year.h"
#include "util/cp852.h"
#include "util/text.h"

namespace zv::reports {

namespace fs = std::filesystem;

namespace {

bool Among(const std::vector<std::string_view>& names, std::string_view word) {
  for (std::string_view n : names) {
    if (n == word) return true;
  }
  return false;
}

}  // namespace

ReportBatch::ReportBatch(std::span<const BatchCommand> commands, std::vector<std::string> args, ReportBatchWords words)
    : commands_(commands), args_(std::move(args)), words_(std::move(words)) {}

int ReportBatch::Usage() const { return BatchMessage(BatchUsage(commands_), kBatchRefused); }

int ReportBatch::Start(app::Run& run, std::string_view print_prefix) {
  if (args_.size() < 2) return Usage();
  // File names are taken from where the command was started: the year
  // opener moves into the year directory.
  std::error_code ec;
  for (size_t i = 2; i < args_.size(); ++i) {
    const std::string& word = args_[i];
    // The next word counts as a value only when it exists, is not empty and does not begin with
    // "--". So "--pdf --csv x" leaves the PDF path to be derived from the print file.
    const bool value = i + 1 < args_.size() && !args_[i + 1].empty() && !StartsWith(args_[i + 1], "--");
    // The empty-path test refuses a repeated --out, --csv or --pdf by falling through to Usage.
    if (word == "--out" && value && out_.empty()) {
      out_ = fs::absolute(args_[++i], ec);
    } else if (word == "--csv" && value && csv_.empty()) {
      csv_ = fs::absolute(args_[++i], ec);
    } else if (word == "--pdf" && !want_pdf_) {
      want_pdf_ = true;
      if (value) pdf_ = fs::absolute(args_[++i], ec);
    } else if (Among(words_.options, word) && i + 1 < args_.size() && !options_.contains(word)) {
      // An option takes the next word as its value even when that word begins with "--".
      options_.emplace(word, args_[++i]);
    } else if (Among(words_.switches, word) && !options_.contains(word)) {
      // A switch is stored with an empty value, and Option returns nothing for switch names.
      options_.emplace(word, "");
    } else {
      return Usage();
    }
  }
  const store::BatchYear year = store::OpenYearForBatch(run, args_[0], args_[1]);
  if (year.exit != kBatchDone) return year.exit;
  if (out_.empty()) out_ = app::PrintFileOf(run, std::string(print_prefix));
  if (want_pdf_ && pdf_.empty()) pdf_ = print::PdfPathFor(out_);
  // No output may take the place of another.
  const fs::path prn = out_.lexically_normal(), pdf = pdf_.lexically_normal(), csv = csv_.lexically_normal();
  if ((want_pdf_ && (pdf == prn || pdf == csv)) || csv == prn) {
    return BatchMessage("the print file, the PDF and the CSV must be three files", kBatchRefused);
  }
  return kBatchDone;
}

std::optional<std::string> ReportBatch::Option(std::string_view name) const {
  auto it = options_.find(name);
  if (it == options_.end() || Among(words_.switches, name)) return std::nullopt;
  return it->second;
}

bool ReportBatch::Switch(std::string_view name) const { return Among(words_.switches, name) && options_.contains(name); }

int ReportBatch::Finish(const print::CsvTable* rows) const {
  // This check runs before anything is written, so a CSV request without rows gets no PDF either.
  if (!csv_.empty() && rows == nullptr) return BatchMessage("this report has no rows for --csv", kBatchRefused);
  std::printf("%s\n", out_.c_str());
  if (want_pdf_) {
    const Status made = print::ConvertPrintFile(out_, pdf_);
    // A failed conversion ends the command before the CSV is saved, after the print file's name is
    // already printed.
    if (!made.ok()) return BatchMessage(made.message(), kBatchFailed);
    std::printf("%s\n", pdf_.c_str());
  }
  if (!csv_.empty()) {
    const Status saved = rows->Save(csv_);
    if (!saved.ok()) return BatchMessage(Utf8ToCp852BestEffort(csv_.string()) + ": " + saved.message(), kBatchFailed);
    std::printf("%s\n", csv_.c_str());
  }
  return kBatchDone;
}

}  // namespace zv::reports
