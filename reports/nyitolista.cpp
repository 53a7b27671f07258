// The list of opening balances: the chart read, sorted and printed.
#include "reports/nyitolista.h"

#include <algorithm>

#include "util/cp852.h"
#include "util/picture.h"
#include "util/text.h"
#include "xbase/scan.h"
#include "xbase/table.h"

namespace zv::reports {
namespace {

namespace fs = std::filesystem;

// The page width in characters. Heading right-aligns the company and the page number against it
// and centres the title on it, and DoNyitoLista sets it as the run's SH. For example, a
// 12-character title starts at column (96 - 12) / 2 = 42.
constexpr int kOpeningSH = 96;

// An account as the chart holds it.
struct OpeningAccount {
  // Kept untrimmed so that the sort compares the padded field bytes; only the outcome copy is
  // trimmed.
  std::string FOKSZAM;  // the field's bytes, for the account order
  std::string FOKNEV;   // the field's bytes, printed as they stand
  Decimal NYTART;
  Decimal NYKOV;
};

// The live accounts of the chart in account order (the order of its index
// on FOKSZAM: the field's bytes, records of one number in file order).
Result<std::vector<OpeningAccount>> ReadOpeningChart(xbase::Table& chart) {
  // The column indexes are looked up once by name, in the order the loop reads them. A missing
  // field fails before any record is read.
  int field[4];
  const char* names[4] = {"FOKSZAM", "FOKNEV", "NYTART", "NYKOV"};
  for (int i = 0; i < 4; ++i) {
    field[i] = chart.FieldIndex(names[i]);
    if (field[i] < 0) return BadInput(chart.name() + ": no field " + names[i]);
  }
  std::vector<OpeningAccount> out;
  xbase::RecordScanner scan(chart);
  while (scan.Next()) {
    // Deleted records never reach the sort, the progress total or the totals.
    if (scan.deleted()) continue;
    OpeningAccount a;
    a.FOKSZAM = std::string(scan.Raw(field[0]));
    a.FOKNEV = std::string(scan.Raw(field[1]));
    // A field that is not a number ends the read with that error; no partial list is returned.
    ZV_ASSIGN_OR_RETURN(a.NYTART, scan.Number(field[2]));
    ZV_ASSIGN_OR_RETURN(a.NYKOV, scan.Number(field[3]));
    out.push_back(std::move(a));
  }
  // Checked after the loop, so a scan that ended on a read failure returns that failure rather
  // than the records read so far.
  ZV_RETURN_IF_ERROR(scan.status());
  // The sort is stable, so records with the same FOKSZAM keep their file order. It compares bytes,
  // so "3811" sorts between "311" and "384" because '1' < '8' and then '1' < '4'.
  std::stable_sort(out.begin(), out.end(), [](const OpeningAccount& a, const OpeningAccount& b) { return a.FOKSZAM < b.FOKSZAM; });
  return out;
}

// Holds references to the settings and the run, so both must outlive it. It writes the heading,
// account lines and totals into the run's print file.
class Writer {
 public:
  Writer(const NyitoListaSettings& s, print::ReportRun& r) : s_(s), r_(r), out_(r.out()) {}

  // The page heading of this list.
  Status Heading() {
    // LAP is raised before it is printed, so the first page shows 1 and LAP ends equal to the
    // number of headings printed.
    ++r_.LAP;
    const std::string company = s_.report.CN + Hu("   FŐKÖNYV");
    ZV_RETURN_IF_ERROR(out_.WriteAt(0, 0, s_.report.KDATE.ToDisplay()));
    ZV_RETURN_IF_ERROR(out_.WriteAt(0, kOpeningSH - static_cast<int>(company.size()), company));
    const std::string title = Hu("Nyitó adatok");
    const std::string page = Hu("Lapszám ") + PadLeft(std::to_string(r_.LAP), 4);
    ZV_RETURN_IF_ERROR(out_.WriteAt(2, (kOpeningSH - static_cast<int>(title.size())) / 2, title));
    ZV_RETURN_IF_ERROR(out_.WriteAt(2, kOpeningSH - static_cast<int>(page.size()), page));
    ZV_RETURN_IF_ERROR(out_.WriteAt(5, 0, r_.VONAL()));
    ZV_RETURN_IF_ERROR(out_.NewLine(
        Hu("Főkönyvi szám                                                  Nyitó tartozik     Nyitó követel ")));
    return out_.NewLine(r_.VONAL());
  }

  // The raw fields are joined with single spaces, so the columns are as wide as the chart's
  // fields; the amounts use the line picture PEZ112.
  Status Line(const OpeningAccount& a) {
    return out_.NewLine(a.FOKSZAM + " " + a.FOKNEV + " " + Transform(a.NYTART, s_.PEZ112) + " " +
                        Transform(a.NYKOV, s_.PEZ112));
  }

  Status Totals(const Decimal& debit, const Decimal& credit) {
    ZV_RETURN_IF_ERROR(out_.NewLine(r_.VONAL()));
    // row() + 1 is the row below the rule; the amounts then go on that same row, starting at
    // column 60.
    ZV_RETURN_IF_ERROR(out_.WriteAt(out_.row() + 1, 10, Hu("Összesen:")));
    return out_.WriteAt(out_.row(), 60, Transform(debit, s_.PE112) + " " + Transform(credit, s_.PE112));
  }

 private:
  const NyitoListaSettings& s_;
  print::ReportRun& r_;
  print::PrintFile& out_;
};

}  // namespace

Result<NyitoListaOutcome> DoNyitoLista(const NyitoListaSettings& settings, NyitoListaQuestions& questions) {
  NyitoListaOutcome outcome;
  // The lambda confines the table lease to the read: it goes out of scope when ReadOpeningChart
  // returns, before any print file is opened.
  Result<std::vector<OpeningAccount>> accounts = [&]() -> Result<std::vector<OpeningAccount>> {
    ZV_ASSIGN_OR_RETURN(store::TableLease chart, settings.tables->Read("fkszam"));
    return ReadOpeningChart(*chart);
  }();
  // A sharing error is a refusal, not a failure: the message is shown and returned, the outcome
  // stays kRefused, and no print file is opened.
  if (!accounts.ok() && accounts.status().code() == Code::kSharing) {
    outcome.message = accounts.status().message();
    questions.Message(outcome.message);
    return outcome;
  }
  if (!accounts.ok()) return accounts.status();

  print::ReportRun run(settings.report, settings.stnames);
  run.SH = kOpeningSH;
  ZV_RETURN_IF_ERROR(run.OpenPrintFile(settings.print_file));
  ZV_RETURN_IF_ERROR(run.out().WriteAt(0, 0, run.OpeningControls()));
  Writer w(settings, run);
  // A new page before the first account listed and after every
  // LAPSOR + 1 of them.
  const int per_page = std::max(1, settings.report.printer.LAPSOR + 1);
  const uint64_t total = accounts->size();
  uint64_t done = 0;
  for (const OpeningAccount& a : *accounts) {
    // Every live account is counted, including those with zero balances that are skipped below.
    questions.Progress(++done, total);
    if (a.NYTART.IsZero() && a.NYKOV.IsZero()) continue;
    // The page break counts the accounts already listed. When none is listed, no heading is
    // printed and pages stays 0.
    if (outcome.accounts.size() % static_cast<size_t>(per_page) == 0) ZV_RETURN_IF_ERROR(w.Heading());
    ZV_RETURN_IF_ERROR(w.Line(a));
    outcome.NYTART += a.NYTART;
    outcome.NYKOV += a.NYKOV;
    // The outcome keeps trimmed copies; the print line used the raw bytes.
    outcome.accounts.push_back({AllTrim(a.FOKSZAM), AllTrim(a.FOKNEV), a.NYTART, a.NYKOV});
  }
  ZV_RETURN_IF_ERROR(w.Totals(outcome.NYTART, outcome.NYKOV));
  ZV_RETURN_IF_ERROR(run.out().WriteAt(run.out().row() + 1, 0, run.ClosingControls() + "\r"));
  ZV_RETURN_IF_ERROR(run.LAPVEG());
  ZV_RETURN_IF_ERROR(run.Close());
  outcome.pages = run.LAP;
  outcome.outcome = NyitoListaOutcome::Outcome::kListed;
  return outcome;
}

}  // namespace zv::reports
