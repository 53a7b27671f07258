// The period sums: every account of a chart with the cumulative figures of
// a chosen set of its year's ledger postings in place of the posted ones.
//
// Posting keeps the cumulative debit and credit of each account in the
// chart (fkszam) for the whole year.  A report of a range of months, or of
// the year without its closing entries, and the year change's opening from
// the balances before closing, need the same figures for a part of the
// postings.  SumPeriod gives them from three things: the chart, the
// postings (fkszfo) and a condition on the postings.  It reads both tables
// once, in file order, and changes neither.
//
// The cumulative fields start from the opening as the rules say (the
// opening typed on the accounts, with the prior cumulative figures when the
// company keeps them, or nothing), and the debit and credit of every
// posting that meets the condition are added to its account's, converted
// into the foreign currency by the posting's rate for a currency report.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "util/decimal.h"
#include "util/status.h"
#include "xbase/table.h"

namespace zv::store {

// Which postings count (CONDI): a predicate over a posting's month,
// journal and unit, with its values bound here and never turned into
// expression text.
struct PeriodCondition {
  std::string from_month, to_month;     // two digits each; both empty: every month
  bool without_opening_journal = false;  // journal "0" left out
  bool without_closing_journal = false;  // journal "7" left out
  // The unit code (trimmed): "?" matches any character of the posting's
  // unit, the other characters must equal its first ones; empty: all units.
  std::string unit;

  bool Holds(std::string_view HONAP, std::string_view NAPLO, std::string_view EGYSEG) const;

  // Months `from`-`to` (the business year's month numbers), journal "0"
  // left out when the opening stands in the accounts' opening fields.
  static PeriodCondition Months(std::string from, std::string to, bool without_opening_journal, std::string unit);
  // The whole year without the closing journal "7" and the opening
  // journal "0" (the opening comes from the accounts' opening fields).
  static PeriodCondition WithoutClosing();
};

// How the cumulative fields start before the postings are added.
struct PeriodRules {
  bool currency = false;  // the currency fields (DHALMTART/DHALMKOV); postings divided by their rate
  bool NYBE = false;      // opening balances typed on the accounts
  bool HEVES = false;     // prior cumulative figures kept (HETART/HEKOV)
  bool opening = false;   // the opening included (NYIS)
};

// An account of the chart with its period figures.
struct PeriodAccount {
  uint32_t recno = 0;   // its record in the chart
  std::string FOKSZAM;  // the field's bytes
  Decimal NYTART, NYKOV, HETART, HEKOV, HALMTART, HALMKOV, DNYTART, DNYKOV, DHALMTART, DHALMKOV;
};

struct PeriodFigures {
  std::vector<PeriodAccount> accounts;  // the live accounts, in file order
  // Accounts that have postings but are not in the chart (trimmed, in
  // account order): their sums are dropped.
  std::vector<std::string> missing;
  uint64_t postings_counted = 0;  // postings that met the condition
};

// The figures of every live account of `chart` from the postings of
// `postings` that meet `condition`.  Opening fields as the rules leave
// them:
//   currency: with the opening DHALMTART/DHALMKOV := DNYTART/DNYKOV,
//     without all four currency fields 0;
//   forint with NYBE: with the opening HALMTART/HALMKOV := NYTART/NYKOV
//     (+ HETART/HEKOV with HEVES), without HALMTART/HALMKOV := 0;
//   forint without NYBE: with the opening HALMTART/HALMKOV := NYTART/NYKOV,
//     without NYTART, NYKOV, HALMTART, HALMKOV := 0.
// Then each counted posting's TARTOZIK/KOVETEL (in currency divided by its
// DARF, rounded to 2 decimals, a zero rate giving 0) is added.  A posting
// of an account that occurs twice in the chart goes to its first record.
// `progress` is told the postings read of the total.  kCorrupt (file,
// record, field) for a figure that is no number.
Result<PeriodFigures> SumPeriod(xbase::Table& chart, xbase::Table& postings, const PeriodRules& rules,
                                const PeriodCondition& condition,
                                const std::function<void(uint64_t done, uint64_t total)>& progress = {});

}  // namespace zv::store
