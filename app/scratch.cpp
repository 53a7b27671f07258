#include "app/scratch.h"

#include "util/scratch_space.h"

namespace zv::app {

Result<std::filesystem::path> ScratchOf(Run& run) {
  if (!run.scratch) {
    ZV_ASSIGN_OR_RETURN(std::unique_ptr<ScratchSpace> made, ScratchSpace::Create(DefaultScratchRoot()));
    run.scratch = std::move(made);
  }
  return run.scratch->dir();
}

void ReleaseScratch(Run& run) { run.scratch.reset(); }

}  // namespace zv::app
