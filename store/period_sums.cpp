/*
 * Computes period figures in three steps. One scan of the chart builds each live account with its
 * ten figures and sets the cumulative fields to the opening the rules choose. It also maps each
 * account's raw bytes to its index. One scan of the postings then sums, in hundredths, the debit
 * and credit of each posting that meets the condition. Postings of accounts absent from the chart
 * are collected by name. Finally the sums are added to HALMTART/HALMKOV, or to the currency fields
 * for a currency report.
 */
#include "store/period_sums.h"

#include <set>
#include <string>
#include <unordered_map>

#include "util/text.h"
#include "xbase/field_finder.h"
#include "xbase/scan.h"

namespace zv::store {
namespace {

// A hash that takes the account's bytes as they lie in the scan buffer.
struct BytesHash {
  using is_transparent = void;
  // The transparent hash, paired with std::equal_to<> in `where`, lets a string_view from the scan
  // buffer be looked up without building a string.
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};


// Sums of one account in hundredths.
struct Sums {
  // Integer hundredths keep the running sums exact; each is turned into a Decimal once, at the
  // end.
  int64_t debit = 0, credit = 0;
};

}  // namespace

bool PeriodCondition::Holds(std::string_view HONAP, std::string_view NAPLO, std::string_view EGYSEG) const {
  // Months compare as two-digit text, so from "03" to "05" admits "03", "04" and "05".
  if (!from_month.empty() && (HONAP < from_month || HONAP > to_month)) return false;
  if (without_opening_journal && NAPLO == "0") return false;
  if (without_closing_journal && NAPLO == "7") return false;
  if (unit.empty()) return true;
  // Example: unit "1?" matches "12" and "123", but not "1", which is too short.
  if (EGYSEG.size() < unit.size()) return false;
  for (size_t i = 0; i < unit.size(); ++i) {
    if (unit[i] != '?' && unit[i] != EGYSEG[i]) return false;
  }
  return true;
}

PeriodCondition PeriodCondition::Months(std::string from, std::string to, bool without_opening_journal,
                                        std::string unit) {
  PeriodCondition c;
  c.from_month = std::move(from);
  c.to_month = std::move(to);
  c.without_opening_journal = without_opening_journal;
  // Trimming leaves only the significant characters of the pattern to match.
  c.unit = AllTrim(unit);
  return c;
}

PeriodCondition PeriodCondition::WithoutClosing() {
  PeriodCondition c;
  c.without_opening_journal = true;
  c.without_closing_journal = true;
  return c;
}

Result<PeriodFigures> SumPeriod(xbase::Table& chart, xbase::Table& postings, const PeriodRules& rules,
                                const PeriodCondition& condition,
                                const std::function<void(uint64_t, uint64_t)>& progress) {
  PeriodFigures out;
  // The chart with its opening as the rules leave it.
  xbase::FieldFinder cf(chart);
  const int fokszam = cf("FOKSZAM");
  const int nums[10] = {cf("NYTART"),         cf("NYKOV"),          cf("HETART", false),   cf("HEKOV", false),
                        cf("HALMTART"),       cf("HALMKOV"),        cf("DNYTART", false),  cf("DNYKOV", false),
                        cf("DHALMTART", false), cf("DHALMKOV", false)};
  ZV_RETURN_IF_ERROR(cf.status());
  std::unordered_map<std::string, size_t, BytesHash, std::equal_to<>> where;
  {
    xbase::RecordScanner scan(chart);
    while (scan.Next()) {
      if (scan.deleted()) continue;
      PeriodAccount a;
      a.recno = scan.recno();
      a.FOKSZAM = std::string(scan.Raw(fokszam));
      Decimal* into[10] = {&a.NYTART,  &a.NYKOV,  &a.HETART,  &a.HEKOV,     &a.HALMTART,
                           &a.HALMKOV, &a.DNYTART, &a.DNYKOV, &a.DHALMTART, &a.DHALMKOV};
      for (int i = 0; i < 10; ++i) {
        ZV_ASSIGN_OR_RETURN(*into[i], xbase::NumberOrZero(scan, nums[i]));
      }
      // Zero with two decimals, the scale of the figures set to it below.
      const Decimal zero = Decimal::FromUnits(0, 2);
      if (rules.currency) {
        if (rules.opening) {
          a.DHALMTART = a.DNYTART;
          a.DHALMKOV = a.DNYKOV;
        } else {
          a.DNYTART = a.DNYKOV = a.DHALMTART = a.DHALMKOV = zero;
        }
      } else if (rules.NYBE) {
        if (rules.opening) {
          a.HALMTART = a.NYTART + (rules.HEVES ? a.HETART : zero);
          a.HALMKOV = a.NYKOV + (rules.HEVES ? a.HEKOV : zero);
        } else {
          a.HALMTART = a.HALMKOV = zero;
        }
      } else if (rules.opening) {
        a.HALMTART = a.NYTART;
        a.HALMKOV = a.NYKOV;
      } else {
        a.NYTART = a.NYKOV = a.HALMTART = a.HALMKOV = zero;
      }
      where.try_emplace(a.FOKSZAM, out.accounts.size());
      out.accounts.push_back(std::move(a));
    }
    ZV_RETURN_IF_ERROR(scan.status());
  }

  // One pass over the postings, summing per account.
  xbase::FieldFinder pf(postings);
  const int p_fokszam = pf("FOKSZAM"), honap = pf("HONAP"), naplo = pf("NAPLO"), egyseg = pf("EGYSEG"),
            tartozik = pf("TARTOZIK"), kovetel = pf("KOVETEL"), darf = pf("DARF", rules.currency);
  ZV_RETURN_IF_ERROR(pf.status());
  std::vector<Sums> sums(out.accounts.size());
  std::set<std::string> missing;
  xbase::RecordScanner scan(postings);
  const uint64_t total = scan.count();
  uint64_t done = 0;
  std::string last_key;
  Sums* last = nullptr;
  bool last_missing = false;
  while (scan.Next()) {
    // Progress is reported every 4096 records read, deleted ones included, and once more with the
    // total after the scan.
    if (progress && (++done & 0xFFF) == 0) progress(done, total);
    if (scan.deleted()) continue;
    const std::string_view account = scan.Raw(p_fokszam);
    // Consecutive postings of the same account reuse the previous lookup.
    if (last_key != account) {
      last_key.assign(account);
      auto it = where.find(account);
      last_missing = it == where.end();
      last = last_missing ? nullptr : &sums[it->second];
      // An unknown account is recorded even when none of its postings meet the condition. The set
      // sorts and deduplicates the names.
      if (last_missing) missing.insert(AllTrim(account));
    }
    if (!condition.Holds(scan.Raw(honap), scan.Raw(naplo), scan.Raw(egyseg))) continue;
    // The count includes counted postings of accounts missing from the chart.
    ++out.postings_counted;
    if (last_missing) continue;
    ZV_ASSIGN_OR_RETURN(int64_t debit, scan.Units(tartozik));
    ZV_ASSIGN_OR_RETURN(int64_t credit, scan.Units(kovetel));
    if (rules.currency) {
      ZV_ASSIGN_OR_RETURN(Decimal rate, scan.Number(darf));
      // Example: 100.00 (10000 units) at rate 4 becomes 25.00, which is 2500 units.
      if (debit != 0) debit = Decimal::Divide(Decimal::FromUnits(debit, 2), rate, 2).units();
      if (credit != 0) credit = Decimal::Divide(Decimal::FromUnits(credit, 2), rate, 2).units();
    }
    last->debit += debit;
    last->credit += credit;
  }
  ZV_RETURN_IF_ERROR(scan.status());
  if (progress) progress(total, total);
  // The sums are added on top of the opening set during the chart scan.
  for (size_t i = 0; i < sums.size(); ++i) {
    PeriodAccount& a = out.accounts[i];
    if (rules.currency) {
      a.DHALMTART += Decimal::FromUnits(sums[i].debit, 2);
      a.DHALMKOV += Decimal::FromUnits(sums[i].credit, 2);
    } else {
      a.HALMTART += Decimal::FromUnits(sums[i].debit, 2);
      a.HALMKOV += Decimal::FromUnits(sums[i].credit, 2);
    }
  }
  out.missing.assign(missing.begin(), missing.end());
  return out;
}

}  // namespace zv::store
