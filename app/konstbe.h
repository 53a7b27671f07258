// The company-constants form (`KONSTBE`, Törzsadatok / Konstansok): four
// pages over the record image of `konst`yy.
//
// The form opens the constants table, loads the record into its "X"
// variables and shows page 1.  The action bar under each page offers
// "Javít" (edit the fields of the page, with each field's entry condition
// and check), "Előző kép" / "Következő kép" (the pages) and "Tovább".  Esc
// while editing asks "Vissza a menühöz:"; "Igen" leaves the whole form and
// nothing is written.  Leaving by "Tovább" or Esc on the bar writes the
// record under a record lock (a lock not obtained keeps the old record:
// "Más matatja!  Marad a régi!"), derives the settings again (`BEALLIT`),
// closes the table and selects the chart of accounts.
//
// The form edits copies of the "X" variables; they reach the run's
// variables only when the record is written, so leaving with Esc leaves the
// run's constants as they were.
#pragma once

#include <string>
#include <string_view>

#include "xbase/netuse.h"

namespace zv::app {

struct Run;
class Operations;

// KONSTBE.  A constants table that does not open ends the program through
// HQUIT after "Más matatja!  " + its path.  `waiter` is the wait between
// open and lock retries (a real sleep when null).  Returns true.
bool KONSTBE(Run& run, xbase::Waiter* waiter = nullptr);

// The name of the annual report's OBR file shown on page 3: the trimmed short
// company name without double quotes and dots, blanks turned into "_", then
// "_" + MUEV + ".obr".
std::string ObrFileName(std::string_view CNEVR, std::string_view MUEV);

// Registers "KONSTBE".
void RegisterKonstbe(Operations& ops);

}  // namespace zv::app
