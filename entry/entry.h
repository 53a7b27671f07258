// The voucher entry subsystem as the program sees it: its operations and
// what start-up prepares for it.
#pragma once

#include "app/operations.h"
#include "app/run.h"

namespace zv::entry {

// FELVITEL, KERESES and the operations of the chart of accounts.
void RegisterEntryOperations(app::Operations& ops);

// At start-up, once the company year is open: the account lists, the
// partner-name list and the entry keys (F9, F10, F1 and Shift+F2).  The posted lines of the
// year not opening ends the program ("Más matatja!  " + file).  `ops` must
// hold the entry operations.
void StartEntry(app::Run& run, app::Operations& ops);

}  // namespace zv::entry
