// The main menu loop: the top bar, the pull-down menus of the menu tree
// (menu_tree.h) and the operations they start (operations.h).
//
// After a top item is chosen the screen is kept in SC1 and comes back when
// its branch returns; a pull-down keeps the screen after its choice in SC2
// (second level) or SC3 (third level), which comes back after each
// operation before the menu is shown again with the last choice
// highlighted.  Esc or "0  Előző menü" goes back one level.  A user with
// rights level "0" gets nothing from Törzsadatok, Forgalom, Könyvelés and
// Segédletek.  Items that work on a table set the table context first.
#pragma once

#include <string_view>

#include "app/operations.h"

namespace zv::app {

struct Run;

// Runs the top bar until the user leaves with Esc or "Vége"; the caller
// then ends the run (HQUIT).
void RunMainMenu(Run& run, Operations& ops);

// Runs one pull-down of the tree until it is left.
void RunMenu(Run& run, Operations& ops, std::string_view id);

// FOKMES and VFOKME, the field counts of the voucher form, for the run's
// company switches, constants and year.
void ComputeFormFieldCounts(Run& run);

}  // namespace zv::app
