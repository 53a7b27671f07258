// The journal turnover summary (NAPFOGY, "Naplóforgalom összesítő", the
// journal table's " 3  Lista"): one line per journal with its month and
// page counters and its monthly and yearly debit and credit turnover, and
// their totals, written into the print file "napfog" + suffix.
//
// DoNapFogy reads the journal table fknagy + EV through store::YearTables.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "print/report.h"
#include "store/year_tables.h"
#include "util/decimal.h"
#include "util/status.h"

namespace zv::reports {

class NapFogyQuestions {
 public:
  virtual ~NapFogyQuestions() = default;
  virtual void Message(std::string_view cp852) = 0;
};

struct NapFogySettings {
  store::YearTables* tables = nullptr;
  std::filesystem::path print_file;
  print::ReportSettings report;
  print::SavedLists* stnames = nullptr;
  std::string MUEV;  // "2026"
  std::string HO;    // the working month
  // The journals' value list (`KNAPLO`): code, two blanks, the name in 11
  // characters, its letter (code page 852).
  std::vector<std::string> KNAPLO;
  std::string PE112 = "@E 99,999,999,999.99";
};

// A journal's line.
struct JournalTurnover {
  std::string NAPLO;  // the code
  std::string name;   // from KNAPLO, trimmed
  std::string HONAP;  // the month it was last posted for
  int LAP = 0;        // its page counter
  Decimal TFORGHAVI, KFORGHAVI, TFORGEVI, KFORGEVI;
};

struct NapFogyOutcome {
  bool refused = false;
  std::string message;
  std::vector<JournalTurnover> journals;  // in journal code order
  Decimal TFORGHAVI, KFORGHAVI, TFORGEVI, KFORGEVI;  // the totals
};

// Writes the summary.  The journal table held by another workstation is a
// refusal; one that cannot be read, or a print file that cannot be
// written, an error.
Result<NapFogyOutcome> DoNapFogy(const NapFogySettings& settings, NapFogyQuestions& questions);

}  // namespace zv::reports
