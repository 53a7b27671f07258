// The trial balance (KIVONAT, "Főkönyvi kivonat"): every account with a
// cumulative debit or credit, its balance split into a debit and a credit
// column, with subtotals of the sub-group, the account, the group and the
// class and a grand total, written into the print file "kivona" + suffix;
// and its summary (KIVOSSZ, "Főkönyvi kivonat összesítő"): one line per
// account class with the totals of the classes 1-9, 1-4 and the result
// classes, "kivoss" + suffix.
//
// Both read the chart of the basis ADOTT chose (reports/adott.h): the
// chart as posted, or the period copy.  After the trial balance the
// balances are exported into the company directory as "fk" + the working
// date as yymmdd: a text file (".txt") and a dBASE table (".xls"), each
// written under another name and renamed into place.  The exports of
// earlier runs are removed then, but only files this program wrote and
// the user has not changed since: their names, sizes and times are kept
// in the company directory's "fkexport.lst".
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "print/report.h"
#include "reports/adott.h"
#include "store/year_tables.h"
#include "util/date.h"
#include "util/decimal.h"
#include "util/status.h"

namespace zv::reports {

class KivonatQuestions {
 public:
  virtual ~KivonatQuestions() = default;
  // A message (code page 852).
  virtual void Message(std::string_view cp852) = 0;
  // The accounts walked: `done` of `total` (the " Dolgozgatok ..." bar).
  virtual void Progress(uint64_t /*done*/, uint64_t /*total*/) {}
};

// What the trial balance and its summary take from the run.
struct KivonatSettings {
  store::YearTables* tables = nullptr;   // the company-year tables
  std::filesystem::path print_file;      // where the report is written
  std::filesystem::path company_dir;     // where the exports go (the year directory's parent)
  print::ReportSettings report;          // company name, KDATE, the printer
  print::SavedLists* stnames = nullptr;  // the list manager's marks
  std::string MUEV;                      // "2026"
  std::string HO;                        // the working month
  // Company switches.
  std::string NEGYES = " ";              // classes with sub-group subtotals, as digits
  std::string CW;                        // company code: "un" adds the sub-groups of 814, 815, 914, 915
  bool EGYSZ = false, ELKTGN = false, NYBE = false, EGYSES = false;
  std::string SUJ = "\x94";              // the subtotal mark ("ö" in code page 852)
  std::string currency;                  // the company's foreign currency code (title of a currency run)
  std::string EGYSNEV = "egys\x82g";     // the generic unit label
  std::string PE112 = "@E 99,999,999,999.99";
  bool exports = true;                   // the trial balance writes its exports
};

// The trial balance's own questions.
struct KivonatQuery {
  bool DEVBEN = false;         // "Devizában kiírás:" Igen: the currency fields
  bool second_language = false;  // "A idegen nyelvü kiíratás:" Igen: FOKNEV2
  std::string klass;           // "Számlaosztály:": one digit, empty for all
  bool cost_classes = true;    // "6,7 is:" / "5 is:" (all classes only): Nem leaves them out
  bool account_level = false;  // "Számla szint": only accounts of up to three characters printed
};

// The four figures of a trial-balance line: the cumulative debit and
// credit, and the balance as a debit or a credit balance (the other 0).
struct TrialSums {
  Decimal debit = Decimal::FromUnits(0, 2), credit = Decimal::FromUnits(0, 2);
  Decimal debit_balance = Decimal::FromUnits(0, 2), credit_balance = Decimal::FromUnits(0, 2);

  static TrialSums Of(Decimal debit, Decimal credit) {
    TrialSums t;
    t.debit = debit;
    t.credit = credit;
    const Decimal balance = debit - credit;
    if (balance.Sign() >= 0) {
      t.debit_balance = balance;
    } else {
      t.credit_balance = -balance;
    }
    return t;
  }
  bool NoTurnover() const { return debit.IsZero() && credit.IsZero(); }
  TrialSums& operator+=(const TrialSums& o) {
    debit += o.debit;
    credit += o.credit;
    debit_balance += o.debit_balance;
    credit_balance += o.credit_balance;
    return *this;
  }
};

// A printed line: an account or a subtotal.
struct KivonatRow {
  std::string level;  // "" an account; "al", "sz", "cs", "os" subtotals; "ce" the grand total
  std::string key;    // the account number or the level's key, trimmed
  std::string name;   // trimmed (code page 852)
  TrialSums sums;
};

struct KivonatOutcome {
  bool refused = false;
  std::string message;             // why it was refused (code page 852)
  std::vector<KivonatRow> rows;    // in print order
  int pages = 0;
  std::filesystem::path text_export, table_export;  // the exports written
  std::vector<std::filesystem::path> removed;       // earlier exports removed
};

// The export files' names for working date `KDATE`: "fk" + yymmdd + ext.
std::string KivonatExportName(Date KDATE, std::string_view ext);

// Writes the trial balance of `basis`, then its exports.  A chart another
// workstation holds is a refusal; a table that cannot be read or a file
// that cannot be written is an error.
Result<KivonatOutcome> DoKivonat(const KivonatSettings& settings, const KivonatQuery& query, const AdottOutcome& basis,
                                 KivonatQuestions& questions);

// A line of the summary.
struct KivosszRow {
  std::string label;  // "4   számlaosztály", "1-9 számlaosztály" ... (code page 852)
  TrialSums sums;
  // The balance of the balances: debit-balance sum - credit-balance sum,
  // positive as a debit, negative as a credit (the other 0).
  Decimal balance_debit = Decimal::FromUnits(0, 2), balance_credit = Decimal::FromUnits(0, 2);
};

struct KivosszOutcome {
  bool refused = false;
  std::string message;
  std::vector<KivosszRow> rows;
};

// Writes the summary of `basis` (`query`'s currency choice only).
Result<KivosszOutcome> DoKivossz(const KivonatSettings& settings, const KivonatQuery& query, const AdottOutcome& basis,
                                 KivonatQuestions& questions);

}  // namespace zv::reports
