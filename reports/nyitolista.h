// The list of opening balances (NYITOLISTA): every account of the chart
// that carries an opening debit or credit, in account order, with the two
// totals, written into the print file "nyitol" + suffix.
//
// DoNyitoLista is the list without a screen: it reads the chart of accounts
// fkszam + EV through store::YearTables (the run's own open lent, else
// read-only and shared: another workstation may be editing it) and writes
// the print file; the running count and the
// messages go through NyitoListaQuestions.  The page has a heading of its
// own (date and company on row 0, title and page number on row 2, the
// column titles between rules) and a new page comes after every
// LAPSOR + 1 accounts listed: a count of lines, not the print row.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "print/report.h"
#include "store/year_tables.h"
#include "util/decimal.h"
#include "util/status.h"

namespace zv::reports {

class NyitoListaQuestions {
 public:
  virtual ~NyitoListaQuestions() = default;
  // A message of the list (code page 852).
  virtual void Message(std::string_view cp852) = 0;
  // The running count of the accounts walked: `done` of `total`.
  virtual void Progress(uint64_t /*done*/, uint64_t /*total*/) {}
};

// What the list takes from the run-wide state.
struct NyitoListaSettings {
  store::YearTables* tables = nullptr;  // the company-year tables
  std::filesystem::path print_file;  // where the list is written
  print::ReportSettings report;      // company name, KDATE, the printer (LAPSOR, control strings)
  print::SavedLists* stnames = nullptr;  // the list manager's marks (STNAMES)
  // The amount pictures: each line's (blank for zero) and the totals'.
  std::string PEZ112 = "@ZE 99,999,999,999.99";
  std::string PE112 = "@E 99,999,999,999.99";
};

// One account of the list.
struct OpeningBalance {
  std::string FOKSZAM;  // trimmed, code page 852
  std::string FOKNEV;   // trimmed, code page 852
  Decimal NYTART;
  Decimal NYKOV;
};

struct NyitoListaOutcome {
  enum class Outcome { kListed, kRefused };
  Outcome outcome = Outcome::kRefused;
  std::vector<OpeningBalance> accounts;  // the accounts listed, in account order
  Decimal NYTART = Decimal::FromUnits(0, 2);  // the totals
  Decimal NYKOV = Decimal::FromUnits(0, 2);
  int pages = 0;        // page headings printed
  std::string message;  // why it was refused (code page 852)
};

// Writes the list into settings.print_file.  The chart held by another
// open ("Más matatja!  " + path) is a refusal that writes nothing; a chart
// that cannot be read (missing, damaged, a field that holds no number) is
// an error, and so is a print file that cannot be written.
Result<NyitoListaOutcome> DoNyitoLista(const NyitoListaSettings& settings, NyitoListaQuestions& questions);

}  // namespace zv::reports
