// The lists of the master tables: each table read and ordered in memory,
// then printed.
#include "reports/lista.h"

#include <algorithm>
#include <map>

#include "util/cp852.h"
#include "util/hungarian.h"
#include "util/picture.h"
#include "util/text.h"
#include "xbase/scan.h"
#include "xbase/table.h"

namespace zv::reports {
namespace {

// A record as read: its character fields by name (bytes as stored) and its
// amounts by name.
struct Record {
  // Texts keep the stored bytes untrimmed; std::less<> lets T and N look up by string_view without
  // building a string.
  std::map<std::string, std::string, std::less<>> text;
  std::map<std::string, Decimal, std::less<>> number;
  // Returns an empty view for a field not read; the view points into the record, so it lives only
  // as long as the record.
  std::string_view T(std::string_view name) const {
    auto it = text.find(name);
    return it == text.end() ? std::string_view() : std::string_view(it->second);
  }
  Decimal N(std::string_view name) const {
    auto it = number.find(name);
    // A missing amount reads as zero with two decimals.
    return it == number.end() ? Decimal::FromUnits(0, 2) : it->second;
  }
};

// The live records of `table` in file order; a text field the table lacks
// reads blank (FOKNEV2 of an old chart), a numeric one it lacks zero.
Result<std::vector<Record>> ReadAll(xbase::Table& table, const std::vector<std::string>& texts,
                                    const std::vector<std::string>& numbers) {
  // Field indexes are resolved once before the scan; a negative index means the table lacks that
  // field.
  std::vector<std::pair<std::string, int>> tf, nf;
  for (const std::string& n : texts) tf.emplace_back(n, table.FieldIndex(n));
  for (const std::string& n : numbers) nf.emplace_back(n, table.FieldIndex(n));
  std::vector<Record> out;
  xbase::RecordScanner scan(table);
  while (scan.Next()) {
    if (scan.deleted()) continue;
    Record r;
    for (const auto& [name, i] : tf) r.text[name] = i < 0 ? std::string() : std::string(scan.Raw(i));
    for (const auto& [name, i] : nf) {
      // A missing numeric field is not stored, so N falls back to zero for it.
      if (i < 0) continue;
      // An amount that fails to read ends the whole read with that error.
      ZV_ASSIGN_OR_RETURN(r.number[name], scan.Number(i));
    }
    out.push_back(std::move(r));
  }
  // The scanner's status is checked after the loop, so a read failure is not taken for the end of
  // the file.
  ZV_RETURN_IF_ERROR(scan.status());
  return out;
}

Result<std::vector<Record>> Read(const ListaSettings& s, std::string_view base, const std::vector<std::string>& texts,
                                 const std::vector<std::string>& numbers) {
  // The lease is held only while ReadAll copies the records out, so ordering and printing run
  // without the table.
  ZV_ASSIGN_OR_RETURN(store::TableLease lease, s.tables->Read(base));
  return ReadAll(*lease, texts, numbers);
}

// Compares the stored bytes, padding included; records with equal keys keep their file order.
void StableSortBy(std::vector<Record>& records, std::string_view field) {
  std::stable_sort(records.begin(), records.end(),
                   [&](const Record& a, const Record& b) { return a.T(field) < b.T(field); });
}

// For example, AKTNEV "Számlatükör" and MUEV "2026" give "Számlatükör  2026.".
std::string Title(const ListaSettings& s) { return s.AKTNEV + "  " + s.MUEV + "."; }

// The chart of accounts.
Status ListChart(const ListaSettings& s, const ListaQuery& q, std::vector<Record> chart, print::ReportRun& run,
                 ListaOutcome& outcome) {
  const print::PrinterSettings& p = s.report.printer;
  print::PrintFile& out = run.out();
  const std::string name_field = q.second_language ? "FOKNEV2" : "FOKNEV";
  // The partner key is stored in the record as the text field "KEY" so that the same byte sort can
  // order by it.
  if (q.partner_order) {
    for (Record& r : chart) r.text["KEY"] = VSZIND(r.T("FOKSZAM"), r.T("FOKNEV"), s.KNBA);
    StableSortBy(chart, "KEY");
  } else {
    StableSortBy(chart, "FOKSZAM");
  }
  // With amounts the list is condensed, otherwise elite, matching the widths in WidthOf.
  ZV_RETURN_IF_ERROR(out.WriteAt(0, 0, p.DUPLEXBE + (q.amounts ? p.CONDENSBE : p.ELITBE)));
  outcome.columns = {"FOKSZAM", "FOKNEV", "FKTIP", "VADOSZAM", "KISA"};
  if (q.amounts) outcome.columns.insert(outcome.columns.end(), {"NYTART", "NYKOV", "HETART", "HEKOV", "TERVTART", "TERVKOV"});
  char last_class = 0;
  for (const Record& r : chart) {
    const std::string_view FOKSZAM = r.T("FOKSZAM");
    if (!StartsWith(FOKSZAM, q.prefix)) continue;
    const char account_class = FOKSZAM.empty() ? ' ' : FOKSZAM[0];
    // The first record always prints a heading because last_class starts at 0; after that a
    // heading comes when the page is full or the first character of the account changes.
    if (run.NeedsPage() || account_class != last_class) {
      ZV_RETURN_IF_ERROR(run.FEJ0(Title(s)));
      if (q.amounts) {
        ZV_RETURN_IF_ERROR(out.NewLine(run.VONAL()));
        ZV_RETURN_IF_ERROR(out.NewLine(Hu("Főkönyvi szám")));
        ZV_RETURN_IF_ERROR(out.NewLine(
            Hu("             Nyitó tartozik     Nyitó követel   Eddigi halm. T    Eddigi halm.  K     Terv. "
               "tartozik   Terv. követel")));
        ZV_RETURN_IF_ERROR(out.NewLine(run.VONAL()));
      }
    }
    last_class = account_class;
    const std::string name(r.T(name_field));
    const std::string tail = std::string(r.T("FKTIP")) + " " + std::string(r.T("VADOSZAM"));
    ListaRow row{{AllTrim(FOKSZAM), AllTrim(name), AllTrim(r.T("FKTIP")), AllTrim(r.T("VADOSZAM")),
                  AllTrim(r.T("KISA"))},
                 {}};
    if (q.amounts) {
      // With amounts, each account takes two rows: number, name, type and VADOSZAM, then the six
      // amounts from column 10.
      ZV_RETURN_IF_ERROR(out.WriteAt(out.row() + 1, 0, std::string(FOKSZAM) + "  " + name + " " + tail));
      const Decimal zero = Decimal::FromUnits(0, 2);
      // Without HEVES the prior cumulative amounts are zero, both in print and in the outcome's
      // rows.
      row.amounts = {r.N("NYTART"), r.N("NYKOV"), s.HEVES ? r.N("HETART") : zero, s.HEVES ? r.N("HEKOV") : zero,
                     r.N("TERVTART"), r.N("TERVKOV")};
      std::string amounts;
      for (const Decimal& d : row.amounts) amounts += (amounts.empty() ? "" : " ") + Transform(d, s.PEZ112);
      ZV_RETURN_IF_ERROR(out.WriteAt(out.row() + 1, 10, amounts));
    } else {
      // Indent depends on the trimmed length of the number. One character goes two rows down at
      // column 2 with a five-blank gap; two characters go two rows down at column 4 with a
      // three-blank gap; longer ones go one row down at column 6 with one blank. For example, "38"
      // prints at column 4 after a blank row.
      const size_t len = AllTrim(FOKSZAM).size();
      const int down = len <= 2 ? 2 : 1;
      const int col = len == 1 ? 2 : len == 2 ? 4 : 6;
      const std::string gap(len == 1 ? 5 : len == 2 ? 3 : 1, ' ');
      ZV_RETURN_IF_ERROR(out.WriteAt(out.row() + down, col,
                                     std::string(FOKSZAM) + "  " + name + gap + tail + " " + std::string(r.T("KISA"))));
    }
    outcome.rows.push_back(std::move(row));
  }
  // Elite and condensed printing are both switched off at the end of the list.
  return out.WriteAt(out.row() + 1, 0, p.ELITKI + p.CONDENSKI + "\r");
}

// The collector- or unit-code table in code order.
Status ListCodes(const ListaSettings& s, std::vector<Record> codes, print::ReportRun& run, ListaOutcome& outcome) {
  print::PrintFile& out = run.out();
  StableSortBy(codes, "GYUK");
  ZV_RETURN_IF_ERROR(out.WriteAt(0, 0, s.report.printer.DUPLEXBE));
  outcome.columns = {"GYUK", "GYUKNEV"};
  for (const Record& r : codes) {
    if (run.NeedsPage()) ZV_RETURN_IF_ERROR(run.FEJ0(Title(s)));
    ZV_RETURN_IF_ERROR(out.WriteAt(out.row() + 1, 2, std::string(r.T("GYUK")) + "    " + std::string(r.T("GYUKNEV"))));
    outcome.rows.push_back({{AllTrim(r.T("GYUK")), AllTrim(r.T("GYUKNEV"))}, {}});
  }
  return Status::Ok();
}

// A balance-sheet or profit-and-loss algorithm table.
Status ListStatement(const ListaSettings& s, std::vector<Record> rows, print::ReportRun& run, ListaOutcome& outcome) {
  const print::PrinterSettings& p = s.report.printer;
  print::PrintFile& out = run.out();
  const bool balance = s.table == ListaTable::kBalanceSheet;
  const bool from2016 = s.MUEV >= std::string("2016");
  // The balance sheet in its index order (RN from 2016, else SOR); the
  // profit and loss as stored.
  if (balance) StableSortBy(rows, from2016 ? "RN" : "SOR");
  // The SOR value before which the balance sheet draws a rule, different for years from 2016 on.
  const std::string_view divider = from2016 ? "D     " : " 57";
  ZV_RETURN_IF_ERROR(out.WriteAt(0, 0, p.ELITKI + p.CONDENSBE + p.DUPLEXBE));
  outcome.columns = {"SOR", "MERNEV", "MERNEVOS", "EF", "MERALG", "ESOR"};
  for (const Record& r : rows) {
    // The divider rule is drawn only when no new heading starts there.
    if (run.NeedsPage()) {
      ZV_RETURN_IF_ERROR(run.FEJ0(Title(s)));
      ZV_RETURN_IF_ERROR(out.NewLine(Hu("EÉB")));
      ZV_RETURN_IF_ERROR(
          out.NewLine(Hu("ÉB sor  megnevezés                                          EF  algoritmus")));
      ZV_RETURN_IF_ERROR(out.NewLine(run.VONAL()));
    } else if (balance && r.T("SOR") == divider) {
      ZV_RETURN_IF_ERROR(out.WriteAt(out.row() + 2, 0, run.VONAL()));
    }
    const std::string ESOR = AllTrim(r.T("ESOR"));
    // In the balance sheet ESOR takes its own line above the row; in profit and loss it goes at
    // column 127 of the row itself.
    if (balance && !ESOR.empty()) ZV_RETURN_IF_ERROR(out.WriteAt(out.row() + 1, 0, std::string(r.T("ESOR"))));
    const std::string MERNEV = AllTrim(r.T("MERNEV")), MERNEVOS = AllTrim(r.T("MERNEVOS"));
    const std::string MERALG = AllTrim(r.T("MERALG"));
    // A name pair that does not fit in 53 characters prints MERNEVOS on the next row. For example,
    // 40 + 1 + 15 = 56 splits the pair.
    const bool long_name = MERNEV.size() + 1 + MERNEVOS.size() > 53;
    const int row = out.row() + 1;
    ZV_RETURN_IF_ERROR(out.WriteAt(row, 0, std::string(r.T("SOR"))));
    ZV_RETURN_IF_ERROR(out.WriteAt(row, 7, long_name ? MERNEV : MERNEV + " " + MERNEVOS));
    ZV_RETURN_IF_ERROR(out.WriteAt(row, 61, std::string(r.T("EF"))));
    // The algorithm's first 64 characters go at column 64. Under a long name the rest follows on
    // the next row from the 65th character; otherwise characters 65-128 go on the next row and
    // anything from the 129th on the row after that.
    ZV_RETURN_IF_ERROR(out.WriteAt(row, 64, AllTrim(Left(MERALG, 64))));
    if (!balance && !ESOR.empty()) ZV_RETURN_IF_ERROR(out.WriteAt(row, 127, ESOR));
    if (long_name) {
      ZV_RETURN_IF_ERROR(out.WriteAt(row + 1, 7, std::string(r.T("MERNEVOS"))));
      if (MERALG.size() > 64) ZV_RETURN_IF_ERROR(out.WriteAt(row + 1, 64, Substr(MERALG, 65)));
    } else if (MERALG.size() > 64) {
      ZV_RETURN_IF_ERROR(out.WriteAt(row + 1, 64, Substr(MERALG, 65, 64)));
      if (MERALG.size() > 128) ZV_RETURN_IF_ERROR(out.WriteAt(row + 2, 64, Substr(MERALG, 129)));
    }
    // The second-language name goes one row below whatever was written last for the record.
    if (s.KETNYELV) ZV_RETURN_IF_ERROR(out.WriteAt(out.row() + 1, 7, std::string(r.T("MERNEV2"))));
    outcome.rows.push_back({{AllTrim(r.T("SOR")), MERNEV, MERNEVOS, AllTrim(r.T("EF")), MERALG, ESOR}, {}});
  }
  return out.WriteAt(out.row() + 1, 0, p.CONDENSKI);
}

// Line width of each list: the chart 118 with amounts or 95 without, the codes 78, and the
// statement tables 130.
int WidthOf(ListaTable table, bool amounts) {
  switch (table) {
    case ListaTable::kChart: return amounts ? 118 : 95;
    case ListaTable::kCodes: return 78;
    default: return 130;
  }
}

}  // namespace

std::string_view ListaPrintPrefix(ListaTable table) {
  switch (table) {
    case ListaTable::kChart: return "sztuko";
    case ListaTable::kCodes: return "gyujto";
    case ListaTable::kBalanceSheet: return "merlal";
    case ListaTable::kProfitAndLoss: return "erkial";
  }
  // Reached only for a value outside the four listed tables.
  return "sztuko";
}

bool AsksPartnerOrder(std::string_view prefix, const std::vector<std::string>& KNBA) {
  // Missing KNBA entries count as empty. The search is for a substring, so prefix "3" matches
  // inside "311,".
  const std::string partners = (KNBA.size() > 5 ? KNBA[5] : "") + (KNBA.size() > 6 ? KNBA[6] : "");
  return prefix.empty() || partners.find(prefix) != std::string::npos;
}

std::string VSZIND(std::string_view FOKSZAM, std::string_view FOKNEV, const std::vector<std::string>& KNBA) {
  // Only accounts longer than three characters once trimmed can get a partner key; the group is
  // the first three characters as stored.
  if (AllTrim(FOKSZAM).size() > 3) {
    const std::string group = Left(FOKSZAM, 3);
    for (size_t j : {size_t{5}, size_t{6}}) {
      if (j >= KNBA.size()) continue;
      // The groups are comma-terminated three-digit prefixes.
      for (size_t at = 0; at + 3 <= KNBA[j].size(); at += 4) {
        // For example, "31101" with "311," in KNBA[5] gives "311" followed by HUNGORD of the first
        // five characters of the name.
        if (KNBA[j].compare(at, 3, group) == 0) return group + HUNGORD(Left(FOKNEV, 5));
      }
    }
  }
  return std::string(FOKSZAM);
}

Result<ListaOutcome> DoLista(const ListaSettings& settings, const ListaQuery& query, ListaQuestions& questions) {
  ListaOutcome outcome;
  // Picks the table and its fields; the statement tables are named by their type, for example
  // "merl" + "A" gives "merlA".
  Result<std::vector<Record>> records = [&]() -> Result<std::vector<Record>> {
    switch (settings.table) {
      case ListaTable::kChart:
        return Read(settings, "fkszam", {"FOKSZAM", "FOKNEV", "FOKNEV2", "FKTIP", "VADOSZAM", "KISA"},
                    {"NYTART", "NYKOV", "HETART", "HEKOV", "TERVTART", "TERVKOV"});
      case ListaTable::kCodes: return Read(settings, "fkgyuk", {"GYUK", "GYUKNEV"}, {});
      case ListaTable::kBalanceSheet:
      case ListaTable::kProfitAndLoss: {
        const std::string base = settings.table == ListaTable::kBalanceSheet ? "merl" + settings.KMERLT
                                                                             : "erki" + settings.KERKI;
        return Read(settings, base, {"SOR", "RN", "MERNEV", "MERNEVOS", "EF", "MERALG", "ESOR", "MERNEV2"}, {});
      }
    }
    return BadInput("no such table to list");
  }();
  // A table held elsewhere leaves the outcome at its default kRefused, with the message passed on
  // and no print file opened.
  if (!records.ok() && records.status().code() == Code::kSharing) {
    outcome.message = records.status().message();
    questions.Message(outcome.message);
    return outcome;
  }
  if (!records.ok()) return records.status();

  print::ReportRun run(settings.report, settings.stnames);
  // The width is set before the print file opens.
  run.SH = WidthOf(settings.table, query.amounts);
  ZV_RETURN_IF_ERROR(run.OpenPrintFile(settings.print_file));
  switch (settings.table) {
    case ListaTable::kChart:
      ZV_RETURN_IF_ERROR(ListChart(settings, query, std::move(*records), run, outcome));
      break;
    case ListaTable::kCodes: ZV_RETURN_IF_ERROR(ListCodes(settings, std::move(*records), run, outcome)); break;
    default: ZV_RETURN_IF_ERROR(ListStatement(settings, std::move(*records), run, outcome)); break;
  }
  ZV_RETURN_IF_ERROR(run.LAPVEG());
  ZV_RETURN_IF_ERROR(run.Close());
  // The page count is read from the run after it is closed; only this path marks the outcome
  // kListed.
  outcome.pages = run.LAP;
  outcome.outcome = ListaOutcome::Outcome::kListed;
  return outcome;
}

}  // namespace zv::reports
