// The posting run from the menu (KONYVEL) and from the command line
// (`zarevov --batch post WHERE ATEV ...`).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "app/operations.h"
#include "app/run.h"
#include "ledger/posting.h"
#include "util/batch.h"

namespace zv::ledger {

// The run's settings of the posting: directories, business-year months,
// company switches, cost-ledger settings, printer page length.
PostingSettings PostingSettingsOf(app::Run& run);

// Registers KONYVEL (the questions on the screen, the backup offered, the
// exclusive test, the reopening of the company year afterwards) and
// AHNAPLOK.
void RegisterPostingOperations(app::Operations& ops);

// AHNAPLOK ("Adott havi naplók"): the bottom-line form of the journal code
// (empty: every journal) and the month, the output target, the month's
// account postings printed as journals; "Elöbb valamit könyvelnie kell
// ebben a hónapban !" when there is none.  Registered with KONYVEL.
void AHNAPLOK(app::Run& run);

// `zarevov --batch post WHERE ATEV [--journal FILE.prn|--no-journal]
// [--closing yes|no]`: the run without a screen.  Messages go to standard
// error.  Exit 0 when posted or nothing to post, 2 when the run was
// refused or the arguments are wrong, 1 on an error.
int PostBatchMain(const std::vector<std::string>& args);

// The batch commands of ledger/: "post".
std::span<const BatchCommand> LedgerBatchCommands();

}  // namespace zv::ledger
