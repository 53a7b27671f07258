// The run's scratch directory (util/scratch_space.h) for the temporary
// tables and indexes of reports: one per program run, never shared with
// another run on this or any other workstation.
#pragma once

#include <filesystem>

#include "app/run.h"
#include "util/status.h"

namespace zv::app {

// The run's scratch directory, made at the first call (under
// DefaultScratchRoot(), after removing the directories of runs that died).
Result<std::filesystem::path> ScratchOf(Run& run);

// Removes the run's scratch directory (the end of the run).
void ReleaseScratch(Run& run);

}  // namespace zv::app
