// A file descriptor with positioned I/O and open-file-description locks:
// the only place where the table engine talks to the operating system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "util/status.h"

namespace zv::xbase {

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
  // it.  The descriptor is close-on-exec, so a program we start never holds
  // our locks.
  static Result<OsFile> Open(const std::filesystem::path& path, bool writable, bool create = false);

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
  Status Unlock(int64_t offset, int64_t length);
  // Whether another open of the file holds a lock that would block `kind`
  // over the range.
  Result<bool> Conflicts(int64_t offset, int64_t length, LockKind kind) const;

  void Close();

 private:
  OsFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  Status Errno(const std::string& what) const;

  int fd_ = -1;
  std::string name_;
};

}  // namespace zv::xbase
