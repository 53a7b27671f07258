// The page model every report shares: the print file of a report kind, its
// opening and closing control strings, the page header `FEJ0`, the rule
// `VONAL`, the page-break test and the end of the report `LAPVEG`.
//
// A report run goes:
//   ReportRun run(settings, &stnames);
//   run.SH = 131;
//   ZV_RETURN_IF_ERROR(run.FPRINT("kivona" + settings.US));
//   ZV_RETURN_IF_ERROR(run.out().WriteAt(0, 0, run.OpeningControls()));
//   for each line: if (run.NeedsPage()) { run.FEJ0(title); headings...; }  ...
//   ZV_RETURN_IF_ERROR(run.out().WriteAt(run.out().row() + 1, 0, run.ClosingControls()));
//   ZV_RETURN_IF_ERROR(run.LAPVEG());
//   ZV_RETURN_IF_ERROR(run.Close());
//   then deliver run.path() (delivery.h).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "print/print_file.h"
#include "print/printer_setup.h"
#include "util/date.h"
#include "util/status.h"

namespace zv::print {

// What a report run takes from the run-wide state.
struct ReportSettings {
  PrinterSettings printer;
  std::string US = "00";             // the print-file suffix
  std::string CN;                    // company name, trimmed (code page 852)
  Date KDATE;                        // the working date of the start screen
  std::filesystem::path directory;   // the company-year directory
};

// One row of the saved-list table `STNAMES`.
struct SavedList {
  std::string prefix;       // six letters, upper case
  std::string description;  // shown by the list manager (code page 852)
  std::string mark;         // "K" when last produced with SH >= 100, else ""
};

// `STNAMES`: the report kinds whose print files the list manager offers, in
// their fixed order.  The marks live in memory for the run.
class SavedLists {
 public:
  // The 23 report kinds.
  SavedLists();

  const std::vector<SavedList>& rows() const { return rows_; }
  // The row whose prefix is the first six characters of `file_name`,
  // compared in upper case; nullptr when there is none.
  const SavedList* Find(std::string_view file_name) const;
  // Sets the wide-report mark of the row of `file_name` from `SH`.
  void Mark(std::string_view file_name, int SH);

 private:
  std::vector<SavedList> rows_;
};

// The print file of a report kind: prefix (lower case) + `US` + ".prn" in
// `directory`.  An existing file whose name differs only in case is reused.
std::filesystem::path PrintFilePath(const std::filesystem::path& directory,
                                    std::string_view name);

class ReportRun {
 public:
  ReportRun(const ReportSettings& settings, SavedLists* stnames);

  int SH = 80;  // line width of the report
  int LAP = 0;  // page counter, incremented by FEJ0

  // Marks `STNAMES` and creates the print file of `name` (prefix + `US`),
  // replacing an earlier one.
  Status FPRINT(std::string_view name);
  // The same for a print file whose place the caller chose (the journal
  // print in the year's print folder): marked by its file name.
  Status OpenPrintFile(const std::filesystem::path& file);

  PrintFile& out() { return out_; }
  const std::filesystem::path& path() const { return out_.path(); }
  const ReportSettings& settings() const { return settings_; }

  // The common page header: company and page number on row 1, the working
  // date on row 2, the title centred on row 3.
  Status FEJ0(std::string_view title);
  // `SH` times the rule character "─".
  std::string VONAL() const;
  // True before the first header and when the row has passed `LAPSOR`.
  bool NeedsPage() const { return LAP == 0 || out_.row() > settings_.printer.LAPSOR; }

  // The control strings a report writes at row 0, column 0, chosen by `SH`:
  // over 96 elite off + condensed; 81-96 elite; else 10 characters per inch;
  // each followed by the duplex marker.
  std::string OpeningControls() const;
  // The matching strings that end the report: condensed off, or elite off.
  std::string ClosingControls() const;

  // Ends the last page: form feed + CR.
  Status LAPVEG();
  Status Close() { return out_.Close(); }

 private:
  ReportSettings settings_;
  SavedLists* stnames_;
  PrintFile out_;
};

// The rule character of reports (byte 0xC4).
inline constexpr char kRule = '\xc4';

}  // namespace zv::print
