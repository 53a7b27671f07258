// What the key and condition texts of the run's tables see besides fields:
// the run-wide variables (MUEV in the statement rows' keys, the record
// images, anything in `vars`) and the application functions (SEQBAR, which
// advances the run's progress bar while an index is built or a table is
// copied, and returns its argument).
#pragma once

#include "app/run.h"

namespace zv::app {

// Hands the run's variables and functions to the run's workspace.  Called
// once at start-up; the run must outlive its workspace's indexes.
void BindRunToExpressions(Run& run);

}  // namespace zv::app
