// The list browsers over the table of the selected work area, each a grid
// with KEPAR (kepar.h) as its key routine.  Each starts with a queued PgUp,
// so that the grid opens at the top, and keeps PgUp and PgDn to the grid
// while it runs.
//
//   SZBONGESZ  text constants and templates: "Esc  -  kilépés" centred on
//              the last row (on the text constants with ". A kód első
//              számjegy, betű kereshető."), a single box from row 4 to the
//              second-last row, 39 columns wide at the right on the text
//              constants, else the whole width
//   DBONGESZ   exchange rates: "Ctrl/T - törlés      Esc  -  kilépés" 40
//              columns from the right on the last row; a box from row 4, 49
//              columns from the right; "Dátum" and the company's four
//              currency codes as column titles
//   IBONGESZ   bank import lines: "Ctrl T - törlés      Esc - kilépés"
//              centred above the last row, the bank's name (when given)
//              centred on row 4, a box from row 5 to the third-last row
#pragma once

#include <string_view>

#include "xbase/netuse.h"

namespace zv::app {

struct Run;
class Operations;

void SZBONGESZ(Run& run, xbase::Waiter* waiter = nullptr);
void DBONGESZ(Run& run, xbase::Waiter* waiter = nullptr);
// `bank`: the bank's name its caller found in the bank list; empty shows
// none.
void IBONGESZ(Run& run, std::string_view bank, xbase::Waiter* waiter = nullptr);

// Registers "SZBONGESZ", "DBONGESZ" and "IBONGESZ" (the argument: the
// bank's name).
void RegisterListBrowsers(Operations& ops);

}  // namespace zv::app
