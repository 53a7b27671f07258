/*
 * Connects the voucher-line list to the console menu and to the batch command line. Both paths
 * build settings from the run with NapiListaSettingsOf, fill a NapiListaQuery, point
 * settings.tables at a local YearTables and call DoNapiLista. The console fills the query from the
 * bottom-line form and the order choice, asks the print target first and delivers the print file
 * only on kListed. The batch path takes options, checks the whole query with NapiListaQueryError
 * before opening tables, and also writes the printed lines as CSV rows.
 */
#include "reports/napilista_ops.h"

#include "app/print_files.h"
#include "app/templates.h"
#include "app/value_lists.h"
#include "print/choices.h"
#include "print/console_print.h"
#include "print/csv.h"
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

using app::Run;

using NapiListaScreenQuestions = ScreenMessages<NapiListaQuestions>;

using NapiListaBatchQuestions = BatchMessages<NapiListaQuestions>;

// The bottom-line inputs and the order; false on Esc.
bool AskQuery(Run& run, const NapiListaSettings& settings, NapiListaQuery& q) {
  const ScreenSettings& s = run.screen;
  Screen& scr = Console::Get().screen();
  const Attr label = StdAttr(s.SZINK);
  scr.Fill({s.MXS, 0, s.MXS, s.MXO}, ' ', label);
  scr.Put(s.MXS, 0, Hu("Napló:"), label);
  scr.Put(s.MXS, 9, Hu("hó:"), label);
  scr.Put(s.MXS, 16, Hu("fk.szám:"), label);
  std::string journal(1, ' '), month(2, ' '), account(8, ' '), currency(3, ' ');
  Form form(s.SZING, "NAPILISTA");
  // Each Valid probe puts only its own field into an otherwise empty query, so NapiListaQueryError
  // judges that field alone; journal "4" is refused even while the month is still blank.
  form.Text(s.MXS, 7, "QNAPLO", &journal, "9").Valid([&](Form&, FormField&) {
    NapiListaQuery probe;
    probe.journal = AllTrim(journal);
    return NapiListaQueryError(settings, probe).empty();
  });
  form.Text(s.MXS, 13, "QHO", &month, "99").Valid([&](Form&, FormField&) {
    NapiListaQuery probe;
    probe.month = AllTrim(month);
    return NapiListaQueryError(settings, probe).empty();
  });
  // The account field is entered only while the journal is 1 or 2; for any other journal the form
  // passes over it.
  form.Text(s.MXS, 25, "QFOKSZAM", &account, "99999999").When([&](Form&, FormField&) {
    const std::string j = AllTrim(journal);
    return j == "1" || j == "2";
  });
  if (settings.DEVES) {
    scr.Put(s.MXS, 35, "dev:", label);
    form.Text(s.MXS, 40, "QDVZ", &currency, "!!!").Valid([&](Form&, FormField&) {
      NapiListaQuery probe;
      probe.currency = AllTrim(currency);
      return NapiListaQueryError(settings, probe).empty();
    });
  }
  if (form.Read().how == FormExit::kEsc) return false;
  q.journal = AllTrim(journal);
  q.month = AllTrim(month);
  // The account is cleared for other journals because the field may keep text typed before the
  // journal was changed, and NapiListaQueryError refuses an account with any journal but 1 or 2.
  q.account = q.journal == "1" || q.journal == "2" ? AllTrim(account) : "";
  q.currency = AllTrim(currency);
  // Starts at 2 so "Dátum" is offered first; a result of 0 is treated like Esc on the form and
  // nothing is listed.
  int order = 2;
  ALKERD(s, 48, "Sorrend:", {"Felvitel", Hu("Dátum")}, order);
  if (order == 0) return false;
  q.date_order = order == 2;
  return true;
}

}  // namespace

NapiListaSettings NapiListaSettingsOf(Run& run) {
  NapiListaSettings s;
  s.report = ReportSettingsOf(run);
  s.stnames = &run.STNAMES;
  s.MUEV = run.MUEV;
  s.MGI = run.company.MGI;
  s.EGYSES = run.company.EGYSES;
  s.EGYSZ = run.company.EGYSZ;
  s.NSZAML = run.company.NSZAML;
  s.DEVES = run.company.DEVES;
  // An empty NEVKTG takes its heading from the company's ELKTGN switch.
  s.NEVKTG = run.NEVKTG.empty() ? (run.company.ELKTGN ? Hu("Ktgkód") : Hu("Ktgnem")) : run.NEVKTG;
  s.EGYSNEV = run.EGYSNEV;
  s.KNBA = run.KNBA;
  // The run's KNAPLO list is used when defined, else the built-in one; `own` is declared outside
  // the test so the pointer to it stays valid through the loop.
  const std::vector<std::string>* knaplo = run.vars.FindList("KNAPLO");
  const std::vector<std::string> own = app::KnaploList(run.company.ELKTGN);
  if (knaplo == nullptr) knaplo = &own;
  // Ten slots, one per digit code; codes with no entry keep an empty name, and entries not
  // starting with a digit are skipped.
  s.journal_names.assign(10, "");
  for (const std::string& j : *knaplo) {
    if (!j.empty() && j[0] >= '0' && j[0] <= '9') s.journal_names[static_cast<size_t>(j[0] - '0')] = AllTrim(Substr(j, 4, 10));
  }
  // Blank currency variables are skipped, so `currencies` may hold fewer than four codes or none.
  for (const char* name : {"XDVZ1", "XDVZ2", "XDVZ3", "XDVZ4"}) {
    const std::string code = AllTrim(run.vars.Text(name));
    if (!code.empty()) s.currencies.push_back(code);
  }
  const app::PictureTemplates pictures = app::PictureTemplates::ForYear(run.MUEV);
  s.PE11 = pictures.PE11;
  s.PE112 = pictures.PE112;
  s.PZ72 = pictures.PZ72;
  s.PZ34 = pictures.PZ34;
  return s;
}

// The target is asked before the questions, so an Esc at the questions returns with nothing
// written or delivered.
void NAPILISTA(Run& run, bool posted) {
  const print::Target target = print::ANYOMKER(print::ConsoleChoiceAsker(run.screen));
  NapiListaSettings settings = NapiListaSettingsOf(run);
  NapiListaQuery query;
  query.posted = posted;
  if (!AskQuery(run, settings, query)) return;
  // The print file is named only after the questions were answered.
  settings.print_file = app::PrintFileOf(run, "napili");
  // The tables live only for this call; settings.tables points at them until DoNapiLista returns.
  store::YearTables tables = store::YearTablesOf(run);
  settings.tables = &tables;
  NapiListaScreenQuestions questions(run);
  Result<NapiListaOutcome> listed = DoNapiLista(settings, query, questions);
  if (!listed.ok()) {
    ALU(run.screen, listed.status().message());
    return;
  }
  // A refusal has already spoken through the questions, so it returns quietly without delivery.
  if (listed->outcome != NapiListaOutcome::Outcome::kListed) return;
  app::DeliverPrintFile(run, settings.print_file, target);
}

void RegisterNapiListaOperations(app::Operations& ops) {
  // Any argument other than "KONYVELT" lists the work file; the operation always reports true.
  ops.Register("NAPILISTA", [](Run& run, app::Operations&, std::string_view argument) {
    NAPILISTA(run, argument == "KONYVELT");
    return true;
  });
}

int NapiListaBatchMain(const std::vector<std::string>& args) {
  ReportBatch batch(NapiListaBatchCommands(), args,
                    {.options = {"--journal", "--month", "--account", "--currency", "--order"},
                     .switches = {"--posted"}});
  Run run;
  // Start gives kBatchDone when the run is ready; any other value is the exit code returned as is.
  if (const int refused = batch.Start(run, "napili"); refused != kBatchDone) return refused;
  NapiListaSettings settings = NapiListaSettingsOf(run);
  settings.print_file = batch.print_file();
  NapiListaQuery query;
  query.posted = batch.Switch("--posted");
  query.journal = batch.Option("--journal").value_or("");
  query.month = batch.Option("--month").value_or("");
  query.account = batch.Option("--account").value_or("");
  // Upper-cased before the check, so "eur" is compared as "EUR".
  query.currency = Upper(batch.Option("--currency").value_or(""));
  const std::string order = batch.Option("--order").value_or("date");
  // Without --order the list is in date order; any other word refuses with kBatchRefused before a
  // table is opened.
  if (order != "date" && order != "entry") return BatchMessage("--order takes date or entry", kBatchRefused);
  query.date_order = order == "date";
  if (const std::string bad = NapiListaQueryError(settings, query); !bad.empty()) {
    return BatchMessage(bad, kBatchRefused);
  }
  store::YearTables tables = store::YearTablesOf(run);
  settings.tables = &tables;
  NapiListaBatchQuestions questions;
  Result<NapiListaOutcome> listed = DoNapiLista(settings, query, questions);
  if (!listed.ok()) return BatchMessage(listed.status().message(), kBatchFailed);
  if (listed->outcome != NapiListaOutcome::Outcome::kListed) return kBatchRefused;
  // The columns follow NapiLine's fields; an empty date is written as empty text, and a failing
  // row ends the run with kBatchFailed.
  print::CsvTable rows({"NAPLO", "HONAP", "BIZSZAM", "SZAMSZ", "DATUM", "SZOVEG", "JELL", "FOKSZAM", "ELLENSZLA",
                        "SORSZ", "ERTEK"});
  for (const NapiLine& l : listed->lines) {
    rows.Text(l.NAPLO).Text(l.HONAP).Text(l.BIZSZAM).Text(l.SZAMSZ).Text(l.DATUM.empty() ? "" : l.DATUM.ToDisplay())
        .Text(l.SZOVEG).Text(l.JELL).Text(l.FOKSZAM).Text(l.ELLENSZLA).Text(l.SORSZ).Number(l.ERTEK);
    if (const Status row = rows.EndRow(); !row.ok()) return BatchMessage(row.message(), kBatchFailed);
  }
  return batch.Finish(&rows);
}

std::span<const BatchCommand> NapiListaBatchCommands() {
  // A static array, so the returned span stays valid after the call.
  static constexpr BatchCommand kCommands[] = {
      {"napilista",
       "WHERE ATEV [--posted] [--journal D] [--month MM] [--account PREFIX] [--currency CODE] [--order date|entry] "
       "[--out FILE.prn] [--pdf [OUT.pdf]] [--csv FILE]",
       "the voucher lines journal by journal with totals and bank and cash balances (print file, PDF, CSV)",
       NapiListaBatchMain},
  };
  return kCommands;
}

}  // namespace zv::reports
