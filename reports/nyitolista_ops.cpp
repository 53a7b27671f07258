/*
 * Connects the opening-balance list to the menu and to the batch command line. Both paths build
 * NyitoListaSettings with NyitoListaSettingsOf, add a print file and a local YearTables, and call
 * DoNyitoLista with their own questions object. On the menu path that object shows a running count
 * on the screen, and the output target is asked before the list and used to deliver the file
 * afterwards. On the batch path, ReportBatch checks the arguments first, the listed accounts are
 * turned into CSV rows, and Finish writes the files. On either path, an error or a refusal ends
 * the run before anything is delivered.
 */
#include "reports/nyitolista_ops.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/print_files.h"
#include "app/templates.h"
#include "print/choices.h"
#include "print/console_print.h"
#include "print/csv.h"
#include "reports/report_batch.h"
#include "reports/report_run.h"
#include "store/year_tables.h"
#include "term/console.h"
#include "ui/toolkit.h"
#include "util/batch.h"
#include "util/cp852.h"
#include "util/picture.h"
#include "util/text.h"
#include "xbase/workarea.h"

namespace zv::reports {
namespace {

namespace fs = std::filesystem;
using app::Run;

// The count of the accounts walked at the right end of the bottom row.
class NyitoListaScreenQuestions : public ScreenMessages<NyitoListaQuestions> {
 public:
  using ScreenMessages::ScreenMessages;
  // Only `done` is shown, as five digits ending at column MXO of row MXS; `total` is ignored, and
  // nothing happens while the console is down.
  void Progress(uint64_t done, uint64_t /*total*/) override {
    if (!ConsoleUp()) return;
    const ScreenSettings& s = run_.screen;
    Console& con = Console::Get();
    con.screen().Put(s.MXS, s.MXO - 4, Transform(Decimal::FromInt(static_cast<int64_t>(done)), "99999"), StdAttr(s.SZINK));
    con.Refresh();
  }
};

using NyitoListaBatchQuestions = BatchMessages<NyitoListaQuestions>;

}  // namespace

NyitoListaSettings NyitoListaSettingsOf(Run& run) {
  NyitoListaSettings s;
  s.report = ReportSettingsOf(run);
  s.stnames = &run.STNAMES;
  // The amount pictures depend on the run's year MUEV, so the line and total formats follow that
  // year's templates.
  const app::PictureTemplates pictures = app::PictureTemplates::ForYear(run.MUEV);
  s.PEZ112 = pictures.PEZ112;
  s.PE112 = pictures.PE112;
  return s;
}

void NYITOLISTA(Run& run) {
  // The target is chosen before the list is read or written, and it is used only at delivery.
  const print::Target target = print::ANYOMKER(print::ConsoleChoiceAsker(run.screen));
  NyitoListaSettings settings = NyitoListaSettingsOf(run);
  settings.print_file = app::PrintFileOf(run, "nyitol");
  // The tables live on this stack frame, and settings.tables points at them, so the pointer is
  // valid only for the DoNyitoLista call below.
  store::YearTables tables = store::YearTablesOf(run);
  settings.tables = &tables;
  NyitoListaScreenQuestions questions(run);
  Result<NyitoListaOutcome> listed = DoNyitoLista(settings, questions);
  if (!listed.ok()) {
    // An error is shown with ALU, and the print file is not delivered.
    ALU(run.screen, listed.status().message());
    return;
  }
  // A refusal has already been shown through the questions object, so nothing more is said and
  // nothing is delivered.
  if (listed->outcome != NyitoListaOutcome::Outcome::kListed) return;
  app::DeliverPrintFile(run, settings.print_file, target);
}

void RegisterNyitoListaOperations(app::Operations& ops) {
  ops.Register("NYITOLISTA", [](Run& run, app::Operations&, std::string_view) {
    NYITOLISTA(run);
    // The operation reports true whether the list was written, refused or failed.
    return true;
  });
}

int NyitoListaBatchMain(const std::vector<std::string>& args) {
  ReportBatch batch(NyitoListaBatchCommands(), args);
  Run run;
  // Any result of Start other than kBatchDone is returned unchanged as the exit code, before the
  // chart is touched.
  if (const int refused = batch.Start(run, "nyitol"); refused != kBatchDone) return refused;
  NyitoListaSettings settings = NyitoListaSettingsOf(run);
  settings.print_file = batch.print_file();
  store::YearTables tables = store::YearTablesOf(run);
  settings.tables = &tables;
  NyitoListaBatchQuestions questions;
  Result<NyitoListaOutcome> listed = DoNyitoLista(settings, questions);
  if (!listed.ok()) return BatchMessage(listed.status().message(), kBatchFailed);
  if (listed->outcome != NyitoListaOutcome::Outcome::kListed) return kBatchRefused;
  // The rows come from outcome.accounts: only the listed accounts, already trimmed, in account
  // order.
  print::CsvTable rows({"FOKSZAM", "FOKNEV", "NYTART", "NYKOV"});
  for (const OpeningBalance& a : listed->accounts) {
    rows.Text(a.FOKSZAM).Text(a.FOKNEV).Number(a.NYTART).Number(a.NYKOV);
    const Status row = rows.EndRow();
    // A row that fails ends the command with kBatchFailed before Finish writes any file.
    if (!row.ok()) return BatchMessage(row.message(), kBatchFailed);
  }
  const int finished = batch.Finish(&rows);
  if (finished == kBatchDone) {
    // The summary goes to standard error, and only when Finish reports done.
    std::fprintf(stderr, "%zu accounts listed on %d pages\n", listed->accounts.size(), listed->pages);
  }
  return finished;
}

std::span<const BatchCommand> NyitoListaBatchCommands() {
  static constexpr BatchCommand kCommands[] = {
      {"nyitolista", "WHERE ATEV [--out FILE.prn] [--pdf [OUT.pdf]] [--csv FILE]",
       "the list of opening balances of a company year (print file, PDF, CSV)", NyitoListaBatchMain},
  };
  // The array is static, so the returned span stays valid after the call.
  return kCommands;
}

}  // namespace zv::reports
