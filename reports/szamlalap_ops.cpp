/*
 * Connects the account sheet to the menu and to the batch command. Both paths build
 * SzamlaLapSettings from the Run through SzamlaLapSettingsOf, fill a SzamlaLapQuery (from screen
 * questions or from command-line options), open the year tables and call DoSzamlaLap. The print
 * file and the tables must be set on the settings before that call. Afterwards the screen hands
 * the print file to the chosen target, while the batch turns the kept lines into a CSV and prints
 * the export table's path.
 */
#include "reports/szamlalap_ops.h"

#include <cstdio>
#include <optional>

#include "app/print_files.h"
#include "app/templates.h"
#include "app/value_lists.h"
#include "print/choices.h"
#include "print/console_print.h"
#include "print/csv.h"
#include "print/progress_bar.h"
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
using SheetCurrency = SzamlaLapQuery::Currency;

// Messages on the bottom row, the " Dolgozgatok ..." bar over the accounts.
using SzamlaLapScreenQuestions = ScreenProgress<SzamlaLapQuestions>;

using SzamlaLapBatchQuestions = BatchMessages<SzamlaLapQuestions>;

// The bottom-line form: months, accounts and (with units) the unit code.
// False on Esc.
bool AskRange(Run& run, const SzamlaLapSettings& settings, SzamlaLapQuery& q) {
  const ScreenSettings& s = run.screen;
  Screen& scr = Console::Get().screen();
  const Attr label = StdAttr(s.SZINK);
  // Blanks the whole bottom row, from column 0 to MXO, before the labels are drawn.
  scr.Fill({s.MXS, 0, s.MXS, s.MXO}, ' ', label);
  scr.Put(s.MXS, 0, Hu("Hónap:"), label);
  scr.Put(s.MXS, 9, "-", label);
  scr.Put(s.MXS, 20, Hu("főkönyvi szám:"), label);
  scr.Put(s.MXS, 43, "-", label);
  // The months start as the business year's first and last, so pressing Enter through them keeps
  // the full period, and with it the export table.
  std::string from_month = settings.VKHO, to_month = settings.VVHO;
  std::string from = std::string(8, ' '), to = std::string(8, ' '), unit = std::string(8, ' ');
  Form form(s.SZING, "SZAMLALAP");
  // Accepts any two digits; whether the month lies in the business year is left to DoSzamlaLap.
  auto month = [](std::string* m) {
    const std::string t = AllTrim(*m);
    return t.size() == 2 && t[0] >= '0' && t[0] <= '9' && t[1] >= '0' && t[1] <= '9';
  };
  form.Text(s.MXS, 7, "HO1", &from_month, "99").Valid([&](Form&, FormField&) { return month(&from_month); });
  form.Text(s.MXS, 10, "HO2", &to_month, "99").Valid([&](Form&, FormField&) {
    // Comparing the strings is enough because both have two digits: "03" >= "01".
    return month(&to_month) && to_month >= from_month;
  });
  form.Text(s.MXS, 35, "QFOKSZAM1", &from, "99999999").Valid([&](Form&, FormField&) {
    return print::F9BE(AllTrim(from), print::ConsoleKeyBinder());
  });
  form.Text(s.MXS, 44, "QFOKSZAM2", &to, "99999999").Valid([&](Form&, FormField&) {
    // An empty upper bound is accepted. Otherwise it is filled with 9s first: from "3119" and to
    // "3119" compare as "31199999" >= "3119".
    return AllTrim(to).empty() || PadRight(AllTrim(to), 8, '9') >= AllTrim(from);
  });
  // Without EGYSES the unit field is not asked; the eight blanks trim to empty, which means every
  // unit.
  if (settings.EGYSES) {
    const std::string unit_label = AllTrim(settings.EGYSNEV) + ":";
    scr.Put(s.MXS, 60, unit_label, label);
    form.Text(s.MXS, 60 + static_cast<int>(unit_label.size()), "QEGYSEG", &unit, "XXXXXXXX");
  }
  // Esc in any field leaves the query unchanged.
  if (form.Read().how == FormExit::kEsc) return false;
  q.from_month = from_month;
  q.to_month = to_month;
  q.from_account = AllTrim(from);
  q.to_account = AllTrim(to);
  q.unit = AllTrim(unit);
  return true;
}

// The CSV of the batch command: the lines printed.
print::CsvTable Rows(const SzamlaLapOutcome& r) {
  // The columns follow this order, not SheetLine's order, and FOKNEV is not among them.
  print::CsvTable rows({"FOKSZAM", "HONAP", "DATUM", "BIZSZAM", "SZAMSZ", "NAPLO", "ELLENSZLA", "SZOVEG", "TARTOZIK",
                        "KOVETEL", "EGYENLEG"});
  for (const SheetLine& l : r.lines) {
    rows.Text(l.FOKSZAM).Text(l.HONAP).Text(l.DATUM.empty() ? "" : l.DATUM.ToDisplay()).Text(l.BIZSZAM)
        .Text(l.SZAMSZ).Text(l.NAPLO).Text(l.ELLENSZLA).Text(l.SZOVEG).Number(l.TARTOZIK).Number(l.KOVETEL)
        .Number(l.EGYENLEG);
    rows.EndRow().IgnoreError();
  }
  return rows;
}

}  // namespace

SzamlaLapSettings SzamlaLapSettingsOf(Run& run) {
  SzamlaLapSettings s;
  s.report = ReportSettingsOf(run);
  // The export table goes to the parent of the report directory.
  s.company_dir = s.report.directory.parent_path();
  s.stnames = &run.STNAMES;
  s.MUEV = run.MUEV;
  s.VKHO = run.VKHO;
  s.VVHO = run.VVHO;
  s.EUEV = run.EUEV;
  s.DEVES = run.company.DEVES;
  s.MGI = run.company.MGI;
  s.EGYSES = run.company.EGYSES;
  s.EGYSZ = run.company.EGYSZ;
  s.HEVES = run.company.HEVES;
  s.XTKL = AllTrim(run.vars.Text("XTKL"));
  s.XEKS = AllTrim(run.vars.Text("XEKS"));
  // The run's KFOSSZ setting wins; the XFOSSZ variable is used only when it is empty.
  s.KFOSSZ = AllTrim(run.settings.KFOSSZ.empty() ? run.vars.Text("XFOSSZ") : run.settings.KFOSSZ);
  s.XDVZ1 = AllTrim(run.vars.Text("XDVZ1"));
  s.CDEV = AllTrim(run.vars.Text("CDEV"));
  s.KNBA = run.KNBA;
  // `own` must outlive the loop below, since knaplo may point at it when the run has no KNAPLO
  // list.
  const std::vector<std::string>* knaplo = run.vars.FindList("KNAPLO");
  const std::vector<std::string> own = app::KnaploList(run.company.ELKTGN);
  if (knaplo == nullptr) knaplo = &own;
  // Replaces the default letters with ten blanks. An entry of at least 16 characters that starts
  // with digit d gives journal d its character at index 15; codes without such an entry print
  // blank.
  s.journal_letters.assign(10, ' ');
  for (const std::string& j : *knaplo) {
    if (j.size() >= 16 && j[0] >= '0' && j[0] <= '9') s.journal_letters[static_cast<size_t>(j[0] - '0')] = j[15];
  }
  s.EGYSNEV = run.EGYSNEV;
  const app::PictureTemplates pictures = app::PictureTemplates::ForYear(run.MUEV);
  s.PE112 = pictures.PE112;
  s.P112 = pictures.P112;
  s.PZ72 = pictures.PZ72;
  s.PZ83 = pictures.PZ83;
  s.PZ8 = pictures.PZ8;
  return s;
}

void SZAMLALAP(Run& run) {
  const print::Target target = print::ANYOMKER(print::ConsoleChoiceAsker(run.screen));
  SzamlaLapSettings settings = SzamlaLapSettingsOf(run);
  SzamlaLapQuery query;
  const print::ChoiceAsker ask = print::ConsoleChoiceAsker(run.screen);
  if (settings.DEVES) {
    // Answers count from 1 with 0 for Esc. Answer 2 ("Devizában is") maps to kAlso, answer 3 to
    // kOnly, answer 1 to kNo.
    const int c = ask(Hu("Devizában:"), {"Nem", Hu("Devizában is"), "Csak deviza"}, 1);
    if (c == 0) return;
    query.currency = c == 2 ? SheetCurrency::kAlso : c == 3 ? SheetCurrency::kOnly : SheetCurrency::kNo;
  }
  if (settings.MGI) {
    // "Igen" is answer 1, so the default, 2, is "Nem".
    const int c = ask(Hu("Mennyiségek kiíratása is:"), {"Igen", "Nem"}, 2);
    if (c == 0) return;
    query.quantities = c == 1;
  }
  if (!AskRange(run, settings, query)) return;
  settings.print_file = app::PrintFileOf(run, "szlala");
  // The screen only delivers the print file, so no lines are kept.
  settings.keep_lines = false;
  // settings.tables points at this local, which lives until the end of the function and so
  // outlives DoSzamlaLap.
  store::YearTables tables = store::YearTablesOf(run);
  settings.tables = &tables;
  // The lambda ends the questions object's life before an error message or the delivery follows.
  Result<SzamlaLapOutcome> listed = [&] {
    SzamlaLapScreenQuestions questions(run);
    return DoSzamlaLap(settings, query, questions);
  }();
  if (!listed.ok()) {
    ALU(run.screen, listed.status().message());
    return;
  }
  // A refusal was already told through the questions, so nothing is delivered.
  if (listed->outcome != SzamlaLapOutcome::Outcome::kListed) return;
  app::DeliverPrintFile(run, settings.print_file, target);
}

void RegisterSzamlaLapOperations(app::Operations& ops) {
  ops.Register("SZAMLALAP", [](Run& run, app::Operations&, std::string_view) {
    SZAMLALAP(run);
    // Returns true whatever the sheet's result.
    return true;
  });
}

int SzamlaLapBatchMain(const std::vector<std::string>& args) {
  ReportBatch batch(SzamlaLapBatchCommands(), args,
                    {.options = {"--from-month", "--to-month", "--from", "--to", "--unit", "--currency"},
                     .switches = {"--quantities"}});
  Run run;
  // Any outcome other than kBatchDone is itself the exit code.
  if (const int refused = batch.Start(run, "szlala"); refused != kBatchDone) return refused;
  SzamlaLapSettings settings = SzamlaLapSettingsOf(run);
  settings.print_file = batch.print_file();
  SzamlaLapQuery query;
  // Missing month options fall back to the business year; missing account bounds become empty
  // strings.
  query.from_month = batch.Option("--from-month").value_or(settings.VKHO);
  query.to_month = batch.Option("--to-month").value_or(settings.VVHO);
  query.from_account = batch.Option("--from").value_or("");
  query.to_account = batch.Option("--to").value_or("");
  // The unit comes in as UTF-8 and is turned into code page 852, the encoding the sheet's texts
  // use.
  query.unit = Utf8ToCp852BestEffort(batch.Option("--unit").value_or(""));
  query.quantities = batch.Switch("--quantities");
  // An unknown word is refused before any table is opened.
  const std::string currency = batch.Option("--currency").value_or("no");
  if (currency == "also") {
    query.currency = SheetCurrency::kAlso;
  } else if (currency == "only") {
    query.currency = SheetCurrency::kOnly;
  } else if (currency != "no") {
    return BatchMessage("--currency takes no, also or only", kBatchRefused);
  }
  // Asking for currency or quantities that the company does not keep is a refusal, not an error.
  if (query.currency != SheetCurrency::kNo && !settings.DEVES) {
    return BatchMessage("the company keeps no foreign currency", kBatchRefused);
  }
  if (query.quantities && !settings.MGI) return BatchMessage("the company keeps no quantities", kBatchRefused);
  store::YearTables tables = store::YearTablesOf(run);
  settings.tables = &tables;
  SzamlaLapBatchQuestions questions;
  Result<SzamlaLapOutcome> listed = DoSzamlaLap(settings, query, questions);
  if (!listed.ok()) return BatchMessage(listed.status().message(), kBatchFailed);
  // A refusal exits without writing a CSV.
  if (listed->outcome != SzamlaLapOutcome::Outcome::kListed) return kBatchRefused;
  const print::CsvTable rows = Rows(*listed);
  const int finished = batch.Finish(&rows);
  // The export path is printed only when the batch finished and an export table was written, that
  // is after a full-period run.
  if (finished == kBatchDone && !listed->exported.empty()) std::printf("%s\n", listed->exported.c_str());
  return finished;
}

std::span<const BatchCommand> SzamlaLapBatchCommands() {
  // Static storage, so the returned span stays valid for the whole program.
  static constexpr BatchCommand kCommands[] = {
      {"szamlalap",
       "WHERE ATEV [--from-month MM] [--to-month MM] [--from ACCOUNT] [--to ACCOUNT] [--unit CODE] "
       "[--currency no|also|only] [--quantities] [--out FILE.prn] [--pdf [OUT.pdf]] [--csv FILE]",
       "the account sheet: the postings of accounts with running totals (print file, PDF, CSV; a full-year run "
       "also its fl<yymmdd>.xls export)",
       SzamlaLapBatchMain},
  };
  return kCommands;
}

}  // namespace zv::reports
