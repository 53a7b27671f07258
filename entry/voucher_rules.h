// The rules of the voucher-line form that depend on nothing but their
// inputs: the journal and month checks, the journal proposal from the
// accounts (NAPTIP), the cost rule (KTGN), the amount limits, the
// consolidation mark, the consolidation tally shown on the amount (BOS) and
// the closing proposal (ZARAJANL).  The form (voucher_form.cpp) feeds them
// from the record image and the run; texts are code page 852.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/decimal.h"

namespace zv::entry {

// NAPLO: empty, or a code of the journal list `KNAPLO`, and never "4", "8"
// or "9" (the cost journals are made by the posting run only).
bool JournalAccepted(const std::vector<std::string>& KNAPLO, std::string_view NAPLO);

// The name NAPKI shows for a journal: characters 4-13 of its list entry,
// trimmed; "" for an empty or unknown code.
std::string JournalName(const std::vector<std::string>& KNAPLO, std::string_view NAPLO);

// AFAHO, when filled: the VAT month, two digits from "00" to "13".  (The
// month HONAP of the line follows app::MonthOfBusinessYear.)
bool VatMonthAccepted(std::string_view AFAHO);

// NAPTIP: the journal of a line from its accounts.  `KNBA[j]` holds the
// comma-terminated account groups of journal code j.  The first three
// characters of either account are looked up in the groups of journal
// "0", "7", "2", "1", "5", "6" in that order; the first hit decides,
// otherwise "3".
std::string NAPTIP(const std::vector<std::string>& KNBA, std::string_view FOKSZAM, std::string_view ELLENSZLA);

// ERTEK: not zero, above -99,999,999,999 and below 100,000,000,000.
bool AmountInRange(Decimal ERTEK);

// VON: blank, "F" or "E"; after a line of the voucher that carried a mark
// (`ZVON` not blank) only that mark or blank.
bool ConsolidationMarkAccepted(std::string_view VON, std::string_view ZVON);

// KTGN: the cost field against the two accounts.  `HATHET` and `OTOS` are
// the first digits of the cost classes ("67"/"678", "5"/"58").
struct CostVerdict {
  bool accepted = false;
  // A warning shown while the value is accepted ("" for none).
  std::string warning;
};
CostVerdict KTGN(std::string_view FOKSZAM, std::string_view ELLENSZLA, std::string_view KTGNEM, bool ELKTGN,
                 std::string_view HATHET, std::string_view OTOS);

// BOS: the consolidation tally with the current line counted in.  Nothing
// is shown while both stored totals are zero.  The line counts when its
// mark is not blank and it books on `XXFK`: debit when `XXFK` is its
// FOKSZAM with JELL "T" or its ELLENSZLA with JELL "K", credit otherwise.
struct TallyShown {
  Decimal debit;
  Decimal credit;
};
std::optional<TallyShown> BosTotals(std::string_view XXFK, Decimal XXT, Decimal XXK, std::string_view VON,
                                    std::string_view FOKSZAM, std::string_view ELLENSZLA, std::string_view JELL,
                                    Decimal ERTEK);

// The tally as row 16 shows it from column 36, in the entry form and on the
// editor's screen alike: " " + XXFK + " T" + debit + "  K" + credit + " ",
// the totals with 11 integer digits and 2 decimals in the European picture
// (decimal comma) of every amount on the screen.
std::string TallyText(std::string_view XXFK, Decimal debit, Decimal credit);

// ZARAJANL: the closing proposal is made on the closing journal "7" when
// the counter account is empty or begins with "49".
bool WantsClosingProposal(std::string_view NAPLO, std::string_view ELLENSZLA);
// The side and amount that zero the account's cumulative balance; none for
// a zero balance.
struct ClosingProposal {
  std::string JELL;
  Decimal ERTEK;
};
std::optional<ClosingProposal> ZARAJANL(Decimal HALMTART, Decimal HALMKOV);

}  // namespace zv::entry
