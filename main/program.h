// The program as the entry runs it: the start-up with the services of the
// layers above the run-wide state wired in (the directory scheme and the
// layout check of the catalogue, the opening of the company year, the
// console on the terminal).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "app/operations.h"
#include "app/run.h"
#include "app/startup.h"
#include "util/batch.h"
#include "util/status.h"

namespace zv {

// The start-up's services for the real program.  `make_backend` is the
// terminal; tests put a headless console in its place.
app::StartupHooks ProgramHooks();

// The start-up's step 17: KARBAN(HALO, false, true) (store/karban.h) opens
// the company year's tables in their work areas (shared in network mode),
// converts old layouts, rebuilds missing indexes and loads the constants.
// A table another workstation holds gives kSharing with the message
// "Más matatja!  " + path.
Status OpenCompanyYear(app::Run& run);

// Every operation of the program: those of app/ and the layers below it,
// of maintenance, posting and backup (store/), of voucher entry (entry/)
// and of the reports (reports/).  docs/menu-items.md lists the menu items
// still waiting among them.
app::Operations ProgramOperations();

// Every batch command of the program (`zarevov --batch NAME ...`): the
// tables of the subsystems joined, in the order of the layers.
std::span<const BatchCommand> ProgramBatchCommands();

// `zarevov WHERE ATEV`: sets up the error handler and runs the program;
// returns the exit code.
int ZarevovMain(const std::vector<std::string>& args);

}  // namespace zv
