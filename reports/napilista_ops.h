// The voucher-line list from the menu (NAPILISTA, "1  Forgalom (munka)
// lista" and "2  Forg. (könyvelt) lista" of " Forgalom " → "4  Lista,
// böngészés") and from the command line (`zarevov --batch napilista WHERE
// ATEV ...`).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "app/operations.h"
#include "app/run.h"
#include "reports/napilista.h"
#include "util/batch.h"

namespace zv::reports {

// The run's settings of the list: company switches, journal names and
// account groups, the printer and the pictures.  The year's tables and the
// print file are the caller's.
NapiListaSettings NapiListaSettingsOf(app::Run& run);

// NAPILISTA on the console: the target, "Napló:", "hó:", "fk.szám:" (bank
// and cash journals) and "dev:" (with a currency) on the bottom line,
// "Sorrend:", the list, the file delivered.  `posted` lists the posted
// lines, else the work file.
void NAPILISTA(app::Run& run, bool posted);

// Registers NAPILISTA (argument "KONYVELT": the posted lines).
void RegisterNapiListaOperations(app::Operations& ops);

// `zarevov --batch napilista WHERE ATEV [--posted] [--journal D] [--month
// MM] [--account PREFIX] [--currency CODE] [--order date|entry] [--out
// FILE.prn] [--pdf [OUT.pdf]] [--csv FILE]`.  Exit 0 done, 2 refused, 1 an
// error.
int NapiListaBatchMain(const std::vector<std::string>& args);

// The batch commands of the list: "napilista".
std::span<const BatchCommand> NapiListaBatchCommands();

}  // namespace zv::reports
