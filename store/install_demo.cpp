// The demo company's voucher lines: half a year of a small trading and
// service company, generated from a fixed seed so that every demo
// installation holds the same lines.
#include <algorithm>
#include <map>
#include <set>

#include "store/install.h"
#include "store/install_internal.h"
#include "util/cp852.h"
#include "util/date.h"
#include "util/decimal.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::store {

namespace fs = std::filesystem;
using namespace install_internal;
using xbase::Table;
using xbase::Value;

namespace {

// splitmix64: small, fast and the same on every platform (the standard
// distributions are not).
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A number in [lo, hi].
  int64_t Range(int64_t lo, int64_t hi) { return lo + static_cast<int64_t>(Next() % static_cast<uint64_t>(hi - lo + 1)); }
  // A round amount in [lo, hi], a multiple of `step`.
  int64_t Amount(int64_t lo, int64_t hi, int64_t step) { return Range(lo / step, hi / step) * step; }

 private:
  uint64_t state_;
};

// A tax number with a valid check digit: base digits weighted 9, 7, 3, 1,
// 9, 7, 3, the check digit completing the sum to a multiple of ten; then
// the VAT code and the county code.  Stored without hyphens.
std::string TaxNumber(std::string_view base7, char vat_code, std::string_view county) {
  static constexpr int kWeights[] = {9, 7, 3, 1, 9, 7, 3};
  int sum = 0;
  for (int i = 0; i < 7; ++i) sum += (base7[static_cast<size_t>(i)] - '0') * kWeights[i];
  std::string number(base7);
  number += static_cast<char>('0' + (10 - sum % 10) % 10);
  number += vat_code;
  number += county;
  return number;
}

struct Partner {
  std::string_view FOKSZAM;
  std::string_view FOKNEV;
  std::string_view base7;
  std::string_view county;
  std::string_view DKFOKSZ;  // revenue account of a customer, cost account of a supplier
  std::string_view prefix;   // a supplier's own invoice-number prefix
};

constexpr Partner kCustomers[] = {
    {"31101", "Alfa Kereskedelmi Kft.", "1111111", "41", "911", ""},
    {"31102", "Béta Építőipari Zrt.", "1222222", "13", "912", ""},
    {"31103", "Delta Szerviz Bt.", "1333333", "20", "912", ""},
    {"31104", "Gamma Informatikai Kft.", "1444444", "42", "911", ""},
    {"31105", "Omega Vendéglátó Kft.", "1555555", "07", "911", ""},
    {"31106", "Szigma Logisztika Kft.", "1666666", "43", "912", ""},
};

// Suppliers by what they invoice.
enum SupplierRole { kRent, kPower, kPhone, kBooks, kFuel, kGoods1, kGoods2, kPaper, kCarrier, kRepair };
constexpr Partner kSuppliers[] = {
    {"45401", "Irodaház Ingatlankezelő Kft.", "2111111", "41", "522", "IH"},
    {"45402", "Villamos Energia Kereskedő Zrt.", "2222222", "44", "512", "VE"},
    {"45403", "Távközlési Szolgáltató Nyrt.", "2333333", "44", "527", "TSZ"},
    {"45404", "Számvitel Könyvelőiroda Bt.", "2444444", "42", "528", "SZK"},
    {"45405", "Üzemanyag Kereskedelmi Kft.", "2555555", "13", "514", "UK"},
    {"45406", "Nagykereskedelmi Áruház Kft.", "2666666", "13", "261", "NA"},
    {"45407", "Kelet Import Kft.", "2777777", "15", "261", "KE"},
    {"45408", "Papír-Írószer Kft.", "2888888", "02", "515", "PI"},
    {"45409", "Fuvar Expressz Kft.", "2999999", "09", "521", "FE"},
    {"45410", "Karbantartó Szerviz Bt.", "2123456", "03", "523", "KSZ"},
};

constexpr std::string_view kBank = "38401";
constexpr std::string_view kBankName = "OTP Bank elszámolási betétszámla";

// What a voucher line of the demo says; texts are UTF-8 until written.
struct Line {
  int month = 0;
  int kind = 0;  // entry order within the month: invoices out, in, bank, cash, general
  std::string BIZSZAM;
  Date DATUM;
  std::string JELL = "T";
  std::string FOKSZAM;
  std::string ELLENSZLA;
  int64_t ERTEK = 0;
  std::string SZOVEG;
  // invoice lines
  std::string SZT;
  std::string HOSSZUSZ;
  std::string SZAMSZ;  // bank lines: the voucher number of the invoice paid
  std::string AFAKULCS;
  std::string ALAD;
  std::string BSE;
  Date TELJDAT, KIBDAT, ESEDAT;
  std::string VSZFOKSZ;
  std::string BANKKISZ;
};

enum Kind { kOutgoing = 1, kIncoming, kBankStatement, kCash, kGeneral };

int64_t Vat27(int64_t net) { return (Decimal::FromInt(net) * Decimal::FromUnits(27, 2)).Round(0).ToInt(); }
int64_t Percent(int64_t base, int64_t tenths) {
  return (Decimal::FromInt(base) * Decimal::FromUnits(tenths, 3)).Round(0).ToInt();
}

std::string Num(int value, int width) { return PadLeft(std::to_string(value), width, '0'); }

// A payment due after the last demo month stays open.
struct Open {
  Date due;
  bool customer;
  const Partner* partner;
  std::string voucher;
  std::string long_number;
  int64_t gross;
};

class Generator {
 public:
  Generator(int year, const DemoOptions& options) : year_(year), months_(options.months), rng_(options.seed) {}

  Result<std::vector<Line>> Run() {
    for (int m = 1; m <= months_; ++m) {
      ZV_RETURN_IF_ERROR(Month(m));
    }
    ZV_RETURN_IF_ERROR(Payments());
    std::stable_sort(lines_.begin(), lines_.end(), [](const Line& a, const Line& b) {
      if (a.month != b.month) return a.month < b.month;
      if (a.kind != b.kind) return a.kind < b.kind;
      if (a.BIZSZAM != b.BIZSZAM && a.kind != kBankStatement) return a.BIZSZAM < b.BIZSZAM;
      return a.DATUM < b.DATUM;
    });
    return lines_;
  }

 private:
  Result<Date> Day(int month, int day) { return Date::FromYmd(year_, month, std::min(day, Date::DaysInMonth(year_, month))); }

  Status Month(int m) {
    if (m == 1) {
      ZV_ASSIGN_OR_RETURN(Date d, Day(1, 3));
      BankLine(d, kBank, "411", 3000000, "Jegyzett tőke befizetése");
    }
    ZV_RETURN_IF_ERROR(Sales(m));
    ZV_RETURN_IF_ERROR(Purchases(m));
    ZV_RETURN_IF_ERROR(CashDesk(m));
    ZV_RETURN_IF_ERROR(Payroll(m));
    ZV_ASSIGN_OR_RETURN(Date last, Day(m, 31));
    BankLine(last, "532", kBank, rng_.Amount(2500, 9500, 10), "Bankköltség");
    // Goods sold at purchase price, from the stock of goods.
    int64_t cogs = std::min<int64_t>(Percent(goods_sold_net_, 680), goods_stock_);
    goods_sold_net_ = 0;
    if (cogs > 0) {
      goods_stock_ -= cogs;
      General(last, "V" + Num(++general_no_, 5), "814", "261", cogs, "Eladott áruk beszerzési értéke");
    }
    if (m % 3 == 0) ZV_RETURN_IF_ERROR(VatSettlement(m, last));
    return Status::Ok();
  }

  Status Sales(int m) {
    const int count = static_cast<int>(rng_.Range(7, 9));
    for (int i = 0; i < count; ++i) {
      const Partner& c = kCustomers[rng_.Range(0, std::size(kCustomers) - 1)];
      ZV_ASSIGN_OR_RETURN(Date d, Day(m, static_cast<int>(rng_.Range(2, 27))));
      const bool goods = c.DKFOKSZ == "911" ? rng_.Range(0, 3) != 0 : rng_.Range(0, 3) == 0;
      const int64_t net = goods ? rng_.Amount(80000, 1800000, 100) : rng_.Amount(50000, 900000, 1000);
      const int64_t vat = Vat27(net);
      const std::string voucher = "KI" + Num(++sale_no_, 4);
      const std::string number = "MK-" + std::to_string(year_) + "/" + Num(sale_no_, 5);
      const Date due = d.AddDays(rng_.Range(0, 2) == 0 ? 8 : 15);
      Line base = Invoice(m, kOutgoing, voucher, d, due, "V", number);
      base.FOKSZAM = c.FOKSZAM;
      base.ELLENSZLA = goods ? "911" : "912";
      base.ERTEK = net;
      base.SZOVEG = goods ? "Áruértékesítés" : "Szolgáltatás díja";
      base.ALAD = "FAL";
      base.BSE = "007";
      Line tax = base;
      tax.ELLENSZLA = "467";
      tax.ERTEK = vat;
      tax.SZOVEG = "Fizetendő áfa 27 %";
      tax.ALAD = "FAD";
      tax.VSZFOKSZ = c.FOKSZAM;
      lines_.push_back(base);
      lines_.push_back(tax);
      if (goods) goods_sold_net_ += net;
      output_vat_ += vat;
      open_.push_back({due, true, &c, voucher, number, net + vat});
    }
    return Status::Ok();
  }

  Status SupplierInvoice(int m, SupplierRole role, int day, int64_t net, std::string_view text, int terms) {
    const Partner& s = kSuppliers[role];
    ZV_ASSIGN_OR_RETURN(Date d, Day(m, day));
    const int64_t vat = Vat27(net);
    const std::string voucher = "BE" + Num(++purchase_no_, 4);
    const std::string number =
        std::string(s.prefix) + std::to_string(year_ % 100) + "-" + Num(static_cast<int>(rng_.Range(100, 99999)), 5);
    const Date due = d.AddDays(terms);
    Line base = Invoice(m, kIncoming, voucher, d, due, "S", number);
    base.FOKSZAM = s.DKFOKSZ;
    base.ELLENSZLA = s.FOKSZAM;
    base.ERTEK = net;
    base.SZOVEG = std::string(text);
    base.ALAD = "LAL";
    base.BSE = "066";
    Line tax = base;
    tax.FOKSZAM = "466";
    tax.ERTEK = vat;
    tax.SZOVEG = "Levonható áfa 27 %";
    tax.ALAD = "LAD";
    tax.VSZFOKSZ = s.FOKSZAM;
    lines_.push_back(base);
    lines_.push_back(tax);
    if (s.DKFOKSZ == "261") goods_stock_ += net;
    input_vat_ += vat;
    open_.push_back({due, false, &s, voucher, number, net + vat});
    return Status::Ok();
  }

  Status Purchases(int m) {
    ZV_RETURN_IF_ERROR(SupplierInvoice(m, kRent, 1, 450000, "Irodabérleti díj", 10));
    ZV_RETURN_IF_ERROR(SupplierInvoice(m, kPower, 6, rng_.Amount(45000, 120000, 1), "Villamos energia", 15));
    ZV_RETURN_IF_ERROR(SupplierInvoice(m, kPhone, 8, rng_.Amount(28000, 42000, 1), "Telefon, internet", 15));
    ZV_RETURN_IF_ERROR(SupplierInvoice(m, kBooks, 5, 120000, "Könyvelési díj", 8));
    for (int i = 0; i < 2; ++i) {
      ZV_RETURN_IF_ERROR(SupplierInvoice(m, kFuel, static_cast<int>(rng_.Range(3, 26)),
                                         rng_.Amount(25000, 70000, 1), "Üzemanyag", 8));
    }
    const int goods = static_cast<int>(rng_.Range(2, 3));
    for (int i = 0; i < goods; ++i) {
      ZV_RETURN_IF_ERROR(SupplierInvoice(m, i % 2 == 0 ? kGoods1 : kGoods2, static_cast<int>(rng_.Range(2, 24)),
                                         rng_.Amount(400000, 2200000, 100), "Áruvásárlás", 30));
    }
    if (m % 2 == 1) {
      ZV_RETURN_IF_ERROR(SupplierInvoice(m, kPaper, static_cast<int>(rng_.Range(4, 20)),
                                         rng_.Amount(15000, 60000, 10), "Irodaszer", 8));
    }
    ZV_RETURN_IF_ERROR(SupplierInvoice(m, kCarrier, static_cast<int>(rng_.Range(10, 25)),
                                       rng_.Amount(30000, 150000, 100), "Szállítási költség", 15));
    if (m % 3 == 2) {
      ZV_RETURN_IF_ERROR(SupplierInvoice(m, kRepair, static_cast<int>(rng_.Range(5, 25)),
                                         rng_.Amount(40000, 250000, 100), "Karbantartás", 15));
    }
    return Status::Ok();
  }

  // A cash withdrawal through the transfer account and a few small
  // purchases paid in cash.
  Status CashDesk(int m) {
    ZV_ASSIGN_OR_RETURN(Date d, Day(m, 4));
    const int64_t withdrawal = 200000;
    BankLine(d, "389", kBank, withdrawal, "Készpénzfelvétel");
    Line in = Plain(m, kCash, "P" + Num(++cash_no_, 5), d, "381", "389", withdrawal, "Készpénzfelvétel bankból");
    lines_.push_back(in);
    static constexpr std::pair<std::string_view, std::string_view> kBuys[] = {
        {"515", "Irodaszer"}, {"519", "Tisztítószer"}, {"526", "Parkolási díj"}, {"519", "Kávé, ásványvíz"},
    };
    const int count = static_cast<int>(rng_.Range(2, 3));
    for (int i = 0; i < count; ++i) {
      const auto& [account, text] = kBuys[rng_.Range(0, std::size(kBuys) - 1)];
      ZV_ASSIGN_OR_RETURN(Date when, Day(m, static_cast<int>(rng_.Range(5, 27))));
      const int64_t net = rng_.Amount(3000, 40000, 10);
      const std::string voucher = "P" + Num(++cash_no_, 5);
      const std::string number = "NY" + std::to_string(year_ % 100) + "/" + Num(static_cast<int>(rng_.Range(1000, 99999)), 5);
      Line base = Invoice(m, kCash, voucher, when, when, "S", number);
      base.FOKSZAM = std::string(account);
      base.ELLENSZLA = "381";
      base.ERTEK = net;
      base.SZOVEG = std::string(text);
      base.ALAD = "LAL";
      base.BSE = "066";
      Line tax = base;
      tax.FOKSZAM = "466";
      tax.ERTEK = Vat27(net);
      tax.SZOVEG = "Levonható áfa 27 %";
      tax.ALAD = "LAD";
      lines_.push_back(base);
      lines_.push_back(tax);
      input_vat_ += tax.ERTEK;
    }
    return Status::Ok();
  }

  // Wages of two employees booked at the month end, paid with the taxes on
  // the 10th and 12th of the next month.
  Status Payroll(int m) {
    ZV_ASSIGN_OR_RETURN(Date last, Day(m, 31));
    const int64_t gross = 650000 + 480000;
    const int64_t szja = Percent(gross, 150);
    const int64_t tb = Percent(gross, 185);
    const int64_t szocho = Percent(gross, 130);
    const std::string voucher = "VB" + Num(m, 4);
    General(last, voucher, "541", "471", gross, "Bruttó munkabér");
    General(last, voucher, "471", "462", szja, "Személyi jövedelemadó");
    General(last, voucher, "471", "473", tb, "Társadalombiztosítási járulék");
    General(last, voucher, "561", "463", szocho, "Szociális hozzájárulási adó");
    if (m < months_) {
      ZV_ASSIGN_OR_RETURN(Date pay, Day(m + 1, 10));
      ZV_ASSIGN_OR_RETURN(Date tax, Day(m + 1, 12));
      later_.push_back({pay, "471", gross - szja - tb, "Munkabér kifizetése"});
      later_.push_back({tax, "462", szja, "Személyi jövedelemadó"});
      later_.push_back({tax, "473", tb, "Társadalombiztosítási járulék"});
      later_.push_back({tax, "463", szocho, "Szociális hozzájárulási adó"});
    }
    return Status::Ok();
  }

  // The quarter's VAT is closed into the settlement account; a payable
  // balance is paid on the 20th of the next month.
  Status VatSettlement(int m, Date last) {
    const std::string voucher = "V" + Num(++general_no_, 5);
    General(last, voucher, "467", "468", output_vat_, "Fizetendő áfa átvezetése");
    General(last, voucher, "468", "466", input_vat_, "Levonható áfa átvezetése");
    if (output_vat_ > input_vat_ && m < months_) {
      ZV_ASSIGN_OR_RETURN(Date pay, Day(m + 1, 20));
      later_.push_back({pay, "468", output_vat_ - input_vat_, "Áfa befizetés"});
    }
    output_vat_ = 0;
    input_vat_ = 0;
    return Status::Ok();
  }

  // Invoices due within the demo months are paid through the bank on
  // their due date; the bank line names the invoice's voucher number.
  Status Payments() {
    ZV_ASSIGN_OR_RETURN(Date end, Day(months_, 31));
    for (const Open& o : open_) {
      if (o.due > end) continue;
      const std::string partner(o.partner->FOKSZAM);
      Line& line = o.customer ? BankLine(o.due, kBank, partner, o.gross, "Vevő kiegyenlítés")
                              : BankLine(o.due, partner, kBank, o.gross, "Szállító kiegyenlítés");
      line.SZAMSZ = PadLeft(o.voucher, 6);
      line.HOSSZUSZ = o.long_number;
    }
    for (const Later& l : later_) {
      if (l.when > end) continue;
      BankLine(l.when, l.account, kBank, l.amount, l.text);
    }
    return Status::Ok();
  }

  Line Plain(int m, int kind, std::string voucher, Date d, std::string_view debit, std::string_view credit,
             int64_t amount, std::string_view text) {
    Line l;
    l.month = m;
    l.kind = kind;
    l.BIZSZAM = std::move(voucher);
    l.DATUM = d;
    l.FOKSZAM = std::string(debit);
    l.ELLENSZLA = std::string(credit);
    l.ERTEK = amount;
    l.SZOVEG = std::string(text);
    return l;
  }

  Line Invoice(int m, int kind, const std::string& voucher, Date d, Date due, std::string_view type,
               const std::string& number) {
    Line l = Plain(m, kind, voucher, d, "", "", 0, "");
    l.SZT = std::string(type);
    l.HOSSZUSZ = number;
    l.SZAMSZ = PadLeft(Right(AllTrim(number), 6), 6);
    l.AFAKULCS = "27";
    l.TELJDAT = d;
    l.KIBDAT = d;
    l.ESEDAT = due;
    return l;
  }

  // One bank statement per month: every bank line of the month belongs to
  // the voucher "OTP" + the month.
  Line& BankLine(Date d, std::string_view debit, std::string_view credit, int64_t amount, std::string_view text) {
    Line l = Plain(d.month(), kBankStatement, "OTP" + Num(d.month(), 3), d, debit, credit, amount, text);
    l.BANKKISZ = Num(d.month(), 4);
    lines_.push_back(std::move(l));
    return lines_.back();
  }

  void General(Date d, const std::string& voucher, std::string_view debit, std::string_view credit, int64_t amount,
               std::string_view text) {
    lines_.push_back(Plain(d.month(), kGeneral, voucher, d, debit, credit, amount, text));
  }

  struct Later {
    Date when;
    std::string account;
    int64_t amount;
    std::string text;
  };

  int year_;
  int months_;
  Rng rng_;
  std::vector<Line> lines_;
  std::vector<Open> open_;
  std::vector<Later> later_;
  int sale_no_ = 0, purchase_no_ = 0, cash_no_ = 0, general_no_ = 0;
  int64_t goods_stock_ = 0, goods_sold_net_ = 0;
  int64_t output_vat_ = 0, input_vat_ = 0;
};

// The journal of a line from the account groups of the journals, tested in
// the order opening, closing, cash, bank, customers, suppliers; otherwise
// the general journal.
std::string JournalOf(const std::map<std::string, std::set<std::string>>& groups, const Line& l) {
  const std::string a = Left(l.FOKSZAM, 3);
  const std::string b = Left(l.ELLENSZLA, 3);
  for (const char* journal : {"0", "7", "2", "1", "5", "6"}) {
    auto it = groups.find(journal);
    if (it != groups.end() && (it->second.count(a) || it->second.count(b))) return journal;
  }
  return "3";
}

Result<std::map<std::string, std::set<std::string>>> ReadJournalGroups(const fs::path& path) {
  auto opened = Table::Open(path, {.read_only = true});
  if (!opened.ok()) return opened.status().WithContext(path.string());
  Table& t = **opened;
  std::map<std::string, std::set<std::string>> groups;
  for (uint32_t r = 1; r <= t.RecCount(); ++r) {
    ZV_RETURN_IF_ERROR(t.Go(r));
    if (t.Deleted()) continue;
    ZV_ASSIGN_OR_RETURN(Value code, t.Get("NAPLO"));
    for (const char* f : {"GYF1", "GYF2", "GYF3", "GYF4", "GYF5"}) {
      ZV_ASSIGN_OR_RETURN(Value g, t.Get(f));
      if (!AllTrim(g.str()).empty()) groups[AllTrim(code.str())].insert(AllTrim(g.str()));
    }
  }
  ZV_RETURN_IF_ERROR(t.Close());
  return groups;
}

// Adds the demo's bank account and partner accounts to the chart.
Status AddDemoAccounts(const fs::path& path) {
  auto opened = Table::Open(path, {.exclusive = true});
  if (!opened.ok()) return opened.status().WithContext(path.string());
  Table& t = **opened;
  std::set<std::string> present;
  for (uint32_t r = 1; r <= t.RecCount(); ++r) {
    ZV_RETURN_IF_ERROR(t.Go(r));
    ZV_ASSIGN_OR_RETURN(Value v, t.Get("FOKSZAM"));
    present.insert(AllTrim(v.str()));
  }
  auto add = [&](std::string_view number, std::string_view name, const std::string& tax,
                 std::string_view counter) -> Status {
    if (present.count(std::string(number))) return Status::Ok();
    ZV_ASSIGN_OR_RETURN(std::string foknev, Text(name, "fkszam"));
    Row row{{"FOKSZAM", std::string(number)}, {"FOKNEV", foknev}};
    if (!tax.empty()) row.emplace_back("VADOSZAM", tax);
    if (!counter.empty()) row.emplace_back("DKFOKSZ", std::string(counter));
    return PutRow(t, row);
  };
  ZV_RETURN_IF_ERROR(add(kBank, kBankName, "", ""));
  for (const Partner& p : kCustomers) ZV_RETURN_IF_ERROR(add(p.FOKSZAM, p.FOKNEV, TaxNumber(p.base7, '2', p.county), p.DKFOKSZ));
  for (const Partner& p : kSuppliers) ZV_RETURN_IF_ERROR(add(p.FOKSZAM, p.FOKNEV, TaxNumber(p.base7, '2', p.county), p.DKFOKSZ));
  ZV_RETURN_IF_ERROR(t.Sync());
  return t.Close();
}

}  // namespace

Result<uint32_t> FillDemoVouchers(const fs::path& year_dir, int year, const DemoOptions& options) {
  if (options.months < 1 || options.months > 12) return BadInput("demo months: 1-12");
  const fs::path work = Existing(year_dir, TableFile("fkforw", year));
  const fs::path chart = Existing(year_dir, TableFile("fkszam", year));
  const fs::path journals = Existing(year_dir, TableFile("fknagy", year));

  auto opened = Table::Open(work, {.exclusive = true});
  if (!opened.ok()) return opened.status().WithContext(work.string());
  Table& t = **opened;
  if (t.RecCount() > 0) return AlreadyExists(work.string() + " holds voucher lines already; nothing was added");

  ZV_ASSIGN_OR_RETURN(auto groups, ReadJournalGroups(journals));
  ZV_RETURN_IF_ERROR(AddDemoAccounts(chart));
  Generator generator(year, options);
  ZV_ASSIGN_OR_RETURN(std::vector<Line> lines, generator.Run());

  uint32_t sorsz = 0;
  for (const Line& l : lines) {
    ZV_ASSIGN_OR_RETURN(std::string szoveg, Text(l.SZOVEG, "fkforw"));
    Row row{
        {"SORSZ", PadLeft(std::to_string(++sorsz), 5)},
        {"HONAP", Num(l.month, 2)},
        {"BIZSZAM", PadLeft(l.BIZSZAM, 6)},
        {"JELL", l.JELL},
        {"FOKSZAM", l.FOKSZAM},
        {"ELLENSZLA", l.ELLENSZLA},
        {"ERTEK", Value::Int(l.ERTEK)},
        {"SZOVEG", szoveg},
        {"HOSSZUSZ", l.HOSSZUSZ},
        {"SZAMSZ", l.SZAMSZ},
        {"DATUM", l.DATUM},
        {"BANKKISZ", l.BANKKISZ},
        {"SZT", l.SZT},
        {"AFAKULCS", l.AFAKULCS},
        {"ALAD", l.ALAD},
        {"BSE", l.BSE},
        {"AFAHO", l.SZT.empty() ? std::string() : Num(l.month, 2)},
        {"TELJDAT", l.TELJDAT},
        {"KIBDAT", l.KIBDAT},
        {"ESEDAT", l.ESEDAT},
        {"VSZFOKSZ", l.VSZFOKSZ},
        {"NAPLO", JournalOf(groups, l)},
    };
    ZV_RETURN_IF_ERROR(PutRow(t, row));
  }
  ZV_RETURN_IF_ERROR(t.Sync());
  ZV_RETURN_IF_ERROR(t.Close());
  return sorsz;
}

}  // namespace zv::store
