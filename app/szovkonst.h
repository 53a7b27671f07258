// Text constants (F2, `SZOVKONST`): a list of the stored texts of `szoveg`
// over the screen, from which Enter types the highlighted text into the
// text field being edited.
//
// The list works only in a field whose variable is named "X..." or "Q..."
// and holds text; anywhere else F2 does nothing.  It is ordered by the
// code `SZR`; a letter or digit jumps to the first code beginning with it,
// Esc closes it without a change.  While it is open F1, F2, PgUp and PgDn
// do nothing else; the screen and the cursor come back afterwards.
#pragma once

#include "term/console.h"
#include "xbase/netuse.h"

namespace zv::app {

struct Run;

// SZOVKONST for the field being edited (none: nothing happens).  A text
// table that does not open ends the program through HQUIT after
// "Más matatja!  " + its path.
void SZOVKONST(Run& run, EditTarget* field, xbase::Waiter* waiter = nullptr);

// Binds F2 to SZOVKONST for the whole run.
void BindTextConstantKey(Run& run);

}  // namespace zv::app
