// The posting run (KONYVEL): every line of the work file into the ledger in
// one run, made atomic by a run journal (docs/posting.md).
//
// PostWorkFile is the run without a screen: the questions come through
// PostingQuestions, the messages go to it too.  It opens the five tables
// it changes exclusively by path (the caller has closed its own opens),
// books the lines month by month in memory, consolidates (OSSZEVON), makes
// the cost-ledger mirror postings, optionally prints the journals (NAPLOK)
// and writes everything under the journal and the marker konyv.baj.
//
// RecoverPostingRun is what start-up calls: an interrupted run is undone,
// but only when nobody holds the year (a run that is still going holds it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "print/report.h"
#include "store/backup.h"
#include "util/cp852.h"
#include "util/date.h"
#include "util/decimal.h"
#include "util/status.h"

namespace zv::ledger {

using store::kPostingJournal;
using store::kPostingMarker;

// What a progress report of the run is about.
enum class PostingStage {
  kLineCheck,     // the lines checked before anything changes (done of total lines)
  kJournalPrint,  // a month's postings printed as journals (done of total postings)
};

class PostingQuestions {
 public:
  virtual ~PostingQuestions() = default;
  // "Nem csak záró napló tételek vannak ! Folytatja:" - true for "Igen".
  virtual bool ContinueWithOtherJournals() = 0;
  // After the closing-journal question, before anything else: "Célszerü
  // menteni! Folytatja:" (the console offers the backup here).  false ends
  // the run unchanged.
  virtual bool Proceed() { return true; }
  // "Napló írása": whether the journals are printed (asked only when the
  // settings name a print file).
  virtual bool PrintJournals() { return true; }
  // A message of the run (code page 852).
  virtual void Message(std::string_view text) = 0;
  // How far a stage has come; `done` runs from 0 to `total`, and a stage
  // that ends reports done == total.
  virtual void Progress(PostingStage /*stage*/, uint64_t /*done*/, uint64_t /*total*/) {}
};

// What the run takes from the run-wide state.
struct PostingSettings {
  std::filesystem::path year_dir;  // the company-year tables
  std::filesystem::path work_dir;  // konyv.baj, the journal, the print file
  std::string EV;                  // two-digit year of the file names
  std::string VKHO = "01";         // first month of the business year
  bool EUEV = false;               // the business year does not start in January
  std::string HO = "01";           // the working month
  Date KDATE;                      // booking date
  // Company switches.
  bool DEV = false;     // currency handling
  bool EGYSZ = true;    // no cost classes 6-7
  bool ELKTGN = false;  // class 5 primary: cost centres and bearers
  bool MGI = false;     // collector codes
  bool EGYSES = false;  // unit codes
  std::string CW;       // company variant ("rh")
  // Cost-ledger settings.
  std::string KTGATV;
  std::string KTGATV2;
  std::string HATHET = "67";
  std::string OTOS = "5";
  int LAPSOR = 60;  // lines per journal page
  // The journal print; empty: no print.
  std::filesystem::path journal_print;
  print::ReportSettings report;  // company name, printer, KDATE of the print
  print::SavedLists* stnames = nullptr;  // the list manager's marks (STNAMES), set by the print
  int year = 0;                  // business year, for layouts
  // Column titles of the journal print: the cost column ("Ktgkód" where the
  // company keeps cost centres, else "Ktgnem"; empty: from ELKTGN) and the
  // unit column (the company's unit label).
  std::string NEVKTG;
  std::string EGYSNEV = Cp852Literal("egység");
};

struct PostingResult {
  enum class Outcome { kPosted, kNothingToPost, kRefused };
  Outcome outcome = Outcome::kRefused;
  uint32_t booked_lines = 0;  // lines moved to fkforg
  uint32_t kept_lines = 0;    // lines left in the work file (no journal, month 14-20)
  uint32_t postings = 0;      // records appended to fkszfo
  std::vector<std::string> messages;
};

// KONYVEL steps 1-3 and 6-12.  A refusal (empty work file, a line whose
// month, number or date fields are wrong, the closing-journal question
// answered "Nem", a missing account, a table another workstation holds, an
// interrupted run that had to be undone first) changes nothing and comes
// back as Outcome::kRefused with its message.  A failure during the run
// (I/O) is undone at once, still holding the year, and comes back as an
// error; only when the undo fails too are the marker and the journal left
// (and every later run refuses until an undo succeeds).
Result<PostingResult> PostWorkFile(const PostingSettings& settings, PostingQuestions& questions);

// AHNAPLOK without its form: the account postings of journal `NAPLO`
// (blank: every journal) and month `HONAP` printed as journals into
// settings.journal_print.  false when there is none ("Elöbb valamit
// könyvelnie kell ebben a hónapban !").
Result<bool> ReprintJournals(const PostingSettings& settings, std::string_view NAPLO, std::string_view HONAP);

enum class Recovery {
  kNothing,       // no interrupted run
  kRolledBack,    // an interrupted run was undone
  kNoJournal,     // konyv.baj without a sound journal: only the backup helps
  kRunInProgress, // the marker or journal is there, but another process holds
                  // the year (a run still going): nothing was touched
};

// Looks for an interrupted run in `work_dir` (where the marker and journal
// are) and undoes it.  The year's ledger postings fkszfo + EV in `year_dir`
// are held exclusively first, the same test the run passes: a marker only
// means that a run died when nobody holds the year.
Result<Recovery> RecoverPostingRun(const std::filesystem::path& work_dir, const std::filesystem::path& year_dir,
                                   std::string_view EV);

// The message start-up shows after an undo.
std::string RolledBackMessage();
// The message when another workstation's run holds the year.
std::string RunInProgressMessage();

// Whether the run takes a line of `month`: a month of the business year
// (app/business_months.h), or 13-20 of a year that does not start in
// January, whose lines the run holds back in the work file.
bool MonthInBusinessYear(std::string_view month, std::string_view VKHO, bool EUEV);

}  // namespace zv::ledger
