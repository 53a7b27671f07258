/*
 * Stateless checks and proposals for one voucher line, each deciding from its arguments alone.
 * Text inputs are trimmed (RTrim or AllTrim) before any comparison, so the trailing blanks of
 * fixed-width fields never change a result. Account classes are judged by first characters only:
 * ClassIn by the first non-blank character, NAPTIP by the first three.
 */
#include "entry/voucher_rules.h"

#include <cctype>

#include "app/journals.h"
#include "app/value_lists.h"
#include "util/cp852.h"
#include "util/picture.h"
#include "util/text.h"

namespace zv::entry {
namespace {

// The first character of an account, or 0 for an empty one (so that an
// empty account never matches a class).
char FirstDigit(std::string_view account) {
  // Leading blanks are dropped first, so " 512" still counts as class 5.
  const std::string a = AllTrim(account);
  return a.empty() ? '\0' : a[0];
}

// True when the account's first character is one of the digits in `classes`; for example "512"
// with "58" is true and "612" is false.
bool ClassIn(std::string_view account, std::string_view classes) {
  const char c = FirstDigit(account);
  return c != '\0' && classes.find(c) != std::string_view::npos;
}

}  // namespace

bool JournalAccepted(const std::vector<std::string>& KNAPLO, std::string_view NAPLO) {
  const std::string code = RTrim(NAPLO);
  if (code.empty()) return true;
  // The reserved codes are refused before the list lookup, so listing them in KNAPLO does not make
  // them acceptable.
  if (code == "4" || code == "8" || code == "9") return false;
  return app::InValueList(KNAPLO, code);
}

std::string JournalName(const std::vector<std::string>& KNAPLO, std::string_view NAPLO) {
  const std::string code = RTrim(NAPLO);
  if (code.empty()) return {};
  const int i = app::FindInValueList(KNAPLO, code);
  // A negative index from FindInValueList means the code is not in the list and gives an empty
  // name.
  return i < 0 ? std::string() : AllTrim(Substr(KNAPLO[static_cast<size_t>(i)], 4, 10));
}

bool VatMonthAccepted(std::string_view AFAHO) {
  // Exactly two digits are required, so "1", " 1" or "1a" fail.
  if (AFAHO.size() != 2 || !std::isdigit(static_cast<unsigned char>(AFAHO[0])) ||
      !std::isdigit(static_cast<unsigned char>(AFAHO[1]))) {
    return false;
  }
  // With two digits on both sides, the string comparison matches the numeric one: "09" passes and
  // "14" fails.
  return AFAHO <= "13";
}

std::string NAPTIP(const std::vector<std::string>& KNBA, std::string_view FOKSZAM, std::string_view ELLENSZLA) {
  // An account shorter than three characters after trimming fails the size check below and is
  // never looked up.
  const std::string fk = Left(AllTrim(FOKSZAM), 3);
  const std::string ell = Left(AllTrim(ELLENSZLA), 3);
  // The order decides ties: an account that is in the groups of both "7" and "2" gets "7".
  for (char journal : std::string_view("072156")) {
    const size_t j = static_cast<size_t>(journal - '0');
    // Journals with no group string, or an empty one, are skipped.
    if (j >= KNBA.size() || KNBA[j].empty()) continue;
    if ((fk.size() == 3 && app::InKnba(KNBA[j], fk)) || (ell.size() == 3 && app::InKnba(KNBA[j], ell))) {
      return std::string(1, journal);
    }
  }
  return "3";
}

bool AmountInRange(Decimal ERTEK) {
  // Both bounds are exclusive, so -99,999,999,999 itself is refused, and so is zero.
  return !ERTEK.IsZero() && ERTEK > Decimal::FromInt(-99'999'999'999) && ERTEK < Decimal::FromInt(100'000'000'000);
}

bool ConsolidationMarkAccepted(std::string_view VON, std::string_view ZVON) {
  const std::string mark = AllTrim(VON);
  if (mark != "" && mark != "F" && mark != "E") return false;
  const std::string before = AllTrim(ZVON);
  // After "F", only "F" or blank passes: VON "E" with ZVON "F" is refused.
  return before.empty() || mark.empty() || mark == before;
}

CostVerdict KTGN(std::string_view FOKSZAM, std::string_view ELLENSZLA, std::string_view KTGNEM, bool ELKTGN,
                 std::string_view HATHET, std::string_view OTOS) {
  const bool empty = AllTrim(KTGNEM).empty();
  if (ELKTGN) {
    // Class 5 is the primary cost ledger: the cost code is a cost centre or
    // bearer of the classes 6-7.
    if (!ClassIn(ELLENSZLA, OTOS) && !ClassIn(FOKSZAM, OTOS)) return {empty, {}};
    if (empty) {
      // A blank code is accepted either way; the warning appears only when exactly one account is
      // in OTOS, for example FOKSZAM "512" and ELLENSZLA "311" with OTOS "58".
      const bool both = ClassIn(ELLENSZLA, OTOS) && ClassIn(FOKSZAM, OTOS);
      return {true, both ? std::string() : Cp852Literal("Hiányzik a költségkód !")};
    }
    // A filled cost code must start with one of the HATHET digits.
    return {ClassIn(KTGNEM, HATHET), {}};
  }
  if (!ClassIn(ELLENSZLA, HATHET) && !ClassIn(FOKSZAM, HATHET)) return {empty, {}};
  if (empty) {
    // A blank cost type draws no warning when either account is of class 8.
    const bool eight = FirstDigit(ELLENSZLA) == '8' || FirstDigit(FOKSZAM) == '8';
    return {true, eight ? std::string() : Cp852Literal("Hiányzik a költségnem!")};
  }
  const char c = FirstDigit(KTGNEM);
  // A filled cost type must start with 5 or 8.
  return {c == '5' || c == '8', {}};
}

std::optional<TallyShown> BosTotals(std::string_view XXFK, Decimal XXT, Decimal XXK, std::string_view VON,
                                    std::string_view FOKSZAM, std::string_view ELLENSZLA, std::string_view JELL,
                                    Decimal ERTEK) {
  if (XXT.IsZero() && XXK.IsZero()) return std::nullopt;
  TallyShown shown{XXT, XXK};
  const std::string account = RTrim(XXFK);
  // With a blank mark or no tally account, the stored totals are shown unchanged.
  if (AllTrim(VON).empty() || account.empty()) return shown;
  const std::string side = RTrim(JELL);
  const bool on_fk = RTrim(FOKSZAM) == account;
  const bool on_ell = RTrim(ELLENSZLA) == account;
  // A line whose accounts both differ from XXFK, or whose JELL is neither "T" nor "K", leaves both
  // totals as stored.
  if ((on_fk && side == "T") || (on_ell && side == "K")) {
    shown.debit += ERTEK;
  } else if ((on_fk && side == "K") || (on_ell && side == "T")) {
    shown.credit += ERTEK;
  }
  return shown;
}

std::string TallyText(std::string_view XXFK, Decimal debit, Decimal credit) {
  static constexpr std::string_view kTotal = "@E 99999999999.99";
  // The account is padded to 8 characters so that the totals keep their columns.
  return " " + PadRight(XXFK, 8) + " T" + Transform(debit, kTotal) + "  K" + Transform(credit, kTotal) + " ";
}

bool WantsClosingProposal(std::string_view NAPLO, std::string_view ELLENSZLA) {
  if (RTrim(NAPLO) != "7") return false;
  const std::string counter = AllTrim(ELLENSZLA);
  // A counter account such as "491" or a blank one asks for the proposal; "591" does not.
  return counter.empty() || StartsWith(counter, "49");
}

std::optional<ClosingProposal> ZARAJANL(Decimal HALMTART, Decimal HALMKOV) {
  const Decimal balance = HALMTART - HALMKOV;
  if (balance.IsZero()) return std::nullopt;
  // A debit surplus is proposed as a credit: HALMTART 1000 and HALMKOV 400 give "K" 600, while the
  // reverse gives "T" 600.
  if (balance.Sign() > 0) return ClosingProposal{"K", balance};
  return ClosingProposal{"T", -balance};
}

}  // namespace zv::entry
