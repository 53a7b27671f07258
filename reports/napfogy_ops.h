// The journal turnover summary from the journal table's menu (NAPFOGY,
// " 3  Lista" of the journals) and from the command line
// (`zarevov --batch napfogy WHERE ATEV ...`).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "app/operations.h"
#include "app/run.h"
#include "reports/napfogy.h"
#include "util/batch.h"

namespace zv::reports {

// The run's settings of the summary: the business year, the working month,
// the journals' value list, the printer and the pictures.
NapFogySettings NapFogySettingsOf(app::Run& run);

// NAPFOGY on the console: the output target, the summary, the file
// delivered.
void NAPFOGY(app::Run& run);

// Registers NAPFOGY.
void RegisterNapFogyOperations(app::Operations& ops);

// `zarevov --batch napfogy WHERE ATEV [--out FILE.prn] [--pdf [OUT.pdf]]
// [--csv FILE]`.  Exit 0 done, 2 refused, 1 an error.
int NapFogyBatchMain(const std::vector<std::string>& args);

// The batch commands of the summary: "napfogy".
std::span<const BatchCommand> NapFogyBatchCommands();

}  // namespace zv::reports
