// A directory of one program run's own, for its temporary tables and
// indexes (reports that sort, sum or copy into work tables).
//
// Every run gets its own directory under the scratch root (the machine's
// temporary directory, one folder per user): fixed names such as "tempfksz"
// or "kforg1" in a directory the workstations share would let two runs
// overwrite each other's data, and a run here never meets another's files.
// The run holds an open-file-description lock on a lock file inside its
// directory for its whole life; the directory goes when the run ends, and
// when a run died, the next run that makes its own (and start-up) removes
// it: a lock file that can be locked belongs to a run that is gone.  A
// directory is made under a name the cleaner passes over, locked, and only
// then given its final name, so a live run's directory is never taken for
// a dead one's.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "util/os_file.h"
#include "util/status.h"

namespace zv {

class ScratchSpace {
 public:
  // Makes this run's directory under `root` (made when missing), after
  // removing the directories of runs that are gone.
  static Result<std::unique_ptr<ScratchSpace>> Create(const std::filesystem::path& root);
  // Removes the directory with everything in it.
  ~ScratchSpace();
  ScratchSpace(const ScratchSpace&) = delete;
  ScratchSpace& operator=(const ScratchSpace&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  // A file of the run's directory: dir() / name.
  std::filesystem::path File(std::string_view name) const { return dir_ / std::filesystem::path(name); }

 private:
  ScratchSpace(std::filesystem::path dir, OsFile lock) : dir_(std::move(dir)), lock_(std::move(lock)) {}

  std::filesystem::path dir_;
  OsFile lock_;
};

// The scratch root of this user: $TMPDIR (else /tmp) / "zarevov-<uid>".
std::filesystem::path DefaultScratchRoot();

// Removes the directories under `root` whose run is gone (and directories
// left half made more than an hour ago); a live run's directory stays.
// Returns how many went.
Result<int> RemoveDeadScratch(const std::filesystem::path& root);

}  // namespace zv
