// The basis of the reports built from the accounts' cumulative figures
// (ADOTT): the whole year as posted ("Teljes"), a range of months
// ("Adott időszak") or the year without its closing entries ("Zárás
// nélkül").
//
// For the last two ADOTT writes a copy of the chart, "tempfksz.dbf", into
// the run's own scratch directory, with the period figures in its
// cumulative fields (store::SumPeriod), and the report reads the copy in
// place of the chart through ReadBasisChart, so that it never needs to
// know which basis was chosen.  The real chart is only read: it stays
// open for the other workstations and for this run, and two runs never
// share a copy.  The caller removes the copy after the report
// (DropPeriodCopy), whatever basis was chosen.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "store/period_sums.h"
#include "store/year_tables.h"
#include "util/decimal.h"
#include "util/status.h"

namespace zv::reports {

enum class AdottBasis { kTeljes, kAdott, kZarasNelkul };

// The answers to ADOTT's questions.
struct AdottQuery {
  AdottBasis basis = AdottBasis::kTeljes;
  // "Adott időszak": the months typed ("Adott hó:").  "Teljes": two blanks
  // each once chosen; the preset months (the business year's) after Esc.
  std::string KHO, VHO;
  bool NYIS = true;     // "Nyitó is:" (asked only when the opening is typed on the accounts)
  std::string QEGYSEG;  // the unit code (asked only when units are kept)
};

// What ADOTT takes from the run.
struct AdottSettings {
  store::YearTables* tables = nullptr;  // the company-year tables
  std::filesystem::path scratch;        // the run's scratch directory: where the copy goes
  std::string VKHO = "01", VVHO = "12"; // the business year's first and last month
  bool EUEV = false;                    // a business year not starting in January
  bool NYBE = false, HEVES = false, EGYSES = false;
  bool DEVBEN = false;                  // the report prints in the foreign currency
};

class AdottQuestions {
 public:
  virtual ~AdottQuestions() = default;
  // A message (code page 852): an account missing from the chart.
  virtual void Message(std::string_view cp852) = 0;
  // The postings summed: `done` of `total` (the " Gyűjtögetek ..." bar).
  virtual void Progress(uint64_t /*done*/, uint64_t /*total*/) {}
};

// What ADOTT leaves for the report.
struct AdottOutcome {
  bool refused = false;
  std::string message;  // why it was refused (code page 852)
  AdottBasis basis = AdottBasis::kTeljes;
  std::string KHO, VHO;  // the months; two blanks for "Teljes"
  std::string QEGYSEG;   // the unit code, trimmed
  bool NYIS = true;      // the opening included
  store::PeriodCondition CONDI;
  std::filesystem::path copy;        // the chart with the period figures; empty for "Teljes"
  std::vector<std::string> missing;  // accounts of the postings missing from the chart

  // A run over the year as posted (the title shows the working month).
  bool whole_year() const { return basis == AdottBasis::kTeljes && KHO.find_first_not_of(' ') == std::string::npos; }
};

// The basis of `query`: for "Teljes" nothing is read; else the months are
// checked (the first within the business year with both digits, the last
// from the first up to the business year's last: else a refusal with
// "Rossz hónap! ..."), the copy is written and every account of the
// postings missing from the chart is said: its number followed by
// " hiányzik a törzsböl!".  The chart or the postings held by another
// workstation is a refusal ("Más matatja!  " + path).
Result<AdottOutcome> ADOTT(const AdottSettings& settings, const AdottQuery& query, AdottQuestions& questions);

// Removes the copy ("tempfksz.dbf", and its index "tempfksz.cdx" when
// there is one); nothing for "Teljes".
void DropPeriodCopy(const AdottOutcome& basis);

// An account as the reports read it from the chart of the basis.
struct BasisAccount {
  std::string FOKSZAM;           // the field's bytes (8)
  std::string FOKNEV, FOKNEV2;   // the fields' bytes (50)
  std::string FKTIP;             // "O" summary account, blank detail account
  Decimal NYTART, NYKOV, HALMTART, HALMKOV, DHALMTART, DHALMKOV;
};

// The live accounts of the basis's chart (the copy, or the real chart for
// "Teljes") in account order, accounts of one number in file order.
Result<std::vector<BasisAccount>> ReadBasisChart(store::YearTables& tables, const AdottOutcome& basis);

// The period part of a report title: business year + "." + (the working
// month `HO` for "Teljes", else from-month + "-" + to-month) + ". hó",
// then "   " + unit code + " " + unit name with a unit, "   nyitó nélkül"
// when the opening typed on the accounts was left out, "  " + currency
// code in currency (code page 852).
std::string PeriodTitle(const AdottOutcome& basis, std::string_view MUEV, std::string_view HO,
                        std::string_view unit_name, bool NYBE, std::string_view currency);

// The unit's name (`EGYSNEVE`): the trimmed GYUKNEV of code `QEGYSEG` in
// fkgyuk when units are kept and it is not empty, else `generic`.
std::string UnitNameOf(store::YearTables& tables, bool EGYSES, std::string_view QEGYSEG, std::string generic);

}  // namespace zv::reports
