// The account sheet (SZAMLALAP, "Főkönyvi számlalap"): for a range of
// accounts and months every posted ledger line of each account with its
// running debit and credit and the balance, after the opening balance when
// the period starts with the business year, written into the print file
// "szlala" + suffix.
//
// DoSzamlaLap is the sheet without a screen: it reads the chart fkszam + EV
// and the ledger postings fkszfo + EV through store::YearTables, keeps the
// postings of the range in memory (one pass over the shared table, nothing
// written beside it, so two runs never share a scratch file) in account,
// month and date order, and prints account by account.  A full-period run
// (the business year's first to last month) also writes the export table
// "fl" + the working date as yymmdd + ".xls" in the company directory: a
// dBASE table, made under a name of this process and renamed into place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "print/report.h"
#include "store/year_tables.h"
#include "util/date.h"
#include "util/decimal.h"
#include "util/status.h"

namespace zv::reports {

class SzamlaLapQuestions {
 public:
  virtual ~SzamlaLapQuestions() = default;
  // A message of the sheet (code page 852).
  virtual void Message(std::string_view cp852) = 0;
  // The accounts walked: `done` of `total` (the progress bar).
  virtual void Progress(uint64_t /*done*/, uint64_t /*total*/) {}
};

// What the sheet is asked for (the questions of the screen, the options of
// the batch command).
struct SzamlaLapQuery {
  // "Devizában:": "Nem", "Devizában is" (the currency amounts under the
  // forint ones), "Csak deviza" (every amount in currency).
  enum class Currency { kNo, kAlso, kOnly };
  Currency currency = Currency::kNo;
  bool quantities = false;       // "Mennyiségek kiíratása is:"
  std::string from_month;        // two digits; empty = the business year's first
  std::string to_month;          // two digits; empty = the business year's last
  std::string from_account;      // as typed (trimmed here)
  std::string to_account;        // as typed: trimmed, filled up with "9" to 8
  std::string unit;              // unit code, "?" matches any character; empty = all
};

// What the sheet takes from the run-wide state.
struct SzamlaLapSettings {
  store::YearTables* tables = nullptr;   // the company-year tables
  std::filesystem::path print_file;      // where the sheet is written
  std::filesystem::path company_dir;     // where the export table goes (the year directory's parent)
  print::ReportSettings report;          // company name, KDATE, the printer
  print::SavedLists* stnames = nullptr;  // the list manager's marks
  std::string MUEV;                      // "2024"
  std::string VKHO = "01";               // the business year's first month
  std::string VVHO = "12";               // and its last
  bool EUEV = false;                     // a business year not starting in January
  // Company switches.
  bool DEVES = false, MGI = false, EGYSES = false, EGYSZ = false, HEVES = false;
  // Constants: layout "K" = an account a page (else compact), "E" = one
  // row per line (else two), "I" = invoice lines merged, first currency.
  std::string XTKL, XEKS, KFOSSZ, XDVZ1;
  std::string CDEV;                      // the company's currency (register)
  // Whether the outcome keeps the printed lines (the batch command's CSV);
  // the screen, which only delivers the print file, keeps none.
  bool keep_lines = true;
  std::vector<std::string> KNBA;         // journal account groups, by journal code
  std::string journal_letters = "NBPVKOIZHS";  // KNAPLO's letter of each journal code
  std::string EGYSNEV = "egys\x82g";     // the generic unit label (code page 852)
  // Amount pictures.
  std::string PE112 = "@E 99,999,999,999.99";
  std::string P112 = "@E 99999999999.99";
  std::string PZ72 = "@ZE 9999999.99";
  std::string PZ83 = "@ZE 99999999.999";
  std::string PZ8 = "@ZE 99999999";
};

// One printed line of the sheet (also a record of the export table).
struct SheetLine {
  std::string FOKSZAM;          // trimmed, code page 852
  std::string FOKNEV;           // trimmed; on the account's first line only, as the export has it
  std::string ELLENSZLA;        // as printed, with "_" for merged lines
  std::string HONAP, NAPLO;     // NAPLO: the journal's letter
  std::string BIZSZAM, SZAMSZ, SZOVEG;
  Date DATUM;
  Decimal TARTOZIK, KOVETEL;    // as printed
  Decimal EGYENLEG;             // running debit minus running credit after the line
};

struct SzamlaLapOutcome {
  enum class Outcome { kListed, kRefused };
  Outcome outcome = Outcome::kRefused;
  std::string message;                 // why it was refused (code page 852)
  std::vector<SheetLine> lines;        // the lines printed, in order (when kept)
  std::vector<std::string> accounts;   // the accounts printed (trimmed)
  std::vector<std::string> differing;  // accounts whose stored totals differ
  int pages = 0;
  std::filesystem::path exported;      // the export table, when written
};

// The export table's name for working date `KDATE`: "fl" + yymmdd + ".xls".
std::string ExportFileName(Date KDATE);

// Writes the sheet.  Refusals (no account in the range: "Nincs! " + from +
// " - " + to; months outside the business year or out of order; a table
// another workstation holds) write nothing and say why through
// `questions`; a table that cannot be read or a file that cannot be
// written is an error.
Result<SzamlaLapOutcome> DoSzamlaLap(const SzamlaLapSettings& settings, const SzamlaLapQuery& query,
                                     SzamlaLapQuestions& questions);

}  // namespace zv::reports
