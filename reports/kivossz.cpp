// The trial balance summary: the accounts of the basis summed per class,
// one page.
#include <array>

#include "reports/kivonat.h"
#include "reports/kivonat_internal.h"
#include "util/cp852.h"
#include "util/picture.h"
#include "util/text.h"

namespace zv::reports {
namespace {

// Width of the summary report, set as the run's SH, and the length of the double rule drawn around
// the 1-9 total.
constexpr int kSummarySH = 126;
// Column where the six figures of a summary line start, to the right of the label written at
// column 0.
constexpr int kSummaryFiguresCol = 18;

// Splits the balance of the balances to one side: debit_balance minus credit_balance, positive to
// balance_debit, negative negated to balance_credit, zero to neither. For example, 105.50 and
// 40.00 give balance_debit 65.50.
KivosszRow SummaryRow(std::string label, const TrialSums& sums) {
  KivosszRow row;
  row.label = std::move(label);
  row.sums = sums;
  const Decimal balance = sums.debit_balance - sums.credit_balance;
  if (balance.Sign() > 0) row.balance_debit = balance;
  if (balance.Sign() < 0) row.balance_credit = -balance;
  return row;
}

// Prints one summary line and appends the same row to outcome.rows, so the printed lines and the
// outcome's rows come in the same order.
class Summary {
 public:
  Summary(const KivonatSettings& s, print::ReportRun& run, KivosszOutcome& outcome)
      : s_(s), out_(run.out()), outcome_(outcome) {}

  // A line: `label` at column 0 of a row `down` rows below, KIVOSSZSOR
  // after it.
  Status Line(int down, std::string label, const TrialSums& sums) {
    KivosszRow row = SummaryRow(std::move(label), sums);
    // The row is relative to the current one, so each call moves the output down by `down` rows
    // from where the previous write left it.
    const int at = out_.row() + down;
    ZV_RETURN_IF_ERROR(out_.WriteAt(at, 0, row.label));
    const TrialSums& t = row.sums;
    // The six amounts are joined by single blanks in the order debit, credit, debit balance,
    // credit balance, then the two sides of the balance of balances.
    ZV_RETURN_IF_ERROR(out_.WriteAt(at, kSummaryFiguresCol,
                                    Amount(t.debit) + " " + Amount(t.credit) + " " + Amount(t.debit_balance) + " " +
                                        Amount(t.credit_balance) + " " + Amount(row.balance_debit) + " " +
                                        Amount(row.balance_credit)));
    outcome_.rows.push_back(std::move(row));
    return Status::Ok();
  }

 private:
  std::string Amount(const Decimal& d) const { return Transform(d, s_.PE112); }

  const KivonatSettings& s_;
  print::PrintFile& out_;
  KivosszOutcome& outcome_;
};

}  // namespace

// Reads the basis chart, sums each account into its class by the first digit of FOKSZAM, then
// prints a line per class and the grouped totals below them on a single page.
Result<KivosszOutcome> DoKivossz(const KivonatSettings& settings, const KivonatQuery& query, const AdottOutcome& basis,
                                 KivonatQuestions& questions) {
  KivosszOutcome outcome;
  Result<std::vector<BasisAccount>> chart = ReadBasisChart(*settings.tables, basis);
  // A table held elsewhere is a refusal, not an error: the message goes to the questions, and
  // nothing is printed because the print file is never opened.
  if (!chart.ok() && chart.status().code() == Code::kSharing) {
    outcome.refused = true;
    outcome.message = chart.status().message();
    questions.Message(outcome.message);
    return outcome;
  }
  if (!chart.ok()) return chart.status();

  print::ReportRun run(settings.report, settings.stnames);
  run.SH = kSummarySH;
  ZV_RETURN_IF_ERROR(run.OpenPrintFile(settings.print_file));
  const print::PrinterSettings& printer = settings.report.printer;
  print::PrintFile& out = run.out();
  // Printer control strings go first at row 0, before the heading.
  ZV_RETURN_IF_ERROR(out.WriteAt(0, 0, printer.ELITKI + printer.CONDENSBE + printer.DUPLEXBE));
  ZV_RETURN_IF_ERROR(run.FEJ0(Hu("Főkönyvi kivonat összesítő  ") + KivonatTitle(settings, query, basis)));
  ZV_RETURN_IF_ERROR(out.WriteAt(out.row() + 3, 0, run.VONAL()));
  ZV_RETURN_IF_ERROR(out.WriteAt(out.row() + 1, 27,
                                 Hu("    Halmozott forgalom                 Halmozott egyenleg                  "
                                    "Egyenlegek egyenlege   ")));
  ZV_RETURN_IF_ERROR(out.WriteAt(out.row() + 1, 27,
                                 Hu("Tartozik           Követel          Tartozik           Követel          "
                                    "Tartozik           Követel")));
  ZV_RETURN_IF_ERROR(out.NewLine(run.VONAL()));

  // Every account, summary accounts too, summed per class.
  std::array<TrialSums, 10> classes;
  Summary summary(settings, run, outcome);
  // Prints a class's line two rows down. After class 0 a rule sets it apart, since none of the
  // totals below include class 0.
  auto close_class = [&](char klass) -> Status {
    const size_t at = static_cast<size_t>(klass - '0');
    ZV_RETURN_IF_ERROR(summary.Line(2, std::string(1, klass) + Hu("   számlaosztály"), classes[at]));
    if (klass == '0') ZV_RETURN_IF_ERROR(out.WriteAt(out.row() + 2, 0, run.VONAL()));
    return Status::Ok();
  };
  // Zero means no class seen yet. A class line is written each time the first digit differs from
  // the previous account's, so a class that reappears later gets a second line with its running
  // sum.
  char current = 0;
  const uint64_t total = chart->size();
  uint64_t done = 0;
  for (const BasisAccount& a : *chart) {
    questions.Progress(++done, total);
    // Accounts with an empty number or a non-digit first character are skipped but still counted
    // in the progress.
    const char klass = a.FOKSZAM.empty() ? ' ' : a.FOKSZAM[0];
    if (klass < '0' || klass > '9') continue;
    if (current != 0 && klass != current) ZV_RETURN_IF_ERROR(close_class(current));
    current = klass;
    // DEVBEN takes the currency cumulative figures instead of the forint ones.
    const Decimal debit = query.DEVBEN ? a.DHALMTART : a.HALMTART;
    const Decimal credit = query.DEVBEN ? a.DHALMKOV : a.HALMKOV;
    classes[static_cast<size_t>(klass - '0')] += TrialSums::Of(debit, credit);
  }
  // Closes the last class; a chart with no digit accounts prints no class line.
  if (current != 0) ZV_RETURN_IF_ERROR(close_class(current));

  // Adds up the classes named by the digit string; for example, "1234" sums classes 1 to 4.
  auto sum = [&](std::string_view digits) {
    TrialSums t;
    for (char d : digits) t += classes[static_cast<size_t>(d - '0')];
    return t;
  };
  const std::string double_rule = Replicate(Hu("═"), kSummarySH);
  ZV_RETURN_IF_ERROR(out.WriteAt(out.row() + 2, 0, double_rule));
  ZV_RETURN_IF_ERROR(summary.Line(1, Hu("1-9 számlaosztály"), sum("123456789")));
  ZV_RETURN_IF_ERROR(out.NewLine(double_rule));
  ZV_RETURN_IF_ERROR(summary.Line(4, Hu("1-4 számlaosztály"), sum("1234")));
  // EGYSZ, then ELKTGN, choose which classes form the second total: 5-9, 5, 8 and 9, or otherwise
  // 6-9.
  if (settings.EGYSZ) {
    ZV_RETURN_IF_ERROR(summary.Line(2, Hu("5-9 számlaosztály"), sum("56789")));
  } else if (settings.ELKTGN) {
    ZV_RETURN_IF_ERROR(summary.Line(2, Hu("5,8,9 számlaoszt."), sum("589")));
  } else {
    ZV_RETURN_IF_ERROR(summary.Line(2, Hu("6-9 számlaosztály"), sum("6789")));
  }
  // Switches condensed printing off and returns the carriage before the page is ended and the file
  // closed.
  ZV_RETURN_IF_ERROR(out.WriteAt(out.row() + 1, 0, printer.CONDENSKI + "\r"));
  ZV_RETURN_IF_ERROR(run.LAPVEG());
  ZV_RETURN_IF_ERROR(run.Close());
  return outcome;
}

}  // namespace zv::reports
