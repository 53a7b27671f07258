// The account sheet from the menu (SZAMLALAP, " 1  Főkönyvi számlalap" of
// the Kimutatások menu) and from the command line
// (`zarevov --batch szamlalap WHERE ATEV ...`).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "app/operations.h"
#include "app/run.h"
#include "reports/szamlalap.h"
#include "util/batch.h"

namespace zv::reports {

// The run's settings of the sheet: company switches, the sheet's
// constants (TKL, EKS, FOSSZ, DVZ1), the journals' account groups, the
// business year's months, the printer and the pictures.  The tables and
// the print file are the caller's.
SzamlaLapSettings SzamlaLapSettingsOf(app::Run& run);

// SZAMLALAP on the console: the output target, "Devizában:" (with a
// currency), "Mennyiségek kiíratása is:" (with quantities), the months,
// the accounts and the unit on the bottom line, the sheet with its
// progress bar, the file delivered.
void SZAMLALAP(app::Run& run);

// Registers SZAMLALAP.
void RegisterSzamlaLapOperations(app::Operations& ops);

// `zarevov --batch szamlalap WHERE ATEV [--months MM-MM] [--accounts
// FROM-TO] [--unit CODE] [--currency no|also|only] [--quantities]
// [--out FILE.prn] [--pdf [OUT.pdf]] [--csv FILE]`.  Exit 0 done, 2
// refused ("Nincs! ..." and the like), 1 an error.
int SzamlaLapBatchMain(const std::vector<std::string>& args);

// The batch commands of the sheet: "szamlalap".
std::span<const BatchCommand> SzamlaLapBatchCommands();

}  // namespace zv::reports
