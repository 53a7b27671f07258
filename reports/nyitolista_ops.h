// The list of opening balances from the menu (NYITOLISTA, "4  Nyitó adatok
// listája" of the chart of accounts) and from the command line
// (`zarevov --batch nyitolista WHERE ATEV ...`).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "app/operations.h"
#include "app/run.h"
#include "reports/nyitolista.h"
#include "util/batch.h"

namespace zv::reports {

// The run's settings of the list: the year's tables, the company name, the
// working date, the printer, the amount pictures.  The print file is the
// caller's.
NyitoListaSettings NyitoListaSettingsOf(app::Run& run);

// NYITOLISTA on the console: the output target, the list with its running
// count at the right of the bottom row, the file delivered.  The chart the
// run holds open is read through that open (store/year_tables.h).
void NYITOLISTA(app::Run& run);

// Registers NYITOLISTA.
void RegisterNyitoListaOperations(app::Operations& ops);

// `zarevov --batch nyitolista WHERE ATEV [--out FILE.prn] [--pdf [OUT.pdf]]
// [--csv FILE]`: the list into FILE.prn (default: the year's own print
// file, nyitol00.prn), its PDF (default beside it) and its accounts as
// CSV.  The names of the files written go to standard output.  Exit 0
// done, 2 refused (wrong arguments, no such company or year, the chart
// held by another workstation), 1 an error while reading or writing.
int NyitoListaBatchMain(const std::vector<std::string>& args);

// The batch commands of the list: "nyitolista".
std::span<const BatchCommand> NyitoListaBatchCommands();

}  // namespace zv::reports
