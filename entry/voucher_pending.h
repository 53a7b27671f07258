// The places of the voucher-line form where the invoice, VAT, currency,
// help and items-table rules plug in.  None of these rules is built yet:
// each function below names what it will do and, until then, accepts (or,
// for an entry condition, offers the field).  The form calls them where the
// rule belongs, so building a rule means filling in its function here.
//
// Every function gets the editor (run, image, entry state) and the running
// form; they are not called in search mode unless said otherwise.
#pragma once

#include <string_view>

#include "entry/editor.h"
#include "ui/form.h"

namespace zv::entry::pending {

// Whether an invoice field is offered outside search mode: the invoice type
// is skipped on bank lines unless cash-accounting VAT is on; the partner
// account only on invoice lines of the cash journal (or bank with cash
// accounting) or with a VAT account on the line; before 2020 the partner
// name and tax number only when the partner account is empty on a cash
// line.  `field` is the image variable ("XSZT").  Offers every field now.
bool InvoiceFieldWanted(Editor& ed, std::string_view field);

// SZT, after the list check: what the invoice type sets off.
bool InvoiceTypeRules(Editor& ed, Form& form);
// HOSSZUSZ: the invoice looked up on a bank line, the voucher number (typed
// as "v") and the short number formed from the long one.
bool LongInvoiceNumberRules(Editor& ed, Form& form);
// SZAMSZ, after right alignment: the settlement lookup (SZAMEGJ) of the
// invoice a bank line pays, with its amount and partner on row 5.
bool SettlementLookup(Editor& ed, Form& form);
// KOR: the correction kind from its list.
bool CorrectionKindRules(Editor& ed, Form& form);
// ELOZMSZ: the previous invoice of a correction.
bool PreviousInvoiceRules(Editor& ed, Form& form);

// ELLENSZLA, last: the currency proposed from the accounts (DVZAJ).
bool CurrencyProposal(Editor& ed, Form& form);
// DVZ, after the list check: inflow or outflow of the currency account,
// the rate of the day or the average rate (MDAJA).
bool CurrencyRules(Editor& ed, Form& form);
// DEVERT and DARF: the currency amount and the rate kept consistent with
// the forint amount.
bool CurrencyAmountRules(Editor& ed, Form& form);
bool ExchangeRateRules(Editor& ed, Form& form);
// ERTEK, after the tally display: the currency amount and the average rate
// of the line (DEVERTEK, BEVDARFSZ).
bool AmountCurrencyRules(Editor& ed, Form& form);

// AFAKULCS: the base/tax mark proposal and the invoice type / VAT code
// warning (AHOAJ).
bool VatCodeRules(Editor& ed, Form& form);
// ALAD, after the list check: a mark needs a VAT code; the VAT-return row
// proposal (BESAJ).
bool BaseTaxMarkRules(Editor& ed, Form& form);
// BSE, after the list check: the warning on a supplier under the simplified
// entrepreneurs' tax (AMBST; AMBSE on the typed tax number before 2020).
bool ReturnRowRules(Editor& ed, Form& form);
// REND: marking the paid invoice settled (RENDJEL).
bool SettledMarkRules(Editor& ed, Form& form);
// TELJDAT: F8 types the fulfilment date once it is set; before 2013 the
// fulfilment date proposal.
bool FulfilmentDateRules(Editor& ed, Form& form);
// F78: the reverse-charge sheet of the line.
bool ReverseChargeRules(Editor& ed, Form& form);

// The editors F1 opens on a field of the line (the help, help.h, calls
// them): each works on the field `target` edits and answers true once it
// is built.  Until then they answer false and F1 shows the key help.
//   GrossNetSplit        the amount (from 2013): the gross/net VAT split of
//                        the amount, a pick list of the split entries TAFA
//   PreviousInvoiceList  ELOZMSZ (from 2020, work file): the previous
//                        invoices of a correction, in m65e2 of the period
//   ReverseChargeSheets  F78: the reverse-charge sheets a657/a658 of the
//                        period
bool GrossNetSplit(app::Run& run, EditTarget& target);
bool PreviousInvoiceList(app::Run& run, EditTarget& target);
bool ReverseChargeSheets(app::Run& run, EditTarget& target);

// The items-table stop, left with any key: BIZTETKI draws the voucher
// items table of the current voucher.  Draws nothing now.
bool BIZTETKI(Editor& ed, Form& form);

// Whether the company has the items-table stop: the items table follows
// every line (KBTMJ "I", or KBTMJ empty on the large screen), or
// reverse-charge sheets are available (FORDOS).
bool ItemsTableSwitchedOn(const app::Run& run);

// Whether the voucher items table is built, so that BIZTETKI (the form's
// and the editor's) draws it.  Not yet: until it is, the items-table stops
// are left out, as they would cost a key and show nothing.
bool ItemsTableBuilt();

// Whether the items-table stop is made (the last stop of the voucher form,
// and the stop after a stored or modified line): switched on and built.
bool ItemsTableStopWanted(const app::Run& run);

}  // namespace zv::entry::pending
