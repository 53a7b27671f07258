// The trial balance: the accounts of the basis walked in account order,
// the levels closed as their keys change.
#include "reports/kivonat.h"

#include <array>
#include <map>

#include "reports/kivonat_internal.h"
#include "util/cp852.h"
#include "util/picture.h"
#include "util/text.h"

namespace zv::reports {
namespace {

// The print width: ReportRun's SH is set to it, and End's double rule is this many characters
// long.
constexpr int kSH = 131;
// Figures writes the four amounts from kDebitCol on, one space apart; a class line's net balance
// goes under one of the two balance columns, and the subtotal mark sits at kMarkCol.
constexpr int kDebitCol = 59;
constexpr int kDebitBalanceCol = 95;
constexpr int kCreditBalanceCol = 113;
constexpr int kMarkCol = 57;

// The levels, innermost first.
enum Level { kAl = 0, kSz = 1, kCs = 2, kOs = 3, kCe = 4 };
// Indexed by Level; these become KivonatRow::level of the subtotal lines, so they must follow the
// enum's order.
constexpr const char* kLevelNames[] = {"al", "sz", "cs", "os", "ce"};

// The length of an account's key at a level: accounts beginning "79" have
// one more character at the group, account and sub-group levels; with the
// company code "un" the sub-groups of 814, 815, 914 and 915 have five.
size_t KeyLength(Level level, std::string_view account, std::string_view CW) {
  // Example: "79123" gives "79123", "7912", "791" and "7" at the sub-group, account, group and
  // class levels; "38111" gives "3811", "381", "38" and "3".
  const bool seventy_nine = StartsWith(account, "79");
  switch (level) {
    case kOs: return 1;
    case kCs: return seventy_nine ? 3 : 2;
    case kSz: return seventy_nine ? 4 : 3;
    case kAl:
      if (seventy_nine) return 5;
      if (CW == "un" && (StartsWith(account, "814") || StartsWith(account, "815") || StartsWith(account, "914") ||
                         StartsWith(account, "915"))) {
        return 5;
      }
      return 4;
    case kCe: return 0;
  }
  return 0;
}

// One level's running state; Reset clears all of it but the key, which only Account replaces.
struct LevelSums {
  std::string key;
  TrialSums sums;
  int counted = 0;          // accounts with turnover
  std::string only;         // the account counted when there was one (trimmed)
};

// Heading must come first and End last; between them, each Account call closes the levels whose
// keys changed and prints their subtotals from the sums gathered so far.
class TrialBalance {
 public:
  TrialBalance(const KivonatSettings& s, const KivonatQuery& q, const AdottOutcome& basis,
               const std::vector<BasisAccount>& chart, print::ReportRun& run, std::string title,
               KivonatOutcome& outcome)
      : s_(s), q_(q), basis_(basis), r_(run), out_(run.out()), title_(std::move(title)), outcome_(outcome) {
    // Duplicate account numbers keep the first name; a subtotal line looks its trimmed key up
    // here.
    for (const BasisAccount& a : chart) names_.try_emplace(AllTrim(a.FOKSZAM), q.second_language ? a.FOKNEV2 : a.FOKNEV);
  }

  Status Heading();
  Status Account(const BasisAccount& a);
  Status End(bool all_classes);

 private:
  std::string Amount(const Decimal& d) const { return Transform(d, s_.PE112); }
  Status Figures(int row, const TrialSums& a) {
    return out_.WriteAt(row, kDebitCol,
                        Amount(a.debit) + " " + Amount(a.credit) + " " + Amount(a.debit_balance) + " " +
                            Amount(a.credit_balance));
  }
  // KIVONSOR: a subtotal line of `level`.
  Status Subtotal(Level level);
  // Closes the levels from the innermost up to `outer` (step 6, or the
  // end's spacing).
  Status Close(Level outer, bool at_end);
  // A sub-group line needs either a class listed in NEGYES (digits only, so the default " " lists
  // none) or one of the "un" company's 814, 815, 914 or 915 sub-groups, and it also needs more
  // than one account with turnover.
  bool SubGroupShown(const LevelSums& al) const {
    const bool negyes = !al.key.empty() && al.key[0] >= '0' && al.key[0] <= '9' &&
                        s_.NEGYES.find(al.key[0]) != std::string::npos;
    const bool un = s_.CW == "un" && (StartsWith(al.key, "814") || StartsWith(al.key, "815") ||
                                      StartsWith(al.key, "914") || StartsWith(al.key, "915"));
    return (negyes || un) && !al.sums.NoTurnover() && al.counted > 1;
  }
  void Reset(Level level) {
    levels_[level].sums = TrialSums();
    levels_[level].counted = 0;
    levels_[level].only.clear();
  }

  const KivonatSettings& s_;
  const KivonatQuery& q_;
  const AdottOutcome& basis_;
  print::ReportRun& r_;
  print::PrintFile& out_;
  std::string title_;
  KivonatOutcome& outcome_;
  std::map<std::string, std::string> names_;  // trimmed account number -> name
  std::array<LevelSums, 5> levels_;
  // False until the first account, so nothing is closed before keys are set, and End closes
  // nothing after an empty walk.
  bool started_ = false;
};

Status TrialBalance::Heading() {
  ZV_RETURN_IF_ERROR(r_.FEJ0(Hu("Főkönyvi kivonat  ") + title_));
  ZV_RETURN_IF_ERROR(out_.WriteAt(out_.row() + 3, 0, r_.VONAL()));
  ZV_RETURN_IF_ERROR(out_.WriteAt(out_.row() + 1, 71, Hu("Halmozott forgalom                    E g y e n l e g       ")));
  ZV_RETURN_IF_ERROR(out_.NewLine(Hu("Főkönyvi szám") + std::string(55, ' ') +
                                  Hu("Tartozik           Követel          Tartozik           Követel")));
  return out_.NewLine(r_.VONAL());
}

// Prints one subtotal line on the next row and appends it to outcome_.rows, keeping print order;
// resetting the level is left to Close.
Status TrialBalance::Subtotal(Level level) {
  const LevelSums& l = levels_[level];
  const int row = out_.row() + 1;
  KivonatRow printed;
  printed.level = kLevelNames[level];
  printed.sums = l.sums;
  if (level == kCe) {
    ZV_RETURN_IF_ERROR(out_.WriteAt(row, 7, Hu("Összesen")));
    printed.name = Hu("Összesen");
  } else {
    auto named = names_.find(AllTrim(l.key));
    // When no account carries exactly the key, the line gets the generic total word as its name.
    const std::string name = named == names_.end() ? Hu("összesen") : named->second;
    ZV_RETURN_IF_ERROR(out_.WriteAt(row, 0, l.key));
    ZV_RETURN_IF_ERROR(out_.WriteAt(row, 7, name));
    ZV_RETURN_IF_ERROR(out_.WriteAt(row, kMarkCol, s_.SUJ));
    printed.key = AllTrim(l.key);
    printed.name = AllTrim(name);
  }
  ZV_RETURN_IF_ERROR(Figures(row, l.sums));
  outcome_.rows.push_back(std::move(printed));
  // The class's net turnover, debit minus credit, goes two rows down: a debit of 500 and a credit
  // of 800 give -300, written as 300 under kCreditBalanceCol.
  if (level == kOs) {
    const Decimal balance = l.sums.debit - l.sums.credit;
    if (balance.Sign() >= 0) {
      ZV_RETURN_IF_ERROR(out_.WriteAt(out_.row() + 2, kDebitBalanceCol, Amount(balance)));
    } else {
      ZV_RETURN_IF_ERROR(out_.WriteAt(out_.row() + 2, kCreditBalanceCol, Amount(balance.Abs())));
    }
  }
  return Status::Ok();
}

// Each level is reset after its turn whether or not a line was printed; the levels outside `outer`
// keep running.
Status TrialBalance::Close(Level outer, bool at_end) {
  // The sub-group.
  if (SubGroupShown(levels_[kAl])) {
    if (at_end) ZV_RETURN_IF_ERROR(out_.NewLine());
    ZV_RETURN_IF_ERROR(Subtotal(kAl));
    ZV_RETURN_IF_ERROR(out_.NewLine());
  }
  Reset(kAl);
  if (outer == kAl) return Status::Ok();
  // The account: its line when it had more than one account with
  // turnover, or one that is not the account itself.
  const LevelSums& sz = levels_[kSz];
  if (!sz.sums.NoTurnover()) {
    // Example: if "381" itself was the only account with turnover under key "381", its own line
    // already shows the figures and no subtotal repeats them; if that one account was "3811", the
    // subtotal is printed.
    if (sz.counted > 1 || (sz.counted == 1 && sz.only != AllTrim(sz.key))) {
      ZV_RETURN_IF_ERROR(out_.NewLine());
      ZV_RETURN_IF_ERROR(Subtotal(kSz));
    }
    ZV_RETURN_IF_ERROR(out_.NewLine());
  }
  Reset(kSz);
  if (outer == kSz) return Status::Ok();
  // The group.
  if (!levels_[kCs].sums.NoTurnover()) {
    if (at_end) {
      ZV_RETURN_IF_ERROR(out_.NewLine());
      ZV_RETURN_IF_ERROR(Subtotal(kCs));
      ZV_RETURN_IF_ERROR(out_.NewLine());
    } else {
      ZV_RETURN_IF_ERROR(Subtotal(kCs));
      ZV_RETURN_IF_ERROR(out_.MoveTo(out_.row() + 2, 0));
    }
  }
  Reset(kCs);
  if (outer == kCs) return Status::Ok();
  // The class: every class starts on a new page.
  ZV_RETURN_IF_ERROR(out_.NewLine(r_.VONAL()));
  ZV_RETURN_IF_ERROR(Subtotal(kOs));
  Reset(kOs);
  if (!at_end) ZV_RETURN_IF_ERROR(Heading());
  return Status::Ok();
}

// The keys are compared before they are stored, so Close still prints the previous accounts' keys.
Status TrialBalance::Account(const BasisAccount& a) {
  std::array<std::string, 4> keys;
  for (int l = kAl; l <= kOs; ++l) {
    keys[static_cast<size_t>(l)] = Left(a.FOKSZAM, static_cast<int>(KeyLength(static_cast<Level>(l), a.FOKSZAM, s_.CW)));
  }
  if (started_) {
    int outer = -1;
    // The outermost changed level wins: "41111" after "38111" changes the class key and closes all
    // four levels; "38211" after "38111" changes the account and sub-group keys and closes those
    // two.
    for (int l = kOs; l >= kAl; --l) {
      if (keys[static_cast<size_t>(l)] != levels_[static_cast<size_t>(l)].key) {
        outer = l;
        break;
      }
    }
    if (outer >= 0) ZV_RETURN_IF_ERROR(Close(static_cast<Level>(outer), /*at_end=*/false));
  }
  started_ = true;
  for (int l = kAl; l <= kOs; ++l) levels_[static_cast<size_t>(l)].key = keys[static_cast<size_t>(l)];

  const Decimal debit = q_.DEVBEN ? a.DHALMTART : a.HALMTART;
  const Decimal credit = q_.DEVBEN ? a.DHALMKOV : a.HALMKOV;
  // An account with no turnover has still moved the keys, but it is neither printed, counted nor
  // summed.
  if (debit.IsZero() && credit.IsZero()) return Status::Ok();
  const std::string account = AllTrim(a.FOKSZAM);
  // `only` ends as the last counted account; Close reads it only when the count is one.
  for (Level l : {kAl, kSz}) {
    ++levels_[l].counted;
    levels_[l].only = account;
  }
  const TrialSums amounts = TrialSums::Of(debit, credit);
  // With account_level, only accounts of up to three trimmed characters get a line, yet every
  // account is summed below, so the subtotals do not change.
  if (!q_.account_level || account.size() <= 3) {
    const std::string& name = q_.second_language ? a.FOKNEV2 : a.FOKNEV;
    const int row = out_.row() + 1;
    ZV_RETURN_IF_ERROR(out_.WriteAt(row, 0, a.FOKSZAM + " " + PadRight(name, 50)));
    ZV_RETURN_IF_ERROR(Figures(row, amounts));
    KivonatRow printed;
    printed.key = account;
    printed.name = AllTrim(name);
    printed.sums = amounts;
    outcome_.rows.push_back(std::move(printed));
  }
  // All five levels, the grand total included, also add the balance columns, so a subtotal's
  // balances are sums of account balances, not the balance of its own turnover.
  for (LevelSums& l : levels_) l.sums += amounts;
  // A new heading is written once the row reaches LAPSOR - 1.
  if (out_.row() >= s_.report.printer.LAPSOR - 1) ZV_RETURN_IF_ERROR(Heading());
  return Status::Ok();
}

Status TrialBalance::End(bool all_classes) {
  if (started_) ZV_RETURN_IF_ERROR(Close(kOs, /*at_end=*/true));
  // The grand total is printed only when no class filter was given.
  if (all_classes) {
    const std::string double_rule = Replicate(Hu("═"), kSH);
    ZV_RETURN_IF_ERROR(out_.WriteAt(out_.row() + 2, 0, double_rule));
    ZV_RETURN_IF_ERROR(Subtotal(kCe));
    ZV_RETURN_IF_ERROR(out_.NewLine(double_rule));
  }
  return Status::Ok();
}

// The classes left out by "6,7 is:" / "5 is:" Nem.
bool LeftOut(char klass, const KivonatSettings& s, const KivonatQuery& q) {
  // Cost classes are dropped only after a Nem for all classes in a company without EGYSZ; ELKTGN
  // decides whether that means classes 6 and 7 or class 5.
  if (q.cost_classes || !q.klass.empty() || s.EGYSZ) return false;
  return s.ELKTGN ? (klass == '6' || klass == '7') : klass == '5';
}

}  // namespace

std::string KivonatTitle(const KivonatSettings& settings, const KivonatQuery& query, const AdottOutcome& basis) {
  const std::string unit_name =
      basis.QEGYSEG.empty() ? settings.EGYSNEV
                            : UnitNameOf(*settings.tables, settings.EGYSES, basis.QEGYSEG, settings.EGYSNEV);
  return PeriodTitle(basis, settings.MUEV, settings.HO, AllTrim(unit_name), settings.NYBE,
                     query.DEVBEN ? settings.currency : "");
}

std::string KivonatExportName(Date KDATE, std::string_view ext) {
  // Dtos gives yyyymmdd; dropping its first two characters leaves the yymmdd of the name.
  return "fk" + KDATE.Dtos().substr(2) + std::string(ext);
}

Result<KivonatOutcome> DoKivonat(const KivonatSettings& settings, const KivonatQuery& query, const AdottOutcome& basis,
                                 KivonatQuestions& questions) {
  KivonatOutcome outcome;
  Result<std::vector<BasisAccount>> chart = ReadBasisChart(*settings.tables, basis);
  // A chart held by another workstation is a refusal: it is told through Message and returned with
  // refused set, while any other read error is returned as an error.
  if (!chart.ok() && chart.status().code() == Code::kSharing) {
    outcome.refused = true;
    outcome.message = chart.status().message();
    questions.Message(outcome.message);
    return outcome;
  }
  if (!chart.ok()) return chart.status();
  const std::string title = KivonatTitle(settings, query, basis);

  print::ReportRun run(settings.report, settings.stnames);
  run.SH = kSH;
  ZV_RETURN_IF_ERROR(run.OpenPrintFile(settings.print_file));
  const print::PrinterSettings& printer = settings.report.printer;
  ZV_RETURN_IF_ERROR(run.out().WriteAt(0, 0, printer.ELITKI + printer.CONDENSBE));
  TrialBalance report(settings, query, basis, *chart, run, title, outcome);
  ZV_RETURN_IF_ERROR(report.Heading());
  // Progress counts every chart account, skipped ones too, so it ends at total.
  const uint64_t total = chart->size();
  uint64_t done = 0;
  for (const BasisAccount& a : *chart) {
    questions.Progress(++done, total);
    const char klass = a.FOKSZAM.empty() ? ' ' : a.FOKSZAM[0];
    if (!query.klass.empty() && klass != query.klass[0]) continue;
    if (LeftOut(klass, settings, query)) continue;
    ZV_RETURN_IF_ERROR(report.Account(a));
  }
  ZV_RETURN_IF_ERROR(report.End(query.klass.empty()));
  ZV_RETURN_IF_ERROR(run.out().WriteAt(run.out().row() + 1, 0, printer.CONDENSKI + "\r"));
  ZV_RETURN_IF_ERROR(run.LAPVEG());
  ZV_RETURN_IF_ERROR(run.Close());
  outcome.pages = run.LAP;
  if (settings.exports) {
    // The exports come from the whole chart, unaffected by the class filter or the account level,
    // and they are written only after the print file is closed.
    ZV_RETURN_IF_ERROR(WriteKivonatExports(settings, *chart, outcome));
  }
  return outcome;
}

}  // namespace zv::reports
