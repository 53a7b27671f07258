/*
 * Builds the journal turnover summary. ReadJournals takes every live record of the journal table,
 * names it from the KNAPLO value list and orders the records by journal code. DoNapFogy then
 * writes the heading, one line per journal and the column totals into the print file through a
 * print::ReportRun. A journal table held by another workstation makes the outcome a refusal whose
 * message goes to the questions. Any other read failure, and any failed write, is returned as an
 * error.
 */
#include "reports/napfogy.h"

#include <algorithm>

#include "util/cp852.h"
#include "util/picture.h"
#include "util/text.h"
#include "xbase/scan.h"

namespace zv::reports {
namespace {

// The report run's SH for this summary, set before the heading and rules are written.
constexpr int kJournalSH = 96;

// The journal's name in the value list: the 11 characters after the code
// and two blanks, trimmed.
std::string JournalName(const std::vector<std::string>& KNAPLO, std::string_view code) {
  // Only the first characters of the code and the entry are compared, so the first entry with a
  // matching letter names the journal. An empty code, or a code with no matching entry, gives an
  // empty name.
  for (const std::string& entry : KNAPLO) {
    if (!code.empty() && !entry.empty() && entry[0] == code[0]) return AllTrim(Substr(entry, 4, 11));
  }
  return "";
}

Result<std::vector<JournalTurnover>> ReadJournals(xbase::Table& t, const std::vector<std::string>& KNAPLO) {
  const int naplo = t.FieldIndex("NAPLO"), lap = t.FieldIndex("LAP"), honap = t.FieldIndex("HONAP");
  const int figures[4] = {t.FieldIndex("TFORGHAVI"), t.FieldIndex("KFORGHAVI"), t.FieldIndex("TFORGEVI"),
                          t.FieldIndex("KFORGEVI")};
  // All seven fields must exist; a table without any one of them is bad input, not a refusal.
  if (naplo < 0 || lap < 0 || honap < 0 || std::find(figures, figures + 4, -1) != figures + 4) {
    return BadInput(t.name() + ": not a journal table");
  }
  std::vector<JournalTurnover> out;
  xbase::RecordScanner scan(t);
  while (scan.Next()) {
    if (scan.deleted()) continue;
    JournalTurnover j;
    j.NAPLO = std::string(scan.Raw(naplo));
    j.name = JournalName(KNAPLO, j.NAPLO);
    j.HONAP = std::string(scan.Raw(honap));
    ZV_ASSIGN_OR_RETURN(Decimal page, scan.Number(lap));
    // The page counter is kept as an int through ToInt.
    j.LAP = static_cast<int>(page.ToInt());
    Decimal* into[4] = {&j.TFORGHAVI, &j.KFORGHAVI, &j.TFORGEVI, &j.KFORGEVI};
    for (int i = 0; i < 4; ++i) {
      ZV_ASSIGN_OR_RETURN(*into[i], scan.Number(figures[i]));
    }
    out.push_back(std::move(j));
  }
  // A scan error that stopped the loop is returned rather than a partial list.
  ZV_RETURN_IF_ERROR(scan.status());
  // Stable sort, so records sharing a code keep their file order.
  std::stable_sort(out.begin(), out.end(),
                   [](const JournalTurnover& a, const JournalTurnover& b) { return a.NAPLO < b.NAPLO; });
  return out;
}

}  // namespace

Result<NapFogyOutcome> DoNapFogy(const NapFogySettings& settings, NapFogyQuestions& questions) {
  NapFogyOutcome outcome;
  // The lease lives only inside the lambda, so it ends before the print file is opened.
  Result<std::vector<JournalTurnover>> journals = [&]() -> Result<std::vector<JournalTurnover>> {
    ZV_ASSIGN_OR_RETURN(store::TableLease t, settings.tables->Read("fknagy"));
    return ReadJournals(*t, settings.KNAPLO);
  }();
  // Only a sharing error becomes a refusal: the message is shown and an ok outcome with refused
  // set is returned, with no print file written.
  if (!journals.ok() && journals.status().code() == Code::kSharing) {
    outcome.refused = true;
    outcome.message = journals.status().message();
    questions.Message(outcome.message);
    return outcome;
  }
  if (!journals.ok()) return journals.status();
  outcome.journals = std::move(*journals);

  print::ReportRun run(settings.report, settings.stnames);
  run.SH = kJournalSH;
  ZV_RETURN_IF_ERROR(run.OpenPrintFile(settings.print_file));
  const print::PrinterSettings& printer = settings.report.printer;
  print::PrintFile& out = run.out();
  auto amount = [&](const Decimal& d) { return Transform(d, settings.PE112); };
  // The printer's elite and duplex switches go at row 0, column 0, ahead of the heading.
  ZV_RETURN_IF_ERROR(out.WriteAt(0, 0, printer.ELITBE + printer.DUPLEXBE));
  ZV_RETURN_IF_ERROR(run.FEJ0(Hu("Naplóforgalom összesítő  ") + settings.MUEV + "." + settings.HO + Hu(". hó")));
  ZV_RETURN_IF_ERROR(out.WriteAt(out.row() + 3, 0, run.VONAL()));
  ZV_RETURN_IF_ERROR(out.NewLine(
      Hu("Napló       Hó  Lap                Tárgyhavi forgalom                       Évi forgalom")));
  ZV_RETURN_IF_ERROR(out.NewLine(
      Hu("                              Tartozik            Követel           Tartozik            Követel")));
  ZV_RETURN_IF_ERROR(out.NewLine(run.VONAL()));
  // The totals start at zero with two decimals and each journal's figures are added to them.
  const Decimal zero = Decimal::FromUnits(0, 2);
  outcome.TFORGHAVI = outcome.KFORGHAVI = outcome.TFORGEVI = outcome.KFORGEVI = zero;
  for (const JournalTurnover& j : outcome.journals) {
    // Each journal sits two rows below the last one, with its name at column 0 and the rest from
    // column 12.
    const int row = out.row() + 2;
    ZV_RETURN_IF_ERROR(out.WriteAt(row, 0, j.name));
    ZV_RETURN_IF_ERROR(out.WriteAt(row, 12, j.HONAP + " " + Transform(Decimal::FromInt(j.LAP), "9999") + "  " +
                                               amount(j.TFORGHAVI) + "  " + amount(j.KFORGHAVI) + "  " +
                                               amount(j.TFORGEVI) + "  " + amount(j.KFORGEVI)));
    outcome.TFORGHAVI += j.TFORGHAVI;
    outcome.KFORGHAVI += j.KFORGHAVI;
    outcome.TFORGEVI += j.TFORGEVI;
    outcome.KFORGEVI += j.KFORGEVI;
  }
  ZV_RETURN_IF_ERROR(out.WriteAt(out.row() + 2, 0, run.VONAL()));
  const int total_row = out.row() + 2;
  ZV_RETURN_IF_ERROR(out.WriteAt(total_row, 0, Hu("Összesen")));
  // With a two-character HONAP, 12 + 2 + 1 + 4 + 2 = 21, so the totals start under the first
  // turnover column.
  ZV_RETURN_IF_ERROR(out.WriteAt(total_row, 21, amount(outcome.TFORGHAVI) + "  " + amount(outcome.KFORGHAVI) + "  " +
                                                    amount(outcome.TFORGEVI) + "  " + amount(outcome.KFORGEVI)));
  ZV_RETURN_IF_ERROR(out.WriteAt(out.row() + 2, 0, run.VONAL()));
  // The elite mode is switched off one row below the last rule, before the page end and the close.
  ZV_RETURN_IF_ERROR(out.WriteAt(out.row() + 1, 0, printer.ELITKI + "\r"));
  ZV_RETURN_IF_ERROR(run.LAPVEG());
  ZV_RETURN_IF_ERROR(run.Close());
  return outcome;
}

}  // namespace zv::reports
