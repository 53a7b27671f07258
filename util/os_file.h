// The program's one door to the file system for everything it changes.
//
// OsFile is a file descriptor with positioned I/O and open-file-description
// locks; the free functions below rename, remove, create directories and
// flush directories.  The table engine (DBF and CDX), the durability
// helpers (util/durable_file.h) and through them every writer of the
// program go through here, so that one hook sees every write, truncation,
// flush, rename, creation and removal: a test can make any of them fail or
// end the process at exactly that point (SetFsHook).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "util/status.h"

namespace zv {

// A change to the file system, as the hook sees it.
enum class FsOp {
  kCreate,    // a file opened with creation, a directory made
  kWrite,     // bytes written into a file
  kTruncate,  // a file's length set
  kFlush,     // a file or a directory flushed to the disk (fsync)
  kRename,    // a file or directory renamed
  kRemove,    // a file or an empty directory removed
  kLink,      // a second name made for a file (hard link)
};

const char* FsOpName(FsOp op);

struct FsCall {
  uint64_t count = 0;  // 1 for the first change after the hook was set
  FsOp op = FsOp::kWrite;
  std::string_view path;
};

// For tests: `hook` is called before every change made through this seam,
// with a running count from 1.  An error it returns becomes the result of
// that change, which is then not made; it may also end the process
// (`_exit`), which leaves the files exactly as a crash at that point
// would.  An empty hook removes it (and costs one test of a flag).  Not
// for threads: set it while no other thread changes files.
using FsHook = std::function<Status(const FsCall&)>;
void SetFsHook(FsHook hook);

class OsFile {
 public:
  enum class LockKind { kRead, kWrite };

  OsFile() = default;
  ~OsFile();
  OsFile(OsFile&& other) noexcept;
  OsFile& operator=(OsFile&& other) noexcept;
  OsFile(const OsFile&) = delete;
  OsFile& operator=(const OsFile&) = delete;

  // Opens an existing file (create=false: kNotFound when missing) or creates
  // it (kept as it is when it exists).  The descriptor is close-on-exec, so
  // a program we start never holds our locks.
  static Result<OsFile> Open(const std::filesystem::path& path, bool writable, bool create = false);
  // Creates a file for writing, emptied when it exists; with `must_be_new`
  // an existing file is kExists and stays untouched.
  static Result<OsFile> Create(const std::filesystem::path& path, bool must_be_new = false);
  // Takes over an open descriptor (a memory file in the fuzz targets).
  static OsFile Adopt(int fd, std::string name) { return OsFile(fd, std::move(name)); }

  bool is_open() const { return fd_ >= 0; }
  // The descriptor, for mapping the file (-1 when closed).
  int descriptor() const { return fd_; }
  const std::string& name() const { return name_; }

  // Reads up to `size` bytes at `offset`; *got tells how many (fewer at the
  // end of the file).
  Status ReadAt(uint64_t offset, size_t size, char* out, size_t* got) const;
  // Exactly `size` bytes or kCorrupt ("file ends early").
  Status ReadExactly(uint64_t offset, size_t size, std::string* out) const;
  Status WriteAt(uint64_t offset, std::string_view bytes);
  Result<uint64_t> Size() const;
  Status Truncate(uint64_t size);
  Status Sync();

  // Tries a byte-range lock once, never waiting: ok, kLocked when somebody
  // else holds a conflicting lock, kIo for anything else.  A lock of this
  // file over a range it already holds is converted (read <-> write).
  Status TryLock(int64_t offset, int64_t length, LockKind kind);
  // The same lock, waiting for it.
  Status Lock(int64_t offset, int64_t length, LockKind kind);
  Status Unlock(int64_t offset, int64_t length);
  // Whether another open of the file holds a lock that would block `kind`
  // over the range.
  Result<bool> Conflicts(int64_t offset, int64_t length, LockKind kind) const;

  // Closes the descriptor (its locks go with it); kIo when the system
  // reports a failed write at the close.
  Status Close();

 private:
  OsFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  Status Errno(const std::string& what) const;
  Status SetLock(int cmd, int64_t offset, int64_t length, short type);

  int fd_ = -1;
  std::string name_;
};

// Renames a file or a directory; a file at `to` is replaced.
Status RenamePath(const std::filesystem::path& from, const std::filesystem::path& to);
// Gives the file `from` the second name `to` (a hard link); a file already
// at `to` is kExists.
Status LinkPath(const std::filesystem::path& from, const std::filesystem::path& to);
// Removes a file or an empty directory; nothing there is fine.
Status RemovePath(const std::filesystem::path& path);
// Removes a file or a directory with everything in it, one entry at a
// time; nothing there is fine.
Status RemoveTree(const std::filesystem::path& path);
// Makes a directory; one already there is kExists.
Status MakeDirectory(const std::filesystem::path& path);
// Flushes a directory's entries (new names, renames, removals) to the disk.
// A file system that cannot flush a directory is taken as having done it.
Status SyncDirectory(const std::filesystem::path& dir);

// The process's working directory; empty when it cannot be had.
std::filesystem::path CurrentDirectory();

}  // namespace zv
