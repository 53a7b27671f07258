// The voucher-line list (NAPILISTA, "1  Forgalom (munka) lista" and
// "2  Forg. (könyvelt) lista"): the lines of the work file fkforw + EV or
// of the posted table fkforg + EV journal by journal, month by month, with
// each journal's count and totals and, for the bank and cash journals, the
// cumulative debit, credit and balance of each bank or cash account,
// written into the print file "napili" + suffix.
//
// DoNapiLista reads the chart and the lines through store::YearTables,
// orders the lines in memory (entry order: month and serial number; date
// order: the date, lines of one date as stored) and prints.  A posted table
// that cannot be opened is said ("Más matatja!  " + its name) and the list
// is taken from the work file.
#pragma once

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

class NapiListaQuestions {
 public:
  virtual ~NapiListaQuestions() = default;
  // A message of the list (code page 852).
  virtual void Message(std::string_view cp852) = 0;
};

// The answers of the bottom-line questions.
struct NapiListaQuery {
  bool posted = false;      // the posted lines (else the work file)
  std::string journal;      // "Napló:" one digit; empty = journals 0-7 but 4
  std::string month;        // "hó:" two digits; empty = every month
  std::string account;      // "fk.szám:" prefix (journals 1 and 2 only); empty = all
  std::string currency;     // "dev:" currency code; empty = all
  bool date_order = true;   // "Sorrend:" "Dátum" (else "Felvitel", entry order)
};

struct NapiListaSettings {
  store::YearTables* tables = nullptr;   // the company-year tables
  std::filesystem::path print_file;      // where the list is written
  print::ReportSettings report;          // company name, KDATE, the printer
  print::SavedLists* stnames = nullptr;  // the list manager's marks
  std::string MUEV = "2026";
  // Company switches.
  bool MGI = false, EGYSES = false, EGYSZ = false, NSZAML = false, DEVES = false;
  std::string NEVKTG = "Ktgnem";                  // the cost column's heading
  std::string EGYSNEV = "egys\x82g";              // the unit label (code page 852)
  std::vector<std::string> journal_names;         // the trimmed name of each journal code 0-9
  std::vector<std::string> KNBA;                  // journal account groups, by journal code
  std::vector<std::string> currencies;            // the company's currency codes (trimmed)
  // Amount pictures (the line's amount: PE11 from 2013, PE112 before).
  std::string PE11 = "@E 99,999,999,999";
  std::string PE112 = "@E 99,999,999,999.99";
  std::string PZ72 = "@ZE 9999999.99";
  std::string PZ34 = "@ZE 999.9999";
  std::string P8 = "99999999";
};

// One printed voucher line.
struct NapiLine {
  std::string NAPLO, HONAP, BIZSZAM, SZAMSZ, SZOVEG, JELL, FOKSZAM, ELLENSZLA, SORSZ;  // trimmed
  Date DATUM;
  Decimal ERTEK;
};

// The cumulative figures of a bank or cash account after its journal.
struct NapiBalance {
  std::string NAPLO, FOKSZAM;  // trimmed
  Decimal debit, credit;       // the lines' sums plus HALMTART / HALMKOV
};

struct NapiListaOutcome {
  enum class Outcome { kListed, kRefused };
  Outcome outcome = Outcome::kRefused;
  std::string message;               // why it was refused (code page 852)
  bool from_work_file = false;       // the posted table could not be opened
  std::vector<NapiLine> lines;       // the lines printed, journal by journal
  std::vector<NapiBalance> balances; // the cumulative blocks printed
  int pages = 0;
};

// Why the query cannot be listed (code page 852), or "" when it can.
std::string NapiListaQueryError(const NapiListaSettings& settings, const NapiListaQuery& query);

// Writes the list.  A chart or work file another workstation holds is a
// refusal that writes nothing; a table that cannot be read or a print file
// that cannot be written is an error.
Result<NapiListaOutcome> DoNapiLista(const NapiListaSettings& settings, const NapiListaQuery& query,
                                     NapiListaQuestions& questions);

}  // namespace zv::reports
