#include "util/scratch_space.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace zv {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRunPrefix = "run.";   // a run's directory
constexpr std::string_view kNewPrefix = ".new.";  // one being made
constexpr std::string_view kLockFile = "run.lock";

std::string UniqueTail() {
  static std::mt19937_64 random(std::random_device{}() ^
                                static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  return std::to_string(::getpid()) + "." + std::to_string(random() % 1000000000ull);
}

// Whether the run that made `dir` is gone: its lock file can be locked.
// The lock taken to find out is held in `*held` while the directory goes.
bool RunIsGone(const fs::path& dir, OsFile* held) {
  Result<OsFile> lock = OsFile::Open(dir / kLockFile, /*writable=*/true);
  if (!lock.ok()) return false;  // no lock file: not ours to judge
  if (!lock->TryLock(0, 1, OsFile::LockKind::kWrite).ok()) return false;
  *held = std::move(*lock);
  return true;
}

}  // namespace

fs::path DefaultScratchRoot() {
  const char* tmp = std::getenv("TMPDIR");
  const fs::path base = tmp != nullptr && *tmp != '\0' ? fs::path(tmp) : fs::path("/tmp");
  return base / ("zarevov-" + std::to_string(::getuid()));
}

Result<int> RemoveDeadScratch(const fs::path& root) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return 0;
  std::vector<fs::path> entries;
  for (const auto& e : fs::directory_iterator(root, ec)) entries.push_back(e.path());
  if (ec) return IoError("cannot list " + root.string() + ": " + ec.message());
  int removed = 0;
  const auto hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const fs::path& dir : entries) {
    const std::string name = dir.filename().string();
    if (!fs::is_directory(fs::symlink_status(dir, ec))) continue;
    if (name.starts_with(kRunPrefix)) {
      OsFile held;
      if (!RunIsGone(dir, &held)) continue;
      ZV_RETURN_IF_ERROR(RemoveTree(dir));
      ++removed;
    } else if (name.starts_with(kNewPrefix)) {
      const auto changed = fs::last_write_time(dir, ec);
      if (ec || changed > hour_ago) continue;
      OsFile held;
      if (fs::exists(dir / kLockFile, ec) && !RunIsGone(dir, &held)) continue;
      ZV_RETURN_IF_ERROR(RemoveTree(dir));
      ++removed;
    }
  }
  return removed;
}

Result<std::unique_ptr<ScratchSpace>> ScratchSpace::Create(const fs::path& root) {
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) return IoError("cannot make the scratch directory " + root.string() + ": " + ec.message());
  ZV_RETURN_IF_ERROR(RemoveDeadScratch(root).status());
  const std::string tail = UniqueTail();
  const fs::path making = root / (std::string(kNewPrefix) + tail);
  const fs::path dir = root / (std::string(kRunPrefix) + tail);
  ZV_RETURN_IF_ERROR(MakeDirectory(making));
  Result<OsFile> lock = OsFile::Create(making / kLockFile, /*must_be_new=*/true);
  Status locked = lock.ok() ? lock->TryLock(0, 1, OsFile::LockKind::kWrite) : lock.status();
  if (locked.ok()) locked = RenamePath(making, dir);
  if (!locked.ok()) {
    RemoveTree(making).IgnoreError();
    return locked;
  }
  return std::unique_ptr<ScratchSpace>(new ScratchSpace(dir, std::move(*lock)));
}

ScratchSpace::~ScratchSpace() {
  // The files first, the lock last: a cleaner that finds the lock free
  // finds nothing of this run's data left to take.
  std::error_code ec;
  std::vector<fs::path> entries;
  for (const auto& e : fs::directory_iterator(dir_, ec)) {
    if (e.path().filename() != kLockFile) entries.push_back(e.path());
  }
  for (const fs::path& e : entries) RemoveTree(e).IgnoreError();
  RemovePath(dir_ / kLockFile).IgnoreError();
  lock_.Close().IgnoreError();
  RemovePath(dir_).IgnoreError();
}

}  // namespace zv
