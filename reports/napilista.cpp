// The voucher-line list: the lines read and ordered, then each journal
// printed over the whole walk.
#include "reports/napilista.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "util/cp852.h"
#include "util/picture.h"
#include "util/text.h"
#include "xbase/scan.h"
#include "xbase/table.h"

namespace zv::reports {
namespace {

// A voucher line as stored (character fields as their bytes).
struct Line {
  // Character fields keep their stored padding; the filters and lookups below compare these padded
  // forms, for example DVZ against a currency padded to three characters.
  std::string SORSZ, HONAP, BIZSZAM, JELL, FOKSZAM, ELLENSZLA, KTGNEM, EGYSEG, SZOVEG, HOSSZUSZ, SZAMSZ, DATUM, GYUK,
      SZT, AFAKULCS, ALAD, BSE, BSM, PFE, AFAHO, VELO, VSZFOKSZ, REND, NAPLO, DVZ;
  Decimal ERTEK, MENNYI, MGME, DARF, DEVERT;
};

// The order must match the texts array in ReadLines, since both are walked by the same index.
constexpr const char* kTextFields[] = {"SORSZ", "HONAP", "BIZSZAM", "JELL",   "FOKSZAM",  "ELLENSZLA", "KTGNEM",
                                       "EGYSEG", "SZOVEG", "HOSSZUSZ", "SZAMSZ", "DATUM",  "GYUK",  "SZT",
                                       "AFAKULCS", "ALAD", "BSE",     "BSM",    "PFE",      "AFAHO",     "VELO",
                                       "VSZFOKSZ", "REND", "NAPLO",   "DVZ"};
constexpr const char* kNumberFields[] = {"ERTEK", "MENNYI", "MGME", "DARF", "DEVERT"};

Result<std::vector<Line>> ReadLines(xbase::Table& t) {
  int tf[std::size(kTextFields)], nf[std::size(kNumberFields)];
  for (size_t i = 0; i < std::size(kTextFields); ++i) tf[i] = t.FieldIndex(kTextFields[i]);
  for (size_t i = 0; i < std::size(kNumberFields); ++i) nf[i] = t.FieldIndex(kNumberFields[i]);
  // Indices 0-5, 11 and 23 are SORSZ, HONAP, BIZSZAM, JELL, FOKSZAM, ELLENSZLA, DATUM and NAPLO,
  // the fields the list cannot do without. Any other missing text field reads as an empty string.
  for (int i : {0, 1, 2, 3, 4, 5, 11, 23}) {
    if (tf[i] < 0) return BadInput(t.name() + ": no field " + kTextFields[i]);
  }
  // ERTEK is the only number field required; any other missing one reads as zero with two
  // decimals.
  if (nf[0] < 0) return BadInput(t.name() + ": no field ERTEK");
  std::vector<Line> out;
  xbase::RecordScanner scan(t);
  while (scan.Next()) {
    if (scan.deleted()) continue;
    Line l;
    std::string* texts[] = {&l.SORSZ,    &l.HONAP, &l.BIZSZAM, &l.JELL, &l.FOKSZAM, &l.ELLENSZLA, &l.KTGNEM,
                            &l.EGYSEG,   &l.SZOVEG, &l.HOSSZUSZ, &l.SZAMSZ, &l.DATUM, &l.GYUK, &l.SZT,
                            &l.AFAKULCS, &l.ALAD, &l.BSE,     &l.BSM,  &l.PFE,     &l.AFAHO,     &l.VELO,
                            &l.VSZFOKSZ, &l.REND, &l.NAPLO,   &l.DVZ};
    for (size_t i = 0; i < std::size(kTextFields); ++i) {
      *texts[i] = tf[i] < 0 ? std::string() : std::string(scan.Raw(tf[i]));
    }
    Decimal* numbers[] = {&l.ERTEK, &l.MENNYI, &l.MGME, &l.DARF, &l.DEVERT};
    for (size_t i = 0; i < std::size(kNumberFields); ++i) {
      if (nf[i] < 0) {
        *numbers[i] = Decimal::FromUnits(0, 2);
        continue;
      }
      ZV_ASSIGN_OR_RETURN(*numbers[i], scan.Number(nf[i]));
    }
    out.push_back(std::move(l));
  }
  ZV_RETURN_IF_ERROR(scan.status());
  return out;
}

struct Account {
  std::string FOKSZAM, FOKNEV;  // as stored
  Decimal HALMTART, HALMKOV;
};

// Needs the number, the name and both cumulative amounts. Accounts come out in FOKSZAM order, with
// equal numbers kept in file order.
Result<std::vector<Account>> ReadChart(xbase::Table& t) {
  const int f = t.FieldIndex("FOKSZAM"), n = t.FieldIndex("FOKNEV"), ht = t.FieldIndex("HALMTART"),
            hk = t.FieldIndex("HALMKOV");
  if (f < 0 || n < 0 || ht < 0 || hk < 0) return BadInput(t.name() + ": not a chart of accounts");
  std::vector<Account> out;
  xbase::RecordScanner scan(t);
  while (scan.Next()) {
    if (scan.deleted()) continue;
    Account a{std::string(scan.Raw(f)), std::string(scan.Raw(n)), {}, {}};
    ZV_ASSIGN_OR_RETURN(a.HALMTART, scan.Number(ht));
    ZV_ASSIGN_OR_RETURN(a.HALMKOV, scan.Number(hk));
    out.push_back(std::move(a));
  }
  ZV_RETURN_IF_ERROR(scan.status());
  std::stable_sort(out.begin(), out.end(), [](const Account& a, const Account& b) { return a.FOKSZAM < b.FOKSZAM; });
  return out;
}

// True for an empty string or one of blanks only.
bool Blank(std::string_view s) { return AllTrim(s).empty(); }

class Lister {
 public:
  Lister(const NapiListaSettings& s, const NapiListaQuery& q, print::ReportRun& run, NapiListaOutcome& outcome)
      : s_(s), q_(q), run_(run), out_(run.out()), outcome_(outcome) {
    // A string comparison, which orders four-digit years correctly.
    from2013_ = s.MUEV >= std::string("2013");
    // The report width: 129 with quantities (MGI); 95, the narrow layout, for EGYSZ when the
    // company has neither units nor foreign currency; otherwise 130 with currency and 120 without.
    if (s.MGI) {
      run.SH = 129;
    } else if (s.EGYSZ && !s.EGYSES && !s.DEVES) {
      run.SH = 95;
    } else {
      run.SH = s.DEVES ? 130 : 120;
    }
    narrow_ = run.SH == 95;
    // OSKEZD_ is the column of the totals: 57 for the narrow or currency layouts and 66 for the
    // others, each three fewer before 2013.
    OSKEZD_ = (narrow_ || s.DEVES) ? (from2013_ ? 57 : 54) : (from2013_ ? 66 : 63);
    amount_ = from2013_ ? s.PE11 : s.PE112;
  }

  Status Open() {
    const print::PrinterSettings& p = s_.report.printer;
    // The narrow layout prints in elite; the wide ones switch elite off and condensed on.
    return out_.WriteAt(0, 0, narrow_ ? p.ELITBE + p.DUPLEXBE : p.ELITKI + p.CONDENSBE + p.DUPLEXBE);
  }
  Status Close() {
    const print::PrinterSettings& p = s_.report.printer;
    return out_.WriteAt(out_.row() + 1, 0, p.CONDENSKI + p.ELITKI);
  }

  // One journal over the whole walk.
  Status Journal(char journal, const std::vector<Line>& lines, const std::vector<Account>& chart,
                 const std::map<std::string, const Account*, std::less<>>& by_number) {
    // Kept so that NAPIFEJ can title the pages with this journal's name.
    journal_ = journal;
    // The bank and cash accounts of the journal, in account order.
    std::vector<const Account*> own;
    std::map<std::string, std::pair<Decimal, Decimal>, std::less<>> sums;
    // Only journals 1 and 2 keep cumulative balances. Their accounts are those whose first three
    // characters are non-blank and appear in KNBA for that journal; with "384," the accounts 384
    // and 3841 both belong.
    const bool cumulative = journal == '1' || journal == '2';
    const size_t j = static_cast<size_t>(journal - '0');
    if (cumulative && j < s_.KNBA.size()) {
      for (const Account& a : chart) {
        const std::string group = Left(a.FOKSZAM, 3);
        if (AllTrim(group).size() == 3 && s_.KNBA[j].find(group) != std::string::npos) {
          own.push_back(&a);
          sums.emplace(a.FOKSZAM, std::pair{Decimal::FromUnits(0, 2), Decimal::FromUnits(0, 2)});
        }
      }
    }
    bool paged = false;
    std::string last_month, last_voucher;
    int count = 0;
    Decimal debit = Decimal::FromUnits(0, 2), credit = debit;
    for (const Line& l : lines) {
      // The sums take every line of the walk, whatever its journal, up to and including the listed
      // month (every month when none is asked). A line for T 3841 with counter account 311 and
      // value 100 adds 100 to the debit of 3841 and 100 to the credit of 311.
      if (cumulative && (q_.month.empty() || l.HONAP <= q_.month)) {
        if (auto it = sums.find(l.FOKSZAM); it != sums.end()) {
          (l.JELL == "T" ? it->second.first : it->second.second) += l.ERTEK;
        }
        if (auto it = sums.find(l.ELLENSZLA); it != sums.end()) {
          (l.JELL == "K" ? it->second.first : it->second.second) += l.ERTEK;
        }
      }
      // Only this journal's lines of the asked month are printed; the sums above have already seen
      // all the others.
      if (l.NAPLO.empty() || l.NAPLO[0] != journal || (!q_.month.empty() && l.HONAP != q_.month)) continue;
      // A heading goes before the first printed line and again whenever the page is full.
      if (!paged || run_.NeedsPage()) {
        ZV_RETURN_IF_ERROR(NAPIFEJ());
        paged = true;
      }
      // A month marker opens each new month, and a blank line separates vouchers.
      if (l.HONAP != last_month) {
        ZV_RETURN_IF_ERROR(out_.WriteAt(out_.row() + 1, 0, Hu("─ ") + l.HONAP + Hu(" ─")));
        last_month = l.HONAP;
      }
      if (l.BIZSZAM != last_voucher) {
        ZV_RETURN_IF_ERROR(out_.NewLine());
        last_voucher = l.BIZSZAM;
      }
      ZV_RETURN_IF_ERROR(Print(l, by_number));
      ++count;
      (l.JELL == "T" ? debit : credit) += l.ERTEK;
    }
    // A journal with no printed line leaves no trace: no count, no totals and no cumulative
    // balances.
    if (count == 0) return Status::Ok();
    ZV_RETURN_IF_ERROR(out_.NewLine(run_.VONAL()));
    const int row = out_.row() + 1;
    ZV_RETURN_IF_ERROR(out_.WriteAt(row, 1, Transform(Decimal::FromInt(count), "99999") + Hu(" tétel.")));
    // The other journals end with the count and their debit and credit totals; journals 1 and 2
    // end with the balance of each of their accounts instead.
    if (!cumulative) {
      ZV_RETURN_IF_ERROR(out_.WriteAt(row, OSKEZD_, "        Tartozik: " + Transform(debit, amount_)));
      return out_.WriteAt(row + 1, OSKEZD_, Hu("        Követel : ") + Transform(credit, amount_));
    }
    for (const Account* a : own) {
      const auto& [d, c] = sums.at(a->FOKSZAM);
      // An account with no movement in the walk is skipped, even when its stored cumulative
      // amounts are not zero.
      if (d.IsZero() && c.IsZero()) continue;
      if (run_.NeedsPage()) ZV_RETURN_IF_ERROR(NAPIFEJ());
      const std::string label = "Halm. " + a->FOKSZAM;
      // The stored HALMTART and HALMKOV are added to the walk's sums; the balance is the debit
      // minus the credit.
      const Decimal total_debit = d + a->HALMTART, total_credit = c + a->HALMKOV;
      const int r = out_.row() + 1;
      ZV_RETURN_IF_ERROR(out_.WriteAt(r, OSKEZD_ - 7, label + " tartozik: " + Transform(total_debit, amount_)));
      ZV_RETURN_IF_ERROR(out_.WriteAt(r + 1, OSKEZD_ - 7,
                                      std::string(label.size(), ' ') + Hu(" követel : ") + Transform(total_credit, amount_)));
      ZV_RETURN_IF_ERROR(out_.WriteAt(r + 2, OSKEZD_ - 7, std::string(label.size(), ' ') + " egyenleg: " +
                                                             Transform(total_debit - total_credit, amount_)));
      // Each printed balance is also recorded in the outcome under the journal and the trimmed
      // account number.
      outcome_.balances.push_back({std::string(1, journal), AllTrim(a->FOKSZAM), total_debit, total_credit});
    }
    return Status::Ok();
  }

 private:
  std::string JournalName() const {
    // Journal names are indexed by the digit; a digit past the list gives an empty name.
    const size_t j = static_cast<size_t>(journal_ - '0');
    return j < s_.journal_names.size() ? s_.journal_names[j] : std::string();
  }

  Status NAPIFEJ() {
    // The title adds " k." for posted lines, the month (empty when the whole year is listed) and
    // any account filter.
    const std::string title = JournalName() + (q_.posted ? " k." : "") + Hu(" forgalom listája ") + s_.MUEV + "." +
                              q_.month + Hu(". hó  ") + q_.account;
    ZV_RETURN_IF_ERROR(run_.FEJ0(title));
    ZV_RETURN_IF_ERROR(out_.WriteAt(out_.row() + 2, 0, run_.VONAL()));
    // The three blanks move the columns after the text before 2013 and before the account number
    // from 2013, matching the 29- and 26-character texts in Print.
    const std::string before = from2013_ ? "" : "   ";
    std::string heading = Hu("Biz.sz        R Dátum       Szöveg                     ") + (from2013_ ? "   " : "") +
                          Hu("Fk.szám  Ellensz ");
    if (s_.MGI) {
      heading += " " + s_.NEVKTG + before + Hu("           Érték Gykód Sor");
    } else if (s_.EGYSES) {
      heading += " " + s_.EGYSNEV + before + Hu("           Érték   Sor");
    } else if (s_.EGYSZ) {
      heading += before + Hu("         Érték   Sor") + (s_.DEVES ? Hu("  Devizában     Árfolyam") : "");
    } else {
      heading += " " + s_.NEVKTG + before + Hu("           Érték   Sor");
    }
    ZV_RETURN_IF_ERROR(out_.NewLine(heading));
    return out_.NewLine(run_.VONAL());
  }

  Status Print(const Line& l, const std::map<std::string, const Account*, std::less<>>& by_number) {
    // DATUM is read as YYYYMMDD, so "20260315" prints as "26.03.15"; a blank date prints only its
    // dots.
    const std::string date = Blank(l.DATUM) ? "  .  .  " : l.DATUM.substr(2, 2) + "." + l.DATUM.substr(4, 2) + "." +
                                                               l.DATUM.substr(6, 2);
    std::string text = l.BIZSZAM;
    // With NSZAML, ten blanks take the place of the voucher serial and REND.
    text += s_.NSZAML ? std::string(10, ' ') + date : " " + l.SZAMSZ + " " + l.REND + " " + date;
    ZV_RETURN_IF_ERROR(out_.WriteAt(out_.row() + 1, 0, text));
    // From 2013 the line carries its month only when the whole year is listed, and the text is cut
    // to 26 characters; before 2013 the text is cut to 29.
    text = from2013_ ? (q_.month.empty() ? l.HONAP : "  ") + " " + PadRight(Left(l.SZOVEG, 26), 26) + " "
                     : PadRight(Left(l.SZOVEG, 29), 29) + " ";
    text += " " + l.JELL + " " + l.FOKSZAM + " " + l.ELLENSZLA;
    if (s_.EGYSES) {
      text += l.EGYSEG;
    } else if (!s_.EGYSZ) {
      text += l.KTGNEM;
    }
    text += Transform(l.ERTEK, from2013_ ? s_.PE11 : s_.PE112);
    const bool quantities = s_.MGI && !(l.MENNYI.IsZero() && l.MGME.IsZero());
    text += s_.MGI ? " " + l.GYUK + " " + l.SORSZ : " " + l.SORSZ;
    if (s_.DEVES) text += " " + Transform(l.DEVERT, s_.PZ72) + " " + l.DVZ + " " + Transform(l.DARF, s_.PZ34);
    // The rest of the line goes at column 25 of the row that holds the voucher number.
    ZV_RETURN_IF_ERROR(out_.WriteAt(out_.row(), 25, text));
    // The quantity row is printed only with MGI and only when the quantity or the unit field is
    // not zero.
    if (quantities) {
      ZV_RETURN_IF_ERROR(out_.WriteAt(out_.row() + 1, 25,
                                      Transform(l.MENNYI, "@ZE 99999999.999") + " " + Transform(l.MGME, "9999999")));
    }
    // The long number is printed only when HOSSZUSZ is not blank and its trimmed length differs
    // from SZAMSZ's.
    const bool long_number = !Blank(l.HOSSZUSZ) && AllTrim(l.HOSSZUSZ).size() != AllTrim(l.SZAMSZ).size();
    // From 2013, a line with any of these five VAT fields filled gets a row of its VAT data, with
    // the long number on the same row at column 2.
    if (from2013_ && !(Blank(l.AFAKULCS) && Blank(l.ALAD) && Blank(l.BSE) && Blank(l.BSM) && Blank(l.PFE))) {
      const int row = out_.row() + 1;
      if (long_number) ZV_RETURN_IF_ERROR(out_.WriteAt(row, 2, l.HOSSZUSZ));
      ZV_RETURN_IF_ERROR(out_.WriteAt(row, 28, Right(l.SZT, 1) + "  " + l.AFAKULCS + " " + l.ALAD + " " + l.BSE +
                                                   " " + l.BSM + " " + l.VELO + " " + l.PFE + " " + l.AFAHO));
    } else if (long_number) {
      ZV_RETURN_IF_ERROR(out_.WriteAt(out_.row() + 1, 2, l.HOSSZUSZ));
    }
    // An account named in VSZFOKSZ gets its own row. The chart is looked up by the padded number
    // as stored, so an unknown number prints without a name.
    if (!Blank(l.VSZFOKSZ)) {
      auto it = by_number.find(l.VSZFOKSZ);
      const std::string name = it == by_number.end() ? "" : AllTrim(it->second->FOKNEV);
      ZV_RETURN_IF_ERROR(out_.WriteAt(out_.row() + 1, 4, l.VSZFOKSZ + " " + name + RTrim(" " + l.PFE)));
    }
    // The outcome keeps trimmed fields; a date that does not parse becomes a default Date.
    outcome_.lines.push_back({AllTrim(l.NAPLO), AllTrim(l.HONAP), AllTrim(l.BIZSZAM), AllTrim(l.SZAMSZ),
                              AllTrim(l.SZOVEG), AllTrim(l.JELL), AllTrim(l.FOKSZAM), AllTrim(l.ELLENSZLA),
                              AllTrim(l.SORSZ), Date::ParseDtos(l.DATUM).value_or(Date()), l.ERTEK});
    return Status::Ok();
  }

  const NapiListaSettings& s_;
  const NapiListaQuery& q_;
  print::ReportRun& run_;
  print::PrintFile& out_;
  NapiListaOutcome& outcome_;
  bool from2013_ = true, narrow_ = false;
  int OSKEZD_ = 66;
  std::string amount_;
  char journal_ = '0';
};

}  // namespace

// Gives the first rule the query breaks, in code page 852, or an empty string when it keeps them
// all. Every field may be left empty.
std::string NapiListaQueryError(const NapiListaSettings& settings, const NapiListaQuery& q) {
  if (!q.journal.empty()) {
    const char j = q.journal[0];
    // One digit from 0 to 7 other than 4, the same journals that DoNapiLista walks.
    if (q.journal.size() != 1 || j < '0' || j > '7' || j == '4') return Hu("Napló: 0-3, 5-7 vagy üres");
  }
  if (!q.month.empty() && (q.month.size() != 2 || q.month < "01" || q.month > "12" ||
                           q.month.find_first_not_of("0123456789") != std::string::npos)) {
    return Hu("hó: 01-12 vagy üres");
  }
  // An account filter needs journal 1 or 2, so an empty journal with an account is refused too.
  if (!q.account.empty() && q.journal != "1" && q.journal != "2") return Hu("fk.szám csak a 1 és 2 naplóhoz");
  if (!q.currency.empty() &&
      std::find(settings.currencies.begin(), settings.currencies.end(), q.currency) == settings.currencies.end()) {
    return Hu("dev: a cég devizái közül vagy üres");
  }
  return "";
}

Result<NapiListaOutcome> DoNapiLista(const NapiListaSettings& settings, const NapiListaQuery& query,
                                     NapiListaQuestions& questions) {
  NapiListaOutcome outcome;
  // Only a sharing error turns into an ok outcome with its message shown; any other error is
  // returned as it is.
  auto refuse = [&](const Status& st) -> Result<NapiListaOutcome> {
    if (st.code() != Code::kSharing) return st;
    outcome.message = st.message();
    questions.Message(outcome.message);
    return outcome;
  };
  Result<std::vector<Account>> chart = [&]() -> Result<std::vector<Account>> {
    ZV_ASSIGN_OR_RETURN(store::TableLease t, settings.tables->Read("fkszam"));
    return ReadChart(*t);
  }();
  if (!chart.ok()) return refuse(chart.status());
  // A placeholder only: one of the two reads below always replaces it.
  Result<std::vector<Line>> lines = NotFound("");
  if (query.posted) {
    lines = [&]() -> Result<std::vector<Line>> {
      ZV_ASSIGN_OR_RETURN(store::TableLease t, settings.tables->Read("fkforg"));
      return ReadLines(*t);
    }();
    // A busy or missing posted table is reported, naming the file from the year's last two digits
    // ("2026" gives "fkforg26.dbf"), and the work file is listed instead.
    if (!lines.ok() && (lines.status().code() == Code::kSharing || lines.status().code() == Code::kNotFound)) {
      // The posted table busy or missing: said, and the work file listed.
      questions.Message(Hu("Más matatja!  ") + "fkforg" + settings.MUEV.substr(2) + ".dbf");
      outcome.from_work_file = true;
    } else if (!lines.ok()) {
      return lines.status();
    }
  }
  // Reads the work file when unposted lines are asked for or the posted table was not available; a
  // busy work file is a refusal.
  if (!query.posted || outcome.from_work_file) {
    lines = [&]() -> Result<std::vector<Line>> {
      ZV_ASSIGN_OR_RETURN(store::TableLease t, settings.tables->Read("fkforw"));
      return ReadLines(*t);
    }();
    if (!lines.ok()) return refuse(lines.status());
  }
  // The filters, then the order.
  std::vector<Line> walk;
  // The stored DVZ is three characters, so "EU" is compared as "EU ".
  const std::string currency = PadRight(query.currency, 3);
  for (Line& l : *lines) {
    // The account filter keeps a line whose account or counter account starts with it.
    if (!query.account.empty() && !StartsWith(l.FOKSZAM, query.account) && !StartsWith(l.ELLENSZLA, query.account)) {
      continue;
    }
    if (!query.currency.empty() && l.DVZ != currency) continue;
    walk.push_back(std::move(l));
  }
  // Lines are ordered by date, or by month and serial number; both sorts are stable, so ties keep
  // their file order.
  if (query.date_order) {
    std::stable_sort(walk.begin(), walk.end(), [](const Line& a, const Line& b) { return a.DATUM < b.DATUM; });
  } else {
    std::stable_sort(walk.begin(), walk.end(), [](const Line& a, const Line& b) {
      return std::tie(a.HONAP, a.SORSZ) < std::tie(b.HONAP, b.SORSZ);
    });
  }
  // Keyed by the stored, padded number, with pointers into the chart, which outlives every
  // journal's walk. For duplicate numbers, emplace keeps the first account.
  std::map<std::string, const Account*, std::less<>> by_number;
  for (const Account& a : *chart) by_number.emplace(a.FOKSZAM, &a);

  print::ReportRun run(settings.report, settings.stnames);
  Lister lister(settings, query, run, outcome);
  ZV_RETURN_IF_ERROR(run.OpenPrintFile(settings.print_file));
  ZV_RETURN_IF_ERROR(lister.Open());
  // With no journal asked, every journal but 4 is listed, in digit order.
  const std::string journals = query.journal.empty() ? "0123567" : query.journal;
  // Each journal goes over the whole filtered walk, so the cumulative sums of journals 1 and 2 see
  // the lines of every journal.
  for (char j : journals) ZV_RETURN_IF_ERROR(lister.Journal(j, walk, *chart, by_number));
  ZV_RETURN_IF_ERROR(lister.Close());
  ZV_RETURN_IF_ERROR(run.LAPVEG());
  ZV_RETURN_IF_ERROR(run.Close());
  // The page count is taken from the run after the last page has been closed.
  outcome.pages = run.LAP;
  outcome.outcome = NapiListaOutcome::Outcome::kListed;
  return outcome;
}

}  // namespace zv::reports
