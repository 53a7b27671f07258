// The lists of the master tables from the menu (LISTA, "3  Lista" of the
// chart of accounts, the collector codes and the two statement algorithm
// tables) and from the command line (`zarevov --batch lista TABLE WHERE
// ATEV ...`).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "app/operations.h"
#include "app/run.h"
#include "reports/lista.h"
#include "util/batch.h"

namespace zv::reports {

// The run's settings of the list of `table`: its display name, the
// statement types, the journals' account groups, the printer and the
// pictures.  The year's tables and the print file are the caller's.
ListaSettings ListaSettingsOf(app::Run& run, ListaTable table);

// LISTA on the console for the table the menu set (`ALLOMANY`): the
// output target; for the chart "Az összegek kiíratása", the second
// language, "Számla (osztály, csoport):" and, where it applies,
// "V/Sz névsorban"; the list; the file delivered.
void LISTA(app::Run& run);

// Registers LISTA.
void RegisterListaOperations(app::Operations& ops);

// `zarevov --batch lista fkszam|fkgyuk|fkmerl|fkerki WHERE ATEV [--amounts]
// [--second-language] [--prefix PREFIX] [--partner-order] [--out FILE.prn]
// [--pdf [OUT.pdf]] [--csv FILE]`.  Exit 0 done, 2 refused, 1 an error.
int ListaBatchMain(const std::vector<std::string>& args);

// The batch commands of the lists: "lista".
std::span<const BatchCommand> ListaBatchCommands();

}  // namespace zv::reports
