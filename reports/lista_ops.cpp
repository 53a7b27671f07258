/*
 * Lists a master table (the chart of accounts, the collector codes or one of the two statement
 * algorithm tables) from the menu and from the command line. Both paths build the settings with
 * ListaSettingsOf, set the print file, point the settings at a local store::YearTables and pass
 * them to DoLista. The console path takes its answers from screen questions and delivers the print
 * file to the chosen target. The batch path takes the same answers from options, refuses any that
 * the console would never offer, and writes the outcome's rows as CSV through ReportBatch::Finish.
 */
#include "reports/lista_ops.h"

#include <cstdio>

#include "app/print_files.h"
#include "app/templates.h"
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

using ListaScreenQuestions = ScreenMessages<ListaQuestions>;

using ListaBatchQuestions = BatchMessages<ListaQuestions>;

// Gives the variable's trimmed text, or the fallback when that text is empty or all blanks; an
// XMERLT of "  " yields "A".
std::string TypeOr(Run& run, const char* name, const char* otherwise) {
  const std::string v = AllTrim(run.vars.Text(name));
  return v.empty() ? otherwise : v;
}

// The chart's questions after the target; false on Esc.
bool AskChart(Run& run, const ListaSettings& settings, ListaQuery& q) {
  const print::ChoiceAsker ask = print::ConsoleChoiceAsker(run.screen);
  // An answer of 0 abandons the list; 1 ("Igen") turns the amounts on and 2 turns them off.
  const int amounts = ask(Hu("Az összegek kiíratása"), {"Igen", "Nem"}, 2);
  if (amounts == 0) return false;
  q.amounts = amounts == 1;
  // The second-language names are used only when NYELV answers "2".
  q.second_language = print::NYELV(settings.KETNYELV, ask) == "2";
  const ScreenSettings& s = run.screen;
  Screen& scr = Console::Get().screen();
  const std::string caption = Hu("Számla (osztály, csoport):");
  // Blanks the message row from column 0 to MXO before the caption goes on it, so nothing from an
  // earlier prompt is left beside the field.
  scr.Fill({s.MXS, 0, s.MXS, s.MXO}, ' ', StdAttr(s.SZINK));
  scr.Put(s.MXS, 0, caption, StdAttr(s.SZINK));
  // Three blanks give the field its width to match the picture "999"; the answer is trimmed, so an
  // untouched field means an empty prefix.
  std::string prefix(3, ' ');
  Form form(s.SZING, "LISTA");
  form.Text(s.MXS, static_cast<int>(caption.size()) + 1, "QFOKSZAM", &prefix, "999");
  if (form.Read().how == FormExit::kEsc) return false;
  q.prefix = AllTrim(prefix);
  // The partner-order question is asked only for a prefix that AsksPartnerOrder accepts: an empty
  // one, or one that lies within a partner group of KNBA.
  if (AsksPartnerOrder(q.prefix, settings.KNBA)) {
    int choice = 2;
    ALKERD(s, 45, Hu("V/Sz névsorban"), {"Igen", "Nem"}, choice);
    // An answer of 0 abandons the list, as Esc does at the account field.
    if (choice == 0) return false;
    q.partner_order = choice == 1;
  }
  return true;
}

}  // namespace

ListaSettings ListaSettingsOf(Run& run, ListaTable table) {
  ListaSettings s;
  s.report = ReportSettingsOf(run);
  s.stnames = &run.STNAMES;
  s.table = table;
  s.MUEV = run.MUEV;
  s.HEVES = run.company.HEVES;
  s.KETNYELV = run.company.KETNYELV;
  s.KNBA = run.KNBA;
  // The statement types as the constants hold them (the batch run derives
  // no settings).
  s.KMERLT = TypeOr(run, "XMERLT", "A");
  s.KERKI = TypeOr(run, "XERKIM", "OA");
  switch (table) {
    case ListaTable::kChart: s.AKTNEV = Hu("Főkönyvi számok"); break;
    case ListaTable::kCodes:
      // A company-set GYNV names the codes; otherwise "Egység" for a company with units and
      // "Gyűjtö" for the rest, so the result is for example "Gyűjtökódok".
      s.AKTNEV = (run.GYNV.empty() ? (run.company.EGYSES ? Hu("Egység") : Hu("Gyűjtö")) : run.GYNV) + Hu("kódok");
      break;
    case ListaTable::kBalanceSheet: s.AKTNEV = Hu("Mérleg ") + s.KMERLT; break;
    case ListaTable::kProfitAndLoss: s.AKTNEV = Hu("Eredménykimutatás ") + s.KERKI; break;
  }
  s.PEZ112 = app::PictureTemplates::ForYear(run.MUEV).PEZ112;
  return s;
}

void LISTA(Run& run) {
  const int n = run.table.ALLOMANY;
  // Only these four menu numbers are lists of this file; any other returns at once, before any
  // question, and the cast below turns the number into the table.
  if (n != 1 && n != 4 && n != 6 && n != 7) return;
  const ListaTable table = static_cast<ListaTable>(n);
  const print::Target target = print::ANYOMKER(print::ConsoleChoiceAsker(run.screen));
  ListaSettings settings = ListaSettingsOf(run, table);
  // A name that the menu's table carries replaces the one that ListaSettingsOf derived.
  if (!run.table.AKTNEV.empty()) settings.AKTNEV = run.table.AKTNEV;
  ListaQuery query;
  // Only the chart asks further questions; Esc among them ends the operation before any file is
  // made.
  if (table == ListaTable::kChart && !AskChart(run, settings, query)) return;
  settings.print_file = app::PrintFileOf(run, std::string(ListaPrintPrefix(table)));
  // The settings hold only a pointer to this local, so the tables stay valid just for this call.
  store::YearTables tables = store::YearTablesOf(run);
  settings.tables = &tables;
  ListaScreenQuestions questions(run);
  Result<ListaOutcome> listed = DoLista(settings, query, questions);
  // An error is shown on screen; a refusal (any outcome other than kListed) ends without
  // delivering the file.
  if (!listed.ok()) {
    ALU(run.screen, listed.status().message());
    return;
  }
  if (listed->outcome != ListaOutcome::Outcome::kListed) return;
  app::DeliverPrintFile(run, settings.print_file, target);
}

void RegisterListaOperations(app::Operations& ops) {
  // The operation reports true whatever LISTA did.
  ops.Register("LISTA", [](Run& run, app::Operations&, std::string_view) {
    LISTA(run);
    return true;
  });
}

int ListaBatchMain(const std::vector<std::string>& args) {
  ListaTable table;
  // The first argument picks the table; the rest go to ReportBatch.
  const std::string which = args.empty() ? "" : args[0];
  if (which == "fkszam") {
    table = ListaTable::kChart;
  } else if (which == "fkgyuk") {
    table = ListaTable::kCodes;
  } else if (which == "fkmerl") {
    table = ListaTable::kBalanceSheet;
  } else if (which == "fkerki") {
    table = ListaTable::kProfitAndLoss;
  } else {
    // A missing or unknown table word prints the usage. An empty argument list always ends here,
    // so args.begin() + 1 below never passes the end.
    return BatchMessage(BatchUsage(ListaBatchCommands()), kBatchRefused);
  }
  ReportBatch batch(ListaBatchCommands(), std::vector<std::string>(args.begin() + 1, args.end()),
                    {.options = {"--prefix"}, .switches = {"--amounts", "--second-language", "--partner-order"}});
  Run run;
  // Start fills the run from WHERE and ATEV and sets the print file; any result other than
  // kBatchDone is returned as the exit code.
  if (const int refused = batch.Start(run, ListaPrintPrefix(table)); refused != kBatchDone) return refused;
  ListaSettings settings = ListaSettingsOf(run, table);
  settings.print_file = batch.print_file();
  ListaQuery query;
  query.amounts = batch.Switch("--amounts");
  query.second_language = batch.Switch("--second-language");
  query.prefix = AllTrim(batch.Option("--prefix").value_or(""));
  query.partner_order = batch.Switch("--partner-order");
  // The answers that the console asks only for the chart are refused for the other tables.
  if (table != ListaTable::kChart && (query.amounts || query.second_language || query.partner_order ||
                                      !query.prefix.empty())) {
    return BatchMessage("--amounts, --second-language, --prefix and --partner-order are for fkszam", kBatchRefused);
  }
  // Mirrors the console field's "999" picture: at most three digits. An empty prefix passes.
  if (query.prefix.size() > 3 || query.prefix.find_first_not_of("0123456789") != std::string::npos) {
    return BatchMessage("--prefix takes up to three digits", kBatchRefused);
  }
  if (query.second_language && !settings.KETNYELV) {
    return BatchMessage("the company keeps no second-language names", kBatchRefused);
  }
  // Refuses partner order where the console would not have asked for it, for example with a prefix
  // outside the partner groups.
  if (query.partner_order && !AsksPartnerOrder(query.prefix, settings.KNBA)) {
    return BatchMessage("--partner-order needs a prefix of the customer or supplier accounts", kBatchRefused);
  }
  store::YearTables tables = store::YearTablesOf(run);
  settings.tables = &tables;
  ListaBatchQuestions questions;
  Result<ListaOutcome> listed = DoLista(settings, query, questions);
  if (!listed.ok()) return BatchMessage(listed.status().message(), kBatchFailed);
  // A refusal gives the refused exit code with no further message here.
  if (listed->outcome != ListaOutcome::Outcome::kListed) return kBatchRefused;
  // Each row's texts come before its amounts, so the outcome's columns must list the text columns
  // first.
  print::CsvTable rows(listed->columns);
  for (const ListaRow& r : listed->rows) {
    for (const std::string& t : r.texts) rows.Text(t);
    for (const Decimal& d : r.amounts) rows.Number(d);
    if (const Status row = rows.EndRow(); !row.ok()) return BatchMessage(row.message(), kBatchFailed);
  }
  return batch.Finish(&rows);
}

std::span<const BatchCommand> ListaBatchCommands() {
  static constexpr BatchCommand kCommands[] = {
      {"lista",
       "fkszam|fkgyuk|fkmerl|fkerki WHERE ATEV [--amounts] [--second-language] [--prefix PREFIX] [--partner-order] "
       "[--out FILE.prn] [--pdf [OUT.pdf]] [--csv FILE]",
       "the list of a master table: the chart of accounts, the collector codes, the balance-sheet or "
       "profit-and-loss algorithm (print file, PDF, CSV)",
       ListaBatchMain},
  };
  return kCommands;
}

}  // namespace zv::reports
