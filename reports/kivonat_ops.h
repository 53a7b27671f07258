// The trial balance and its summary from the menu (KIVONAT, " 2  Főkönyvi
// kivonat", and KIVOSSZ, " 3  Főkönyvi kivonat összesítő" of the
// Kimutatások menu) and from the command line (`zarevov --batch kivonat`,
// `zarevov --batch kivossz`).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "app/operations.h"
#include "app/run.h"
#include "reports/kivonat.h"
#include "util/batch.h"

namespace zv::reports {

// The run's settings of the trial balance: company switches (NEGYES, CW,
// EGYSZ, ELKTGN, NYBE, EGYSES), the subtotal mark of the workstation's
// code page, the currency, the business year and working month, the
// printer and the pictures.  The tables and the print file are the
// caller's.
KivonatSettings KivonatSettingsOf(app::Run& run);

// KIVONAT on the console: the output target, "Devizában kiírás:", the
// basis (ADOTT), "A idegen nyelvü kiíratás:", "Számlaosztály:", "6,7 is:"
// or "5 is:", "Részletes" / "Számla szint"; the report with its progress
// bar, its exports, the file delivered.
void KIVONAT(app::Run& run);
// KIVOSSZ on the console: the output target, the currency, the basis.
void KIVOSSZ(app::Run& run);

// Registers KIVONAT and KIVOSSZ.
void RegisterKivonatOperations(app::Operations& ops);

// `zarevov --batch kivonat WHERE ATEV [--period full|MM-MM|no-closing]
// [--opening yes|no] [--unit CODE] [--currency] [--second-language]
// [--class N] [--cost-classes yes|no] [--account-level] [--out FILE.prn]
// [--pdf [OUT.pdf]] [--csv FILE]`; the exports' names follow the files on
// standard output.  Exit 0 done, 2 refused, 1 an error.
int KivonatBatchMain(const std::vector<std::string>& args);
// `zarevov --batch kivossz WHERE ATEV [--period ...] [--opening yes|no]
// [--unit CODE] [--currency] [--out FILE.prn] [--pdf [OUT.pdf]] [--csv FILE]`.
int KivosszBatchMain(const std::vector<std::string>& args);

// The batch commands: "kivonat", "kivossz".
std::span<const BatchCommand> KivonatBatchCommands();

}  // namespace zv::reports
