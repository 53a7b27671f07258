// The field checks of the forms that test a key against a table's order:
// a new key must be unique (IDXJO), a reference must exist (TORZSJO).
// Both work on the tables the maintenance run (KARBAN) opened.
#pragma once

#include <string_view>

#include "app/run.h"
#include "xbase/value.h"

namespace zv::store {

// IDXJO(key): a key that must be unique in the selected table's current
// order.  `KERES`: the form is searching (anything goes); `FELVITEL`: a
// record is being added.  Refuses an empty key, and a key found on another
// record with "Ez már volt. Nem lehet újra felvinni !" on the message row.
bool IDXJO(app::Run& run, const xbase::Value& key, bool KERES, bool FELVITEL);

// TORZSJO(table [, row]): `value` must exist in the order of `table`
// (fkszam or fkgyuk); "Nincs ilyen " + noun + " !" otherwise.  For fkgyuk
// with a row (>= 0) the code's name is shown at that row, column 30.  The
// selected work area is kept.
bool TORZSJO(app::Run& run, std::string_view table, const xbase::Value& value, bool KERES, int row = -1);

}  // namespace zv::store
