// F1 and Shift+F2 in every form: the look-ups and helps of the field being
// edited (HELP), and the customers or suppliers by name on the account
// fields (VSZNEVSOR).
//
// F1 finds what to offer from the field's name.  The look-up key is the
// name without a leading "X" or "Q" and without a trailing digit (XDVZ1 ->
// DVZ).  A field whose key is in TOMBOS gets a pick list of its value list
// (K + key; the account list KFOKSZAM on the account fields), a key in
// DBEDITES a browse of a table, and a few fields an editor of their own or
// an explanatory text; any other field the key help.  A menu gets its own
// line of help.  A value chosen is typed into the field as keys (Home, Del
// as many times as the field is long, the value), so that the field's own
// check runs as if the user had typed it; Esc anywhere takes nothing.
//
// While a help runs, Esc, F1, Shift+F2, Ctrl+W, PgUp and PgDn are taken
// from the hot keys and given back as they were; the screen and the cursor
// come back afterwards.  Tables opened for a look-up are closed again, and
// every work area it moved is put back on its record.
#pragma once

#include <string>
#include <string_view>

#include "app/run.h"
#include "term/console.h"

namespace zv::entry {

// The look-up key of a field (upper case): "XDVZ1" -> "DVZ", "QNAPLO" ->
// "NAPLO", "BIZSZAM" -> "BIZSZAM".
std::string HelpKey(std::string_view field);

// What F1 does on a field.
enum class HelpKind {
  kCodeList,          // a pick list of the value list K + key
  kAccountList,       // the account list KFOKSZAM (FOKSZAM, ELLENSZLA, KTGNEM, VSZFOKSZ, KRFOKSZ, DKFOKSZ)
  kTable,             // a browse of a table (DBEDITES)
  kAmount,            // the gross/net VAT split of the amount (from 2013)
  kPreviousInvoices,  // ELOZMSZ of the work file (from 2020)
  kReverseCharge,     // F78
  kMeralg,            // how the statement algorithms are written
  kMalgkiv,           // the accounts left out of an algorithm
  kFiles,             // the attachment files of the settings (TKIEGMF, TERFELF, TKVIZSF) and FXN
  kKeyHelp,           // every other field
};
// `field`: the variable being edited, upper case ("XNAPLO", or a grid
// cell's field name).  Code lists need a variable ("X" or "Q" first).
HelpKind HelpKindOf(const app::Run& run, std::string_view field);

// HELP: the help of the field `target` edits; with no field (a menu, a
// choice bar or a list waits, `procedure` names it) the menus' line of
// help.  Returns when the help is closed; a value chosen is then waiting
// in the keyboard queue.
void HELP(app::Run& run, std::string_view procedure, EditTarget* target);

// VSZNEVSOR (Shift+F2) on FOKSZAM, ELLENSZLA and VSZFOKSZ: the suppliers
// by name (KSABC) when the field's value begins with "4", else the
// customers (KVABC), in the place of the account list; the account number
// of the entry chosen is typed.  Other fields: nothing.
void VSZNEVSOR(app::Run& run, EditTarget* target);

// Binds F1 to HELP and Shift+F2 to VSZNEVSOR for the run (start-up).
void BindHelpKeys(app::Run& run);

// The key help, as its rows show it (rows 2-22 from column 8).
const std::vector<std::string>& KeyHelpLines();

}  // namespace zv::entry
