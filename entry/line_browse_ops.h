// BONGESZ, the browse of the voucher lines on the screen ("Böngészés
// (munka)", "Böngészés (könyvelt)"), and its batch form `zarevov --batch
// lines`, which writes the lines the browse would show as CSV.
//
// The browse: the filter on the bottom row ("Biz.számtól:", "v    egy
// bizonylat:", "v    fk.szám:", line_browse.h), then the lines in a double
// frame from row 3, the record number and count on its top edge at the
// right, "Esc  -  kilépés" on the last row; VALTFUNC edits the cells
// (app/valtfunc.h).  On the posted lines the fields posting booked or
// copied into the postings are not edited, and a changed SZOVEG or SZAMSZ
// goes to the line's postings in the same locked step, so the ledger and
// the lines stay in step (booked figures are corrected after "Könyvelés
// felnyitása").
#pragma once

#include <span>
#include <string>
#include <vector>

#include "util/batch.h"
#include "xbase/netuse.h"

namespace zv::app {
struct Run;
class Operations;
}  // namespace zv::app

namespace zv::entry {

// `ARCH`: the posted lines (fkforg of the year, opened in a free work area,
// shared in network mode, closed afterwards); else the work file.
void BONGESZ(app::Run& run, bool ARCH, xbase::Waiter* waiter = nullptr);

// Registers "BONGESZ" (argument "KONYVELT": the posted lines).
void RegisterLineBrowseOperations(app::Operations& ops);

int LinesBatchMain(const std::vector<std::string>& args);
std::span<const BatchCommand> LineBrowseBatchCommands();

}  // namespace zv::entry
