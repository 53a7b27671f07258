/*
 * Runs the trial balance and its summary from the menu and from the command line. A console run
 * asks for the print target, the currency and the basis through ADOTT. The trial balance then also
 * asks for the language and the classes; either run then calls DoKivonat or DoKivossz and delivers
 * the print file. The batch runs take the same answers from options, refuse bad ones with a
 * message, and write the printed rows as CSV. Settings come from KivonatSettingsOf, and each
 * caller sets the tables and the print file; once a basis exists, a CopyDropper drops its period
 * copy however the run ends.
 */
#include "reports/kivonat_ops.h"

#include <cstdio>
#include <optional>

#include "app/print_files.h"
#include "app/scratch.h"
#include "app/templates.h"
#include "print/choices.h"
#include "print/console_print.h"
#include "print/csv.h"
#include "print/progress_bar.h"
#include "reports/adott_ops.h"
#include "reports/report_batch.h"
#include "reports/report_run.h"
#include "store/year_tables.h"
#include "term/console.h"
#include "ui/form.h"
#include "ui/toolkit.h"
#include "util/batch.h"
#include "util/cp852.h"
#include "util/text.h"

namespace zv::reports {
namespace {

namespace fs = std::filesystem;
using app::Run;

// Messages on the bottom row, " Dolgozgatok ..." over the accounts.
using KivonatScreenQuestions = ScreenProgress<KivonatQuestions>;

using KivonatBatchQuestions = BatchMessages<KivonatQuestions>;
using AdottBatchQuestions = BatchMessages<AdottQuestions>;

// The copy of the basis goes when the report is done, whatever happened.
class CopyDropper {
 public:
  // Keeps only a reference, so the basis must be declared before the dropper and still exist when
  // the destructor runs; every caller declares it first.
  explicit CopyDropper(const AdottOutcome& basis) : basis_(basis) {}
  // Runs on every return after construction, including Esc and errors.
  ~CopyDropper() { DropPeriodCopy(basis_); }
  CopyDropper(const CopyDropper&) = delete;
  CopyDropper& operator=(const CopyDropper&) = delete;

 private:
  const AdottOutcome& basis_;
};

// The currency and the basis on the console, the basis computed: nothing
// when the user left or the basis was refused (its message said).
std::optional<AdottOutcome> ScreenBasis(Run& run, store::YearTables& tables, bool DEVBEN) {
  // A scratch directory is needed before the basis is asked for; without one, the message is shown
  // and nothing is asked.
  Result<fs::path> scratch = app::ScratchOf(run);
  if (!scratch.ok()) {
    ALU(run.screen, scratch.status().message());
    return std::nullopt;
  }
  AdottSettings settings = AdottSettingsOf(run, DEVBEN);
  settings.tables = &tables;
  settings.scratch = *scratch;
  const std::optional<AdottQuery> query = AskAdott(run, settings);
  if (!query) return std::nullopt;
  // The lambda limits the screen questions' lifetime to the ADOTT call.
  Result<AdottOutcome> basis = [&] {
    ScreenAdottQuestions questions(run);
    return ADOTT(settings, *query, questions);
  }();
  if (!basis.ok()) {
    ALU(run.screen, basis.status().message());
    return std::nullopt;
  }
  if (basis->refused) return std::nullopt;
  return *basis;
}

// "Számlaosztály:", "6,7 is:" / "5 is:", "Részletes" / "Számla szint";
// false on Esc.
bool AskClasses(Run& run, const KivonatSettings& settings, KivonatQuery& q) {
  const ScreenSettings& s = run.screen;
  Screen& scr = Console::Get().screen();
  const std::string caption = Hu("Számlaosztály:");
  // Clears row MXS from column 0 to MXO before the caption goes on it.
  scr.Fill({s.MXS, 0, s.MXS, s.MXO}, ' ', StdAttr(s.SZINK));
  scr.Put(s.MXS, 0, caption, StdAttr(s.SZINK));
  // Starts blank; a blank answer trims to empty, which means all classes.
  std::string klass = " ";
  Form form(s.SZING, "KIVONAT");
  form.Text(s.MXS, static_cast<int>(caption.size()) + 1, "OSZTALY", &klass, "9");
  if (form.Read().how == FormExit::kEsc) return false;
  q.klass = AllTrim(klass);
  // Asked only when it can matter: LeftOut ignores cost_classes when a class is chosen or with
  // EGYSZ, and the caption names the classes that ELKTGN makes LeftOut drop.
  if (q.klass.empty() && !settings.EGYSZ) {
    // Choice 1 (Igen) is the default; 0 is taken as leaving, and 2 (Nem) drops the cost classes.
    int choice = 1;
    ALKERD(s, 20, settings.ELKTGN ? "6,7 is:" : "5 is:", {"Igen", "Nem"}, choice);
    if (choice == 0) return false;
    q.cost_classes = choice == 1;
  }
  // 1 (Részletes) is the default; 2 prints only the accounts of up to three characters.
  int level = 1;
  ALKERD(s, 50, "", {Hu("Részletes"), Hu("Számla szint")}, level);
  if (level == 0) return false;
  q.account_level = level == 2;
  return true;
}

// The batch run's basis: nothing (and the exit status) when refused.
struct BatchBasis {
  std::optional<AdottOutcome> basis;
  int exit = kBatchDone;
};

// Bad options are refused before a scratch directory is sought; failures of the scratch directory
// or of ADOTT count as failures, and a refused basis gives kBatchRefused with no message here.
BatchBasis BatchBasisOf(Run& run, const ReportBatch& batch, store::YearTables& tables, bool DEVBEN) {
  AdottSettings settings = AdottSettingsOf(run, DEVBEN);
  settings.tables = &tables;
  Result<AdottQuery> query =
      AdottQueryOf(batch.Option("--period"), batch.Option("--opening"), batch.Option("--unit"), settings);
  if (!query.ok()) return {.basis = std::nullopt, .exit = BatchMessage(query.status().message(), kBatchRefused)};
  Result<fs::path> scratch = app::ScratchOf(run);
  if (!scratch.ok()) return {.basis = std::nullopt, .exit = BatchMessage(scratch.status().message(), kBatchFailed)};
  settings.scratch = *scratch;
  AdottBatchQuestions questions;
  Result<AdottOutcome> basis = ADOTT(settings, *query, questions);
  if (!basis.ok()) return {.basis = std::nullopt, .exit = BatchMessage(basis.status().message(), kBatchFailed)};
  if (basis->refused) return {.basis = std::nullopt, .exit = kBatchRefused};
  return {.basis = std::move(*basis)};
}

// The currency switch of a batch run: refused without a foreign currency.
std::optional<int> RefusedCurrency(const ReportBatch& batch, const Run& run) {
  // Checked right after Start, before any settings or tables are built.
  if (batch.Switch("--currency") && !run.company.DEVES) {
    return BatchMessage("the company keeps no foreign currency (--currency)", kBatchRefused);
  }
  return std::nullopt;
}

}  // namespace

// Leaves tables and print_file unset; every caller sets both before calling DoKivonat or
// DoKivossz.
KivonatSettings KivonatSettingsOf(Run& run) {
  KivonatSettings s;
  s.report = ReportSettingsOf(run);
  s.company_dir = s.report.directory.parent_path();
  s.stnames = &run.STNAMES;
  s.MUEV = run.MUEV;
  // With no working month set, the VKHO month is used.
  s.HO = run.HO.empty() ? run.VKHO : run.HO;
  s.NEGYES = run.company.NEGYES;
  s.CW = AllTrim(run.company.CW);
  s.EGYSZ = run.company.EGYSZ;
  s.ELKTGN = run.company.ELKTGN;
  s.NYBE = run.company.NYBE;
  s.EGYSES = run.company.EGYSES;
  // The default subtotal mark stays unless the run's letters give one.
  if (!run.letters.SUJ.empty()) s.SUJ = run.letters.SUJ;
  const std::string dvz1 = AllTrim(run.vars.Text("XDVZ1"));
  // The title's currency is XDVZ1, or CDEV when XDVZ1 is blank.
  s.currency = dvz1.empty() ? AllTrim(run.vars.Text("CDEV")) : dvz1;
  s.EGYSNEV = run.EGYSNEV;
  s.PE112 = app::PictureTemplates::ForYear(run.MUEV).PE112;
  return s;
}

// The order matters: the currency is asked before the basis because ADOTT's settings depend on it,
// and the language and classes come after the basis exists, so leaving at those questions still
// drops the copy. Nothing is delivered after an error or a refusal.
void KIVONAT(Run& run) {
  const print::ChoiceAsker ask = print::ConsoleChoiceAsker(run.screen);
  const print::Target target = print::ANYOMKER(ask);
  KivonatSettings settings = KivonatSettingsOf(run);
  store::YearTables tables = store::YearTablesOf(run);
  settings.tables = &tables;
  KivonatQuery query;
  query.DEVBEN = print::DEVKI(run.company.DEVES, ask);
  const std::optional<AdottOutcome> basis = ScreenBasis(run, tables, query.DEVBEN);
  if (!basis) return;
  CopyDropper drop(*basis);
  query.second_language = print::NYELV(run.company.KETNYELV, ask) == "2";
  if (!AskClasses(run, settings, query)) return;
  settings.print_file = app::PrintFileOf(run, "kivona");
  // The lambda ends the screen questions' lifetime with the report, before any message or
  // delivery.
  Result<KivonatOutcome> listed = [&] {
    KivonatScreenQuestions questions(run);
    return DoKivonat(settings, query, *basis, questions);
  }();
  if (!listed.ok()) {
    ALU(run.screen, listed.status().message());
    return;
  }
  if (listed->refused) return;
  app::DeliverPrintFile(run, settings.print_file, target);
}

// Same flow as KIVONAT without the language and class questions, since the summary uses only the
// query's currency choice.
void KIVOSSZ(Run& run) {
  const print::ChoiceAsker ask = print::ConsoleChoiceAsker(run.screen);
  const print::Target target = print::ANYOMKER(ask);
  KivonatSettings settings = KivonatSettingsOf(run);
  store::YearTables tables = store::YearTablesOf(run);
  settings.tables = &tables;
  KivonatQuery query;
  query.DEVBEN = print::DEVKI(run.company.DEVES, ask);
  const std::optional<AdottOutcome> basis = ScreenBasis(run, tables, query.DEVBEN);
  if (!basis) return;
  CopyDropper drop(*basis);
  settings.print_file = app::PrintFileOf(run, "kivoss");
  Result<KivosszOutcome> listed = [&] {
    KivonatScreenQuestions questions(run);
    return DoKivossz(settings, query, *basis, questions);
  }();
  if (!listed.ok()) {
    ALU(run.screen, listed.status().message());
    return;
  }
  if (listed->refused) return;
  app::DeliverPrintFile(run, settings.print_file, target);
}

void RegisterKivonatOperations(app::Operations& ops) {
  // Each handler ignores its further arguments and returns true whatever happened in the run.
  ops.Register("KIVONAT", [](Run& run, app::Operations&, std::string_view) {
    KIVONAT(run);
    return true;
  });
  ops.Register("KIVOSSZ", [](Run& run, app::Operations&, std::string_view) {
    KIVOSSZ(run);
    return true;
  });
}

// Checks run in order: Start, the currency, the second language, --class, then --cost-classes;
// each refusal returns before the tables and the basis are built.
int KivonatBatchMain(const std::vector<std::string>& args) {
  // Entry 0 of KivonatBatchCommands is "kivonat".
  ReportBatch batch(KivonatBatchCommands().subspan(0, 1), args,
                    {.options = {"--period", "--opening", "--unit", "--class", "--cost-classes"},
                     .switches = {"--currency", "--second-language", "--account-level"}});
  Run run;
  if (const int refused = batch.Start(run, "kivona"); refused != kBatchDone) return refused;
  if (const std::optional<int> refused = RefusedCurrency(batch, run)) return *refused;
  KivonatSettings settings = KivonatSettingsOf(run);
  settings.print_file = batch.print_file();
  KivonatQuery query;
  query.DEVBEN = batch.Switch("--currency");
  query.second_language = batch.Switch("--second-language");
  if (query.second_language && !run.company.KETNYELV) {
    return BatchMessage("the company keeps no second-language names (--second-language)", kBatchRefused);
  }
  query.klass = batch.Option("--class").value_or("");
  // "--class 12" and "--class a" are refused; a single digit from 0 to 9 passes.
  if (!query.klass.empty() && (query.klass.size() != 1 || query.klass[0] < '0' || query.klass[0] > '9')) {
    return BatchMessage("--class takes one digit", kBatchRefused);
  }
  // When absent, --cost-classes means yes, matching the console's default Igen.
  const std::string cost = batch.Option("--cost-classes").value_or("yes");
  if (cost != "yes" && cost != "no") return BatchMessage("--cost-classes takes yes or no", kBatchRefused);
  query.cost_classes = cost == "yes";
  query.account_level = batch.Switch("--account-level");
  store::YearTables tables = store::YearTablesOf(run);
  settings.tables = &tables;
  const BatchBasis basis = BatchBasisOf(run, batch, tables, query.DEVBEN);
  if (!basis.basis) return basis.exit;
  CopyDropper drop(*basis.basis);
  KivonatBatchQuestions questions;
  Result<KivonatOutcome> listed = DoKivonat(settings, query, *basis.basis, questions);
  if (!listed.ok()) return BatchMessage(listed.status().message(), kBatchFailed);
  if (listed->refused) return kBatchRefused;
  // One CSV row per printed line, accounts and subtotals alike, with SZINT empty for accounts.
  print::CsvTable rows({"SZINT", "FOKSZAM", "NEV", "TARTOZIK", "KOVETEL", "EGYENLEG_T", "EGYENLEG_K"});
  for (const KivonatRow& r : listed->rows) {
    rows.Text(r.level).Text(r.key).Text(r.name).Number(r.sums.debit).Number(r.sums.credit)
        .Number(r.sums.debit_balance).Number(r.sums.credit_balance);
    if (const Status row = rows.EndRow(); !row.ok()) return BatchMessage(row.message(), kBatchFailed);
  }
  const int finished = batch.Finish(&rows);
  // The export paths are printed only when Finish succeeded, one per line, skipping empty ones.
  if (finished == kBatchDone) {
    for (const fs::path& p : {listed->text_export, listed->table_export}) {
      if (!p.empty()) std::printf("%s\n", p.c_str());
    }
  }
  return finished;
}

int KivosszBatchMain(const std::vector<std::string>& args) {
  // Entry 1 is "kivossz"; only the basis options and --currency apply.
  ReportBatch batch(KivonatBatchCommands().subspan(1, 1), args,
                    {.options = {"--period", "--opening", "--unit"}, .switches = {"--currency"}});
  Run run;
  if (const int refused = batch.Start(run, "kivoss"); refused != kBatchDone) return refused;
  if (const std::optional<int> refused = RefusedCurrency(batch, run)) return *refused;
  KivonatSettings settings = KivonatSettingsOf(run);
  settings.print_file = batch.print_file();
  KivonatQuery query;
  query.DEVBEN = batch.Switch("--currency");
  store::YearTables tables = store::YearTablesOf(run);
  settings.tables = &tables;
  const BatchBasis basis = BatchBasisOf(run, batch, tables, query.DEVBEN);
  if (!basis.basis) return basis.exit;
  CopyDropper drop(*basis.basis);
  KivonatBatchQuestions questions;
  Result<KivosszOutcome> listed = DoKivossz(settings, query, *basis.basis, questions);
  if (!listed.ok()) return BatchMessage(listed.status().message(), kBatchFailed);
  if (listed->refused) return kBatchRefused;
  print::CsvTable rows({"OSZTALY", "TARTOZIK", "KOVETEL", "EGYENLEG_T", "EGYENLEG_K", "EGYENLEGEK_T", "EGYENLEGEK_K"});
  for (const KivosszRow& r : listed->rows) {
    // The label is trimmed for the CSV; the last two columns hold the balance of the balances.
    rows.Text(AllTrim(r.label)).Number(r.sums.debit).Number(r.sums.credit).Number(r.sums.debit_balance)
        .Number(r.sums.credit_balance).Number(r.balance_debit).Number(r.balance_credit);
    if (const Status row = rows.EndRow(); !row.ok()) return BatchMessage(row.message(), kBatchFailed);
  }
  return batch.Finish(&rows);
}

// The order is relied on: the batch mains take entries 0 and 1 by subspan.
std::span<const BatchCommand> KivonatBatchCommands() {
  static constexpr BatchCommand kCommands[] = {
      {"kivonat",
       "WHERE ATEV [--period full|MM-MM|no-closing] [--opening yes|no] [--unit CODE] [--currency] "
       "[--second-language] [--class N] [--cost-classes yes|no] [--account-level] [--out FILE.prn] "
       "[--pdf [OUT.pdf]] [--csv FILE]",
       "the trial balance of the year, of months MM-MM or without the closing entries (print file, PDF, CSV; "
       "also its fk<yymmdd>.txt and .xls exports)",
       KivonatBatchMain},
      {"kivossz",
       "WHERE ATEV [--period full|MM-MM|no-closing] [--opening yes|no] [--unit CODE] [--currency] "
       "[--out FILE.prn] [--pdf [OUT.pdf]] [--csv FILE]",
       "the trial balance summary: the account classes' totals (print file, PDF, CSV)", KivosszBatchMain},
  };
  // A static array, so the returned span stays valid.
  return kCommands;
}

}  // namespace zv::reports
