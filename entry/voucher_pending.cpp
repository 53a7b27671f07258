/*
 * Answers for the form's rule hooks and F1 editors. Each entry hook returns true, so the form
 * accepts and offers every field, while each F1 editor returns false, so F1 falls back to the key
 * help. ItemsTableBuilt returns false, so ItemsTableStopWanted is false whatever
 * ItemsTableSwitchedOn decides from the settings.
 */
#include "entry/voucher_pending.h"

#include "app/run.h"
#include "util/text.h"

namespace zv::entry::pending {

// Not built yet: each accepts, as its header comment says.
bool InvoiceFieldWanted(Editor&, std::string_view) { return true; }
bool InvoiceTypeRules(Editor&, Form&) { return true; }
bool LongInvoiceNumberRules(Editor&, Form&) { return true; }
bool SettlementLookup(Editor&, Form&) { return true; }
bool CorrectionKindRules(Editor&, Form&) { return true; }
bool PreviousInvoiceRules(Editor&, Form&) { return true; }
bool CurrencyProposal(Editor&, Form&) { return true; }
bool CurrencyRules(Editor&, Form&) { return true; }
bool CurrencyAmountRules(Editor&, Form&) { return true; }
bool ExchangeRateRules(Editor&, Form&) { return true; }
bool AmountCurrencyRules(Editor&, Form&) { return true; }
bool VatCodeRules(Editor&, Form&) { return true; }
bool BaseTaxMarkRules(Editor&, Form&) { return true; }
bool ReturnRowRules(Editor&, Form&) { return true; }
bool SettledMarkRules(Editor&, Form&) { return true; }
bool FulfilmentDateRules(Editor&, Form&) { return true; }
bool ReverseChargeRules(Editor&, Form&) { return true; }
bool BIZTETKI(Editor&, Form&) { return true; }
bool GrossNetSplit(app::Run&, EditTarget&) { return false; }
bool PreviousInvoiceList(app::Run&, EditTarget&) { return false; }
bool ReverseChargeSheets(app::Run&, EditTarget&) { return false; }
bool ItemsTableBuilt() { return false; }

bool ItemsTableSwitchedOn(const app::Run& run) {
  // KBTMJ is trimmed first, so a blank setting counts as empty.
  const std::string kbtmj = AllTrim(run.settings.KBTMJ);
  // Large is measured by column count: the 96-column console qualifies, and the standard console
  // does not.
  const bool large = run.screen.MXO >= 95;
  // "I", or FORDOS, switches the stop on. An empty KBTMJ does so only on a large screen, so "N" on
  // a large screen gives false unless FORDOS is set.
  return kbtmj == "I" || run.settings.FORDOS || (kbtmj.empty() && large);
}

bool ItemsTableStopWanted(const app::Run& run) { return ItemsTableSwitchedOn(run) && ItemsTableBuilt(); }

}  // namespace zv::entry::pending
