// The account sheet: the chart and the ledger postings of the range read
// once, then printed account by account.
#include "reports/szamlalap.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <optional>

#include "app/business_months.h"
#include "print/choices.h"
#include "reports/szamlalap_internal.h"
#include "util/cp852.h"
#include "util/picture.h"
#include "util/text.h"
#include "xbase/field_finder.h"
#include "xbase/scan.h"
#include "xbase/table.h"

namespace zv::reports {
namespace {

namespace fs = std::filesystem;
using Currency = SzamlaLapQuery::Currency;

constexpr int kSheetSH = 132;
constexpr int kBalanceCol = 114;
constexpr int kSignCol = 131;
// In compact mode an account starts on the page under way while the print
// row is below this one.
constexpr int kCompactLastRow = 52;

// An account of the chart.
struct SheetAccount {
  std::string FOKSZAM;  // the field's bytes (8)
  std::string FOKNEV;   // the field's bytes (50)
  std::string DVZ;      // the field's bytes (3)
  Decimal NYTART, NYKOV, DNYTART, DNYKOV, HETART, HEKOV, HALMTART, HALMKOV;
};

// Where the texts of a ledger posting are in its record.
struct PostingFields {
  struct Slot {
    uint32_t offset = 0, width = 0;  // the offset counts the deletion flag
    std::string_view In(const char* record) const { return {record + offset, width}; }
  };
  Slot FOKSZAM, HONAP, DATUM, ELLENSZLA, KTGNEM, EGYSEG, SZOVEG, SZAMSZ, NAPLO, DVZ, BIZSZAM;
};

// A ledger posting of the range: its record's bytes as the postings' store
// keeps them (the texts are views of its fields), its figures read once.
struct Posting {
  const char* record = nullptr;
  const PostingFields* fields = nullptr;
  // The order of the postings: account, month, date (each field's bytes as
  // a number that orders as they do), then the place in the table.
  uint64_t account_key = 0, date_key = 0;
  uint32_t month_key = 0, at = 0;
  Date date;
  Decimal TARTOZIK, KOVETEL, DARF, MENNYI, MGME;
  int NAPLAP = 0;
  bool OV = false;

  std::string_view FOKSZAM() const { return fields->FOKSZAM.In(record); }
  std::string_view HONAP() const { return fields->HONAP.In(record); }
  std::string_view DATUM() const { return fields->DATUM.In(record); }  // yyyymmdd: the order
  std::string_view ELLENSZLA() const { return fields->ELLENSZLA.In(record); }
  std::string_view KTGNEM() const { return fields->KTGNEM.In(record); }
  std::string_view EGYSEG() const { return fields->EGYSEG.In(record); }
  std::string_view SZOVEG() const { return fields->SZOVEG.In(record); }
  std::string_view SZAMSZ() const { return fields->SZAMSZ.In(record); }
  std::string_view NAPLO() const { return fields->NAPLO.In(record); }
  std::string_view DVZ() const { return fields->DVZ.In(record); }
  std::string_view BIZSZAM() const { return fields->BIZSZAM.In(record); }
};

// The records of the postings read, copied out of the scan's buffer into
// chunks that never move, so that the postings' views stay valid.
class RecordStore {
 public:
  const char* Keep(std::string_view record) {
    if (chunks_.empty() || used_ + record.size() > size_) {
      size_ = std::max(kChunk, record.size());
      chunks_.push_back(std::make_unique<char[]>(size_));
      used_ = 0;
    }
    char* at = chunks_.back().get() + used_;
    std::memcpy(at, record.data(), record.size());
    used_ += record.size();
    return at;
  }

 private:
  static constexpr size_t kChunk = size_t{1} << 20;
  std::vector<std::unique_ptr<char[]>> chunks_;
  size_t used_ = 0, size_ = 0;
};

// The postings of the range in account, month and date order, with the
// store and the field places their texts come from.
struct Postings {
  RecordStore store;
  std::unique_ptr<PostingFields> fields = std::make_unique<PostingFields>();
  std::vector<Posting> list;
};

// Up to 8 bytes as a number that orders as the bytes do (missing bytes are
// zero, which sorts before any character).
uint64_t OrderKey(std::string_view bytes) {
  if (bytes.size() >= 8) {
    uint64_t word;
    std::memcpy(&word, bytes.data(), 8);
    return std::endian::native == std::endian::little ? __builtin_bswap64(word) : word;
  }
  uint64_t key = 0;
  for (size_t i = 0; i < 8; ++i) key = key << 8 | (i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u);
  return key;
}


// The live accounts of the chart in account order.
Result<std::vector<SheetAccount>> ReadSheetChart(xbase::Table& chart) {
  xbase::FieldFinder f(chart);
  const int fokszam = f("FOKSZAM"), foknev = f("FOKNEV"), dvz = f("DVZ", false);
  const int nums[8] = {f("NYTART"), f("NYKOV"), f("DNYTART", false), f("DNYKOV", false),
                       f("HETART"), f("HEKOV"), f("HALMTART"), f("HALMKOV")};
  ZV_RETURN_IF_ERROR(f.status());
  std::vector<SheetAccount> out;
  xbase::RecordScanner scan(chart);
  while (scan.Next()) {
    if (scan.deleted()) continue;
    SheetAccount a;
    a.FOKSZAM = std::string(scan.Raw(fokszam));
    a.FOKNEV = std::string(scan.Raw(foknev));
    a.DVZ = dvz >= 0 ? std::string(scan.Raw(dvz)) : "   ";
    Decimal* into[8] = {&a.NYTART, &a.NYKOV, &a.DNYTART, &a.DNYKOV, &a.HETART, &a.HEKOV, &a.HALMTART, &a.HALMKOV};
    for (int i = 0; i < 8; ++i) {
      ZV_ASSIGN_OR_RETURN(*into[i], xbase::NumberOrZero(scan, nums[i]));
    }
    out.push_back(std::move(a));
  }
  ZV_RETURN_IF_ERROR(scan.status());
  std::stable_sort(out.begin(), out.end(), [](const SheetAccount& a, const SheetAccount& b) { return a.FOKSZAM < b.FOKSZAM; });
  return out;
}

// The account range: from (trimmed) up to to (filled up with "9").
struct Range {
  std::string from, to;
  bool Holds(std::string_view fokszam) const { return fokszam >= from && fokszam <= to; }
};

// The same test for the account fields of a whole table, without a
// comparison call per record: an 8-byte account field as its order key
// against the range's ends made the same way (the from-account filled up
// with zero bytes, which sort before any character).  Other widths and
// longer ends take Range::Holds.
class RangeTest {
 public:
  RangeTest(const Range& range, uint32_t width)
      : range_(range), fast_(width == 8 && range.from.size() <= 8 && range.to.size() <= 8) {
    if (fast_) {
      lo_ = OrderKey(range.from);
      hi_ = OrderKey(range.to);
    }
  }
  bool Holds(std::string_view fokszam) const {
    if (!fast_) return range_.Holds(fokszam);
    const uint64_t key = OrderKey(fokszam);
    return key >= lo_ && key <= hi_;
  }

 private:
  const Range& range_;
  bool fast_;
  uint64_t lo_ = 0, hi_ = 0;
};

// The postings of the range with a month up to `to_month` and a unit that
// matches, in account, month and date order (postings of one key in file
// order).  Only the records of the range are copied out of the scan.
Result<Postings> ReadPostings(xbase::Table& ledger, const Range& range, std::string_view to_month,
                              std::string_view unit) {
  xbase::FieldFinder f(ledger);
  const int fokszam = f("FOKSZAM"), honap = f("HONAP"), datum = f("DATUM"), ellen = f("ELLENSZLA"),
            ktgnem = f("KTGNEM"), egyseg = f("EGYSEG"), szoveg = f("SZOVEG"), szamsz = f("SZAMSZ"),
            naplo = f("NAPLO"), dvz = f("DVZ"), bizszam = f("BIZSZAM"), tartozik = f("TARTOZIK"),
            kovetel = f("KOVETEL"), darf = f("DARF"), naplap = f("NAPLAP"), ov = f("OV"),
            mennyi = f("MENNYI", false), mgme = f("MGME", false);
  ZV_RETURN_IF_ERROR(f.status());
  Postings out;
  auto slot = [&](int field) {
    const xbase::FieldDef& d = ledger.field(field);
    return PostingFields::Slot{static_cast<uint32_t>(d.offset), static_cast<uint32_t>(d.width)};
  };
  *out.fields = {slot(fokszam), slot(honap), slot(datum),  slot(ellen), slot(ktgnem), slot(egyseg),
                 slot(szoveg),  slot(szamsz), slot(naplo), slot(dvz),   slot(bizszam)};
  const RangeTest in_range(range, out.fields->FOKSZAM.width);
  xbase::RecordScanner scan(ledger);
  while (scan.Next()) {
    if (scan.deleted() || !in_range.Holds(scan.Raw(fokszam))) continue;
    if (scan.Raw(honap) > to_month) continue;
    if (!unit.empty() && print::RESZEK(scan.Raw(egyseg), unit) != unit) continue;
    Posting& p = out.list.emplace_back();
    p.record = out.store.Keep(scan.record());
    p.fields = out.fields.get();
    ZV_ASSIGN_OR_RETURN(xbase::Value d, scan.Get(datum));
    if (d.is_date()) p.date = d.date();
    ZV_ASSIGN_OR_RETURN(p.TARTOZIK, scan.Number(tartozik));
    ZV_ASSIGN_OR_RETURN(p.KOVETEL, scan.Number(kovetel));
    ZV_ASSIGN_OR_RETURN(p.DARF, scan.Number(darf));
    ZV_ASSIGN_OR_RETURN(Decimal page, scan.Number(naplap));
    p.NAPLAP = static_cast<int>(page.ToInt());
    ZV_ASSIGN_OR_RETURN(p.MENNYI, xbase::NumberOrZero(scan, mennyi));
    ZV_ASSIGN_OR_RETURN(p.MGME, xbase::NumberOrZero(scan, mgme));
    ZV_ASSIGN_OR_RETURN(xbase::Value o, scan.Get(ov));
    p.OV = o.is_logical() && o.logical();
  }
  ZV_RETURN_IF_ERROR(scan.status());
  // The order: account, month, date, then file order.  The postings come
  // in month order (the posting run appends month by month), an account's
  // dates within a month mostly not.  The keys are the fields' bytes as
  // numbers when the fields are narrow enough (they are in every layout).
  auto before = [](const Posting& a, const Posting& b) {
    if (a.account_key != b.account_key) return a.account_key < b.account_key;
    if (a.month_key != b.month_key) return a.month_key < b.month_key;
    if (a.date_key != b.date_key) return a.date_key < b.date_key;
    return a.at < b.at;
  };
  const PostingFields& pf = *out.fields;
  if (pf.FOKSZAM.width <= 8 && pf.DATUM.width <= 8 && pf.HONAP.width <= 4) {
    uint32_t at = 0;
    for (Posting& p : out.list) {
      p.account_key = OrderKey(p.FOKSZAM());
      p.date_key = OrderKey(p.DATUM());
      p.month_key = static_cast<uint32_t>(OrderKey(p.HONAP()) >> 32);
      p.at = at++;
    }
    if (!std::is_sorted(out.list.begin(), out.list.end(), before)) std::sort(out.list.begin(), out.list.end(), before);
  } else {
    std::stable_sort(out.list.begin(), out.list.end(), [](const Posting& a, const Posting& b) {
      if (a.FOKSZAM() != b.FOKSZAM()) return a.FOKSZAM() < b.FOKSZAM();
      if (a.HONAP() != b.HONAP()) return a.HONAP() < b.HONAP();
      return a.DATUM() < b.DATUM();
    });
  }
  return out;
}

bool InGroups(std::string_view groups, std::string_view account) {
  const std::string head = Left(account, 3);
  if (AllTrim(head).size() < 3) return false;
  for (size_t at = groups.find(head); at != std::string_view::npos; at = groups.find(head, at + 1)) {
    if (at % 4 == 0) return true;
  }
  return false;
}

// The debit and credit of a line as the sheet shows it.
struct Amounts {
  Decimal debit = Decimal::FromUnits(0, 2), credit = Decimal::FromUnits(0, 2);
  Decimal dev_debit = Decimal::FromUnits(0, 2), dev_credit = Decimal::FromUnits(0, 2);  // "Devizában is"
};

// The sheet under way.
class Sheet {
 public:
  Sheet(const SzamlaLapSettings& s, const SzamlaLapQuery& q, print::ReportRun& run, std::string from_month,
        std::string to_month, std::string unit_name)
      : s_(s),
        q_(q),
        r_(run),
        out_(run.out()),
        from_month_(std::move(from_month)),
        to_month_(std::move(to_month)),
        unit_(AllTrim(q.unit)),
        unit_name_(std::move(unit_name)),
        PE112_(Picture::Parse(s.PE112)),
        page_(Picture::Parse("9999")) {
    one_row_ = s.XEKS == "E";
    compact_ = s.XTKL != "K";
    debit_col_ = one_row_ ? 80 : 46;
    credit_col_ = one_row_ ? 97 : 63;
    first_month_ = from_month_ == s.VKHO;
    only_ = q.currency == Currency::kOnly;
    also_ = q.currency == Currency::kAlso;
    full_period_ = first_month_ && to_month_ == s.VVHO && !only_ && unit_.empty();
    customer_or_supplier_ = (s.KNBA.size() > 5 ? s.KNBA[5] : "") + (s.KNBA.size() > 6 ? s.KNBA[6] : "");
    bank_ = s.KNBA.size() > 1 ? s.KNBA[1] : "";
    title_ = Hu("Főkönyvi számlalap ") + s.MUEV + Hu(".év") + "   " + from_month_ + " - " + to_month_ + Hu(".hónap");
    if (only_) title_ += "  " + (AllTrim(s.XDVZ1).empty() ? AllTrim(s.CDEV) : AllTrim(s.XDVZ1));
  }

  // One account: nothing when it has nothing to show.
  Status Print(const reports::SheetAccount& a, const Posting* begin, const Posting* end, SzamlaLapOutcome& outcome,
                 ExportTable* exported);

 private:
  // LALAPFEJ: the account's heading (and the page heading when needed).
  Status Heading(const reports::SheetAccount& a, std::string_view dvz) {
    if (compact_ && r_.LAP > 0 && out_.row() < kCompactLastRow) {
      ZV_RETURN_IF_ERROR(out_.NewLine());
    } else {
      ZV_RETURN_IF_ERROR(r_.FEJ0(title_));
    }
    std::string line = a.FOKSZAM + "  " + a.FOKNEV + std::string(dvz);
    if (!unit_.empty()) line += "    " + unit_ + " " + unit_name_;
    ZV_RETURN_IF_ERROR(out_.WriteAt(out_.row() + 2, 0, line));
    ZV_RETURN_IF_ERROR(out_.NewLine(r_.VONAL()));
    if (one_row_) {
      ZV_RETURN_IF_ERROR(out_.NewLine(
          Hu("Hó Dátum  Biz.sz.        Napló  Megjegyzés                          Ellenszla            Tartozik"
             "          Követel         Egyenleg")));
    } else {
      ZV_RETURN_IF_ERROR(out_.NewLine(
          Hu("Hó Dátum  Biz.sz.        Napló      Ellenszla          Tartozik          Követel    Halm.tartozik"
             "     Halm.követel         Egyenleg")));
      ZV_RETURN_IF_ERROR(out_.NewLine(Hu(" Megjegyzés                      ") + (s_.EGYSZ ? "" : Hu(" Ktg.kód "))));
    }
    ZV_RETURN_IF_ERROR(out_.NewLine(r_.VONAL()));
    return out_.NewLine();
  }

  std::string Amount(const Decimal& d) const { return PE112_.Format(d); }

  // The balance of the running totals and its sign, on the current row.
  Status Balance() {
    const Decimal balance = debit_ - credit_;
    ZV_RETURN_IF_ERROR(out_.WriteAt(out_.row(), kBalanceCol, Amount(balance.Abs())));
    return out_.WriteAt(out_.row(), kSignCol, balance.Sign() < 0 ? "-" : " ");
  }

  // The "Halm.:" row of the prior cumulative amounts (added to the totals).
  Status PriorRow(const reports::SheetAccount& a) {
    debit_ += a.HETART;
    credit_ += a.HEKOV;
    ZV_RETURN_IF_ERROR(out_.WriteAt(out_.row() + 1, 3, Hu("Halm.:")));
    ZV_RETURN_IF_ERROR(out_.WriteAt(out_.row(), debit_col_, Amount(a.HETART)));
    ZV_RETURN_IF_ERROR(out_.WriteAt(out_.row(), credit_col_, Amount(a.HEKOV)));
    if (!one_row_) {
      ZV_RETURN_IF_ERROR(out_.WriteAt(out_.row(), 80, Amount(debit_)));
      ZV_RETURN_IF_ERROR(out_.WriteAt(out_.row(), 97, Amount(credit_)));
    }
    return Balance();
  }

  Amounts AmountsOf(const Posting& p) const {
    Amounts a;
    if (only_) {
      a.debit = Decimal::Divide(p.TARTOZIK, p.DARF, 2);
      a.credit = Decimal::Divide(p.KOVETEL, p.DARF, 2);
    } else {
      a.debit = p.TARTOZIK;
      a.credit = p.KOVETEL;
      if (also_) {
        a.dev_debit = Decimal::Divide(p.TARTOZIK, p.DARF, 2);
        a.dev_credit = Decimal::Divide(p.KOVETEL, p.DARF, 2);
      }
    }
    return a;
  }

  // The currency shown for a line: its own, or the account's when the
  // line has a rate but no currency code.
  static std::string CurrencyOf(const Posting& p, const reports::SheetAccount& a) {
    if (AllTrim(p.DVZ()).empty() && !p.DARF.IsZero()) return a.DVZ;
    return std::string(p.DVZ());
  }

  char JournalLetter(std::string_view naplo) const {
    if (naplo.size() != 1 || naplo[0] < '0' || naplo[0] > '9') return ' ';
    const size_t at = static_cast<size_t>(naplo[0] - '0');
    return at < s_.journal_letters.size() ? s_.journal_letters[at] : ' ';
  }

  Status PrintLine(const reports::SheetAccount& a, const Posting& p, const Amounts& am, int merged, bool merge_rule,
                   SzamlaLapOutcome& outcome, ExportTable* exported);

  const SzamlaLapSettings& s_;
  const SzamlaLapQuery& q_;
  print::ReportRun& r_;
  print::PrintFile& out_;
  std::string from_month_, to_month_, unit_, unit_name_, title_;
  std::string customer_or_supplier_, bank_;
  Picture PE112_, page_;  // the amounts' picture and the journal page's, parsed once
  bool one_row_ = false, compact_ = true, first_month_ = true, only_ = false, also_ = false, full_period_ = false;
  int debit_col_ = 46, credit_col_ = 63;
  // The account under way.
  Decimal debit_, credit_;
  Decimal qty_ = Decimal::FromUnits(0, 3), qty_units_ = Decimal::FromUnits(0, 0);
  bool heading_done_ = false;
  bool first_line_ = true;
  SheetLine spare_line_;  // the line made when the outcome keeps none
};

Status Sheet::PrintLine(const reports::SheetAccount& a, const Posting& p, const Amounts& am, int merged, bool merge_rule,
                        SzamlaLapOutcome& outcome, ExportTable* exported) {
  if (!heading_done_) {
    ZV_RETURN_IF_ERROR(Heading(a, p.DVZ()));
    heading_done_ = true;
  }
  const int row = out_.row() + 1;
  ZV_RETURN_IF_ERROR(out_.WriteAt(row, 0, p.HONAP()));
  ZV_RETURN_IF_ERROR(out_.WriteAt(row, 3, p.date.empty() ? "     " : p.date.ToDisplay().substr(5)));
  ZV_RETURN_IF_ERROR(out_.WriteAt(row, 10, p.BIZSZAM()));
  ZV_RETURN_IF_ERROR(out_.WriteAt(row, 17, p.SZAMSZ()));
  ZV_RETURN_IF_ERROR(out_.WriteAt(row, 25, std::string(1, JournalLetter(p.NAPLO()))));
  ZV_RETURN_IF_ERROR(out_.WriteAt(row, 26, page_.Format(Decimal::FromInt(p.NAPLAP))));
  const std::string currency = CurrencyOf(p, a);
  if (one_row_) {
    ZV_RETURN_IF_ERROR(out_.WriteAt(row, 32, p.SZOVEG()));
    ZV_RETURN_IF_ERROR(out_.WriteAt(row, 63, currency));
  }
  const bool underscore = merge_rule ? merged > 1 : p.OV;
  const std::string contra = AllTrim(p.ELLENSZLA()) + (underscore ? "_" : "");
  ZV_RETURN_IF_ERROR(out_.WriteAt(row, one_row_ ? 68 : 37, PadRight(contra, 9)));
  ZV_RETURN_IF_ERROR(out_.WriteAt(row, debit_col_, Amount(am.debit)));
  ZV_RETURN_IF_ERROR(out_.WriteAt(row, credit_col_, Amount(am.credit)));
  if (!one_row_) {
    ZV_RETURN_IF_ERROR(out_.WriteAt(row, 80, Amount(debit_)));
    ZV_RETURN_IF_ERROR(out_.WriteAt(row, 97, Amount(credit_)));
  }
  ZV_RETURN_IF_ERROR(Balance());

  // Row 2: the text (two-row layout), the unit or cost code, the currency
  // amounts.
  const std::string code = AllTrim(p.EGYSEG()).empty() ? AllTrim(p.KTGNEM()) : AllTrim(p.EGYSEG());
  const bool currency_amounts = also_ && !(am.dev_debit.IsZero() && am.dev_credit.IsZero());
  if (!one_row_ || !code.empty() || currency_amounts) {
    const int row2 = out_.row() + 1;
    if (!one_row_) {
      ZV_RETURN_IF_ERROR(out_.WriteAt(row2, 1, p.SZOVEG()));
      if (only_) ZV_RETURN_IF_ERROR(out_.WriteAt(row2, 31, currency));
    }
    if (!code.empty()) {
      ZV_RETURN_IF_ERROR(out_.WriteAt(row2, one_row_ ? 70 : 38, PadRight(code + (p.OV ? "_" : ""), 9)));
    }
    if (currency_amounts) {
      ZV_RETURN_IF_ERROR(out_.WriteAt(row2, debit_col_ + 7, Transform(am.dev_debit, s_.PZ72)));
      if (!am.dev_debit.IsZero()) ZV_RETURN_IF_ERROR(out_.WriteAt(row2, debit_col_ + 20, currency));
      ZV_RETURN_IF_ERROR(out_.WriteAt(row2, credit_col_ + 7, Transform(am.dev_credit, s_.PZ72)));
      if (!am.dev_credit.IsZero()) ZV_RETURN_IF_ERROR(out_.WriteAt(row2, credit_col_ + 17, currency));
    }
  }

  // Quantities of the stock, cost and result classes.
  const char cls = a.FOKSZAM.empty() ? ' ' : a.FOKSZAM[0];
  if (q_.quantities && s_.MGI && !p.MENNYI.IsZero() && std::string_view("26789").find(cls) != std::string_view::npos) {
    const bool negate = am.debit.Sign() <= 0;
    const Decimal qty = negate ? -p.MENNYI : p.MENNYI;
    const Decimal units = negate ? -p.MGME : p.MGME;
    ZV_RETURN_IF_ERROR(out_.WriteAt(out_.row() + 1, 10, Transform(qty, s_.PZ83) + Transform(units, s_.PZ8)));
    qty_ += qty;
    qty_units_ += units;
  }
  if (out_.row() > s_.report.printer.LAPSOR) ZV_RETURN_IF_ERROR(Heading(a, p.DVZ()));

  SheetLine& line = s_.keep_lines ? outcome.lines.emplace_back() : spare_line_;
  line.FOKSZAM = AllTrim(a.FOKSZAM);
  // The name on the account's first line only (the line may be the spare
  // one, made again for every line).
  if (first_line_) {
    line.FOKNEV = AllTrim(a.FOKNEV);
  } else {
    line.FOKNEV.clear();
  }
  first_line_ = false;
  line.ELLENSZLA = contra;
  line.HONAP = std::string(p.HONAP());
  line.NAPLO = std::string(1, JournalLetter(p.NAPLO()));
  line.BIZSZAM = AllTrim(p.BIZSZAM());
  line.SZAMSZ = AllTrim(p.SZAMSZ());
  line.SZOVEG = AllTrim(p.SZOVEG());
  line.DATUM = p.date;
  line.TARTOZIK = am.debit;
  line.KOVETEL = am.credit;
  line.EGYENLEG = debit_ - credit_;
  if (exported != nullptr) {
    ZV_RETURN_IF_ERROR(exported->Add(line));
  }
  return Status::Ok();
}

Status Sheet::Print(const reports::SheetAccount& a, const Posting* begin, const Posting* end, SzamlaLapOutcome& outcome,
                      ExportTable* exported) {
  heading_done_ = false;
  first_line_ = true;
  qty_ = Decimal::FromUnits(0, 3);
  qty_units_ = Decimal::FromInt(0);
  const bool no_unit = unit_.empty();
  if (!no_unit) {
    debit_ = credit_ = Decimal::FromUnits(0, 2);
  } else if (only_) {
    debit_ = a.DNYTART;
    credit_ = a.DNYKOV;
  } else {
    debit_ = a.NYTART;
    credit_ = a.NYKOV;
  }
  const bool in_period =
      std::any_of(begin, end, [&](const Posting& p) { return p.HONAP() >= from_month_; });
  bool printed = false;
  if (in_period) {
    printed = true;
    if (first_month_) {
      ZV_RETURN_IF_ERROR(Heading(a, begin->DVZ()));
      heading_done_ = true;
      if (no_unit) {
        ZV_RETURN_IF_ERROR(out_.WriteAt(out_.row() + 1, 3, Hu("Nyitó:")));
        ZV_RETURN_IF_ERROR(out_.WriteAt(out_.row(), debit_col_, Amount(debit_)));
        ZV_RETURN_IF_ERROR(out_.WriteAt(out_.row(), credit_col_, Amount(credit_)));
        ZV_RETURN_IF_ERROR(Balance());
        if (s_.HEVES) ZV_RETURN_IF_ERROR(PriorRow(a));
      }
      ZV_RETURN_IF_ERROR(out_.NewLine());
    }
    const bool merge_rule = s_.KFOSSZ == "I" && InGroups(customer_or_supplier_, a.FOKSZAM);
    for (const Posting* p = begin; p != end;) {
      // The lines printed as one: one invoice on a customer or supplier
      // account (same voucher, same date), unless paid from the bank.
      const Posting* last = p + 1;
      if (merge_rule && !InGroups(bank_, p->ELLENSZLA())) {
        while (last != end && last->BIZSZAM() == p->BIZSZAM() && last->DATUM() == p->DATUM() && last->HONAP() == p->HONAP() &&
               !InGroups(bank_, last->ELLENSZLA())) {
          ++last;
        }
      }
      Amounts shown;
      for (const Posting* m = p; m != last; ++m) {
        const Amounts am = AmountsOf(*m);
        shown.debit += am.debit;
        shown.credit += am.credit;
        shown.dev_debit += am.dev_debit;
        shown.dev_credit += am.dev_credit;
        // The opening is in the opening balance already.
        if (!(no_unit && m->NAPLO() == "0")) {
          debit_ += am.debit;
          credit_ += am.credit;
        }
      }
      if (p->HONAP() >= from_month_) {
        ZV_RETURN_IF_ERROR(
            PrintLine(a, *p, shown, static_cast<int>(last - p), merge_rule, outcome, exported));
      }
      p = last;
    }
  } else if (first_month_ && no_unit &&
             !(debit_.IsZero() && credit_.IsZero() && (!s_.HEVES || (a.HETART.IsZero() && a.HEKOV.IsZero())))) {
    printed = true;
    ZV_RETURN_IF_ERROR(Heading(a, "   "));
    heading_done_ = true;
    ZV_RETURN_IF_ERROR(out_.WriteAt(out_.row() + 1, 3, Hu("Nyitó:")));
    if (!one_row_) {
      ZV_RETURN_IF_ERROR(out_.WriteAt(out_.row(), 80, Transform(debit_, s_.P112)));
      ZV_RETURN_IF_ERROR(out_.WriteAt(out_.row(), 97, Transform(credit_, s_.P112)));
    }
    ZV_RETURN_IF_ERROR(Balance());
    if (s_.HEVES) ZV_RETURN_IF_ERROR(PriorRow(a));
  }
  if (!printed) return Status::Ok();
  outcome.accounts.push_back(AllTrim(a.FOKSZAM));
  if (q_.quantities && !(qty_.IsZero() && qty_units_.IsZero())) {
    ZV_RETURN_IF_ERROR(out_.WriteAt(out_.row() + 1, 10, Transform(qty_, s_.PZ83) + Transform(qty_units_, s_.PZ8)));
  }
  // The totals the chart holds against those of the lines.
  if (full_period_ && (debit_.Round(2) != a.HALMTART || credit_.Round(2) != a.HALMKOV)) {
    outcome.differing.push_back(AllTrim(a.FOKSZAM));
    ZV_RETURN_IF_ERROR(out_.WriteAt(out_.row() + 2, 0, Hu("A főkönyvi számon nem ennyi van!")));
    ZV_RETURN_IF_ERROR(out_.WriteAt(out_.row(), debit_col_, PadLeft(a.HALMTART.ToString(2), 14)));
    ZV_RETURN_IF_ERROR(out_.WriteAt(out_.row(), credit_col_, PadLeft(a.HALMKOV.ToString(2), 14)));
  }
  return out_.NewLine(r_.VONAL());
}

bool TwoDigits(std::string_view m) {
  return m.size() == 2 && m[0] >= '0' && m[0] <= '9' && m[1] >= '0' && m[1] <= '9';
}

}  // namespace

std::string ExportFileName(Date KDATE) { return "fl" + KDATE.Dtos().substr(2) + ".xls"; }

Result<SzamlaLapOutcome> DoSzamlaLap(const SzamlaLapSettings& settings, const SzamlaLapQuery& query,
                                     SzamlaLapQuestions& questions) {
  SzamlaLapOutcome outcome;
  auto refuse = [&](std::string message) -> Result<SzamlaLapOutcome> {
    outcome.message = std::move(message);
    questions.Message(outcome.message);
    return outcome;
  };
  const std::string from_month = query.from_month.empty() ? settings.VKHO : query.from_month;
  const std::string to_month = query.to_month.empty() ? settings.VVHO : query.to_month;
  for (const std::string& m : {from_month, to_month}) {
    if (!TwoDigits(m) || !app::MonthOfBusinessYear(m, settings.VKHO, settings.EUEV) || m > settings.VVHO) {
      return refuse(app::MonthRefusedMessage(settings.VKHO, settings.EUEV));
    }
  }
  if (to_month < from_month) return refuse(Hu("Rossz hónap! ") + from_month + " - " + to_month);
  Range range;
  range.from = AllTrim(query.from_account);
  range.to = PadRight(AllTrim(query.to_account), 8, '9');
  if (range.to < range.from) return refuse(Hu("Nincs! ") + range.from + " - " + range.to);
  std::string unit = AllTrim(query.unit);
  if (!settings.EGYSES) unit.clear();

  // The chart, the unit's name and the postings of the range.
  Result<std::vector<SheetAccount>> chart = [&]() -> Result<std::vector<SheetAccount>> {
    ZV_ASSIGN_OR_RETURN(store::TableLease t, settings.tables->Read("fkszam"));
    return ReadSheetChart(*t);
  }();
  if (!chart.ok() && chart.status().code() == Code::kSharing) return refuse(chart.status().message());
  if (!chart.ok()) return chart.status();
  // The first account of the range: the first not before the from-account.
  auto first = std::lower_bound(chart->begin(), chart->end(), range.from,
                                [](const SheetAccount& a, const std::string& v) { return a.FOKSZAM < v; });
  if (!range.from.empty() &&
      (first == chart->end() || !StartsWith(first->FOKSZAM, range.from) || first->FOKSZAM > range.to)) {
    return refuse(Hu("Nincs! ") + range.from + " - " + range.to);
  }
  auto last = first;
  while (last != chart->end() && last->FOKSZAM <= range.to) ++last;

  std::string unit_name = settings.EGYSNEV;
  if (!unit.empty()) {
    unit_name = print::EGYSNEVE(settings.EGYSES, unit, unit_name, [&](std::string_view code) -> std::optional<std::string> {
      Result<store::TableLease> t = settings.tables->Read("fkgyuk");
      if (!t.ok()) return std::nullopt;
      const int gyuk = (**t).FieldIndex("GYUK"), nev = (**t).FieldIndex("GYUKNEV");
      if (gyuk < 0 || nev < 0) return std::nullopt;
      xbase::RecordScanner scan(**t);
      while (scan.Next()) {
        if (!scan.deleted() && AllTrim(scan.Raw(gyuk)) == code) return std::string(scan.Raw(nev));
      }
      return std::nullopt;
    });
  }
  Result<Postings> postings = [&]() -> Result<Postings> {
    ZV_ASSIGN_OR_RETURN(store::TableLease t, settings.tables->Read("fkszfo"));
    return ReadPostings(*t, range, to_month, unit);
  }();
  if (!postings.ok() && postings.status().code() == Code::kSharing) return refuse(postings.status().message());
  if (!postings.ok()) return postings.status();

  // The export of a full-year run.
  std::optional<ExportTable> exported;
  if (from_month == settings.VKHO && to_month == settings.VVHO) {
    exported.emplace(settings.company_dir / ExportFileName(settings.report.KDATE));
    ZV_RETURN_IF_ERROR(exported->Create());
  }

  print::ReportRun run(settings.report, settings.stnames);
  run.SH = kSheetSH;
  ZV_RETURN_IF_ERROR(run.OpenPrintFile(settings.print_file));
  const print::PrinterSettings& printer = settings.report.printer;
  ZV_RETURN_IF_ERROR(run.out().WriteAt(0, 0, printer.ELITKI + printer.CONDENSBE + printer.DUPLEXBE));
  Sheet sheet(settings, query, run, from_month, to_month, unit_name);
  // At most a line a posting of the printed months.
  if (settings.keep_lines) outcome.lines.reserve(static_cast<size_t>(std::count_if(postings->list.begin(), postings->list.end(),
                                                          [&](const Posting& p) { return p.HONAP() >= from_month; })));
  const Posting* lines = postings->list.data();
  const Posting* lines_end = lines + postings->list.size();
  const uint64_t total = static_cast<uint64_t>(last - first);
  uint64_t done = 0;
  for (auto a = first; a != last; ++a) {
    questions.Progress(++done, total);
    while (lines != lines_end && lines->FOKSZAM() < a->FOKSZAM) ++lines;
    const Posting* own_end = lines;
    while (own_end != lines_end && own_end->FOKSZAM() == a->FOKSZAM) ++own_end;
    ZV_RETURN_IF_ERROR(sheet.Print(*a, lines, own_end, outcome, exported ? &*exported : nullptr));
    lines = own_end;
  }
  // The sheet ends without a form feed.
  ZV_RETURN_IF_ERROR(run.out().WriteAt(run.out().row() + 1, 0, printer.ELITKI + printer.CONDENSKI));
  ZV_RETURN_IF_ERROR(run.Close());
  if (exported) {
    ZV_RETURN_IF_ERROR(exported->Finish());
    outcome.exported = exported->path();
  }
  outcome.pages = run.LAP;
  outcome.outcome = SzamlaLapOutcome::Outcome::kListed;
  return outcome;
}

}  // namespace zv::reports
