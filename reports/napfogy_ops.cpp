/*
 * Runs the journal turnover summary from the journal table's menu and as a batch command.
 * NapFogySettingsOf fills the settings from the run; each entry sets the print file "napfog",
 * points the settings at a local store::YearTables and calls DoNapFogy. The console entry then
 * delivers the file to the chosen target; the batch entry writes the journals as CSV rows.
 */
#include "reports/napfogy_ops.h"

#include "app/print_files.h"
#include "app/templates.h"
#include "app/value_lists.h"
#include "print/choices.h"
#include "print/console_print.h"
#include "print/csv.h"
#include "reports/report_batch.h"
#include "reports/report_run.h"
#include "store/year_tables.h"
#include "ui/toolkit.h"
#include "util/batch.h"
#include "util/text.h"

namespace zv::reports {
namespace {

using app::Run;
using NapFogyScreenQuestions = ScreenMessages<NapFogyQuestions>;
using NapFogyBatchQuestions = BatchMessages<NapFogyQuestions>;

}  // namespace

NapFogySettings NapFogySettingsOf(Run& run) {
  NapFogySettings s;
  s.report = ReportSettingsOf(run);
  s.stnames = &run.STNAMES;
  s.MUEV = run.MUEV;
  // The working month falls back to VKHO when HO is empty.
  s.HO = run.HO.empty() ? run.VKHO : run.HO;
  const std::vector<std::string>* knaplo = run.vars.FindList("KNAPLO");
  // A KNAPLO list held in the run's variables takes precedence; otherwise the list is built from
  // the company's ELKTGN.
  s.KNAPLO = knaplo != nullptr ? *knaplo : app::KnaploList(run.company.ELKTGN);
  s.PE112 = app::PictureTemplates::ForYear(run.MUEV).PE112;
  return s;
}

void NAPFOGY(Run& run) {
  const print::Target target = print::ANYOMKER(print::ConsoleChoiceAsker(run.screen));
  NapFogySettings settings = NapFogySettingsOf(run);
  settings.print_file = app::PrintFileOf(run, "napfog");
  store::YearTables tables = store::YearTablesOf(run);
  settings.tables = &tables;
  NapFogyScreenQuestions questions(run);
  Result<NapFogyOutcome> listed = DoNapFogy(settings, questions);
  if (!listed.ok()) {
    ALU(run.screen, listed.status().message());
    return;
  }
  // A refusal has already been told through the questions, so nothing is delivered.
  if (listed->refused) return;
  app::DeliverPrintFile(run, settings.print_file, target);
}

void RegisterNapFogyOperations(app::Operations& ops) {
  ops.Register("NAPFOGY", [](Run& run, app::Operations&, std::string_view) {
    NAPFOGY(run);
    return true;
  });
}

int NapFogyBatchMain(const std::vector<std::string>& args) {
  // Only ReportBatch's own options are taken; the summary has no questions of its own.
  ReportBatch batch(NapFogyBatchCommands(), args);
  Run run;
  if (const int refused = batch.Start(run, "napfog"); refused != kBatchDone) return refused;
  NapFogySettings settings = NapFogySettingsOf(run);
  settings.print_file = batch.print_file();
  store::YearTables tables = store::YearTablesOf(run);
  settings.tables = &tables;
  NapFogyBatchQuestions questions;
  Result<NapFogyOutcome> listed = DoNapFogy(settings, questions);
  if (!listed.ok()) return BatchMessage(listed.status().message(), kBatchFailed);
  if (listed->refused) return kBatchRefused;
  // The columns are fixed and follow the outcome's journal order, which is by code. NEV is the
  // trimmed name from KNAPLO.
  print::CsvTable rows({"NAPLO", "NEV", "HONAP", "LAP", "TFORGHAVI", "KFORGHAVI", "TFORGEVI", "KFORGEVI"});
  for (const JournalTurnover& j : listed->journals) {
    rows.Text(j.NAPLO).Text(j.name).Text(j.HONAP).Number(static_cast<int64_t>(j.LAP)).Number(j.TFORGHAVI)
        .Number(j.KFORGHAVI).Number(j.TFORGEVI).Number(j.KFORGEVI);
    // The first row that fails ends the command with the failed exit code.
    if (const Status row = rows.EndRow(); !row.ok()) return BatchMessage(row.message(), kBatchFailed);
  }
  return batch.Finish(&rows);
}

std::span<const BatchCommand> NapFogyBatchCommands() {
  static constexpr BatchCommand kCommands[] = {
      {"napfogy", "WHERE ATEV [--out FILE.prn] [--pdf [OUT.pdf]] [--csv FILE]",
       "the journal turnover summary: each journal's month, page and turnovers (print file, PDF, CSV)",
       NapFogyBatchMain},
  };
  return kCommands;
}

}  // namespace zv::reports
