// The chart of accounts (fkszam) and the partner register: the account
// form, the in-memory account lists (FOKSZAMBE: KFOKSZAM, KDFK, KVABC,
// KSABC in run.vars), the partner-name list (VSZNEVBE: tvsz and KVSZNEV),
// the renumbering of an account throughout the books (FKSZAMCSER), the
// reset of the monthly totals (HAVINULLAZ) and the opening proposal
// (NYITOFEL).
#pragma once

#include <memory>
#include <string_view>

#include "app/operations.h"
#include "app/run.h"
#include "entry/editor.h"
#include "util/status.h"

namespace zv::entry {

std::unique_ptr<TableForm> MakeAccountForm();

// Rebuilds the account lists from the chart of accounts in area 1.
Status FOKSZAMBE(app::Run& run);
// Builds tvsz in the current directory and the list KVSZNEV.
Status VSZNEVBE(app::Run& run);
// Adds one partner name (and its tax number) to tvsz and rebuilds KVSZNEV.
Status UJVSZNEV(app::Run& run, std::string_view VSZNEV, std::string_view VADOSZAM);

// Registers FOKSZAMBE, FKSZAMCSER and HAVINULLAZ.
void RegisterAccountOperations(app::Operations& ops);

}  // namespace zv::entry
