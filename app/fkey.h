// The texts of the function keys F3-F7 (table `fkey`, one record): each key
// types its stored text into the field being edited.
//
//   FKEYBE   assigns the trimmed texts of F3-F7 to the keys (at start-up
//            and after every change of the texts); without fkey.dbf in the
//            company year nothing is assigned.
//   FKEYMOD  the edit window of the texts (Törzsadatok / Szövegek /
//            "2  F3-F8"); saving always empties F8, which no key types.
#pragma once

#include "xbase/netuse.h"

namespace zv::app {

struct Run;
class Operations;

// A table that another workstation keeps through every attempt ends the
// program through HQUIT after "Más matatja!  " + its path.
void FKEYBE(Run& run, xbase::Waiter* waiter = nullptr);

// The texts in a box over rows 16-22, columns 41-78, written back under a
// record lock ("Más matatja!  Marad a régi!" when the lock is not obtained).
// A table that another workstation keeps gives "Más matatja!  " + its path,
// a missing one "Hiányzik a file: " + its path, and it returns.
// Returns true.
bool FKEYMOD(Run& run, xbase::Waiter* waiter = nullptr);

// Registers "FKEYMOD".
void RegisterFkey(Operations& ops);

}  // namespace zv::app
