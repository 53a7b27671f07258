// Maintenance of a company year (KARBAN): every table of the run opened in
// its fixed work area under its fixed alias, old layouts converted (STRUK),
// missing or outdated indexes rebuilt, deleted records packed, a few known
// data defects repaired, missing tables created and the company constants
// loaded; then the steps the subsystems above add (run.maintenance_steps:
// the VAT return's tables, vat/bevsorbe.h).
//
// Work areas after KARBAN: 1 fkszam, 2 fkforw (orders fkfw1, fkfw2),
// 3 fkszfo, 4 fkgyuk (with MGI or EGYSES), 5 fknagy, 6 fkmerl, 7 fkerki,
// 9 fksablon; the selected area is 1.  What the catalogue says about each
// table (file name, alias, area, layout, index files and keys, progress box
// captions, creation) is asked from the catalogue.
//
// A table the run needs that does not open within its attempts comes back
// as kSharing carrying "Más matatja!  " + path; the caller ends the program
// (HQUIT).  Conversions are crash-safe (store/struk.h); a half-done one is
// finished or undone before the company year's tables are opened.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/operations.h"
#include "app/run.h"
#include "util/status.h"
#include "xbase/netuse.h"

namespace zv::store {

// The passes of full maintenance over the voucher lines read a table of
// at least twice `records` records in parallel parts of at least `records`
// each, one per processor (at least two); gives the size before.  Tests make it
// small.
uint32_t SetLineScanPart(uint32_t records);

// KARBAN(OM, KELLI, KELLST): OM opens shared, KELLI deletes every index file
// of the company year first, KELLST checks layouts, packs and repairs (only
// in local mode or when the tables are opened exclusively).  The steps of
// run.maintenance_steps come last; the first that fails ends the run with
// its status.
Status KARBAN(app::Run& run, bool OM, bool KELLI, bool KELLST, xbase::Waiter* waiter = nullptr);

// Registers "KARBAN" (argument: three letters "T"/"F" for OM, KELLI and
// KELLST; a table that does not open ends the program) for the operations
// that reopen the company year, the maintenance menu item among them.
void RegisterMaintenanceOperations(app::Operations& ops);

}  // namespace zv::store
