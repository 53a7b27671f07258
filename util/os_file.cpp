#include "util/os_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace zv {
namespace {

namespace fs = std::filesystem;

FsHook* g_hook = nullptr;
uint64_t g_count = 0;

// Where every change passes: ok, or what the test's hook says instead.
inline Status Check(FsOp op, std::string_view path) {
  if (g_hook == nullptr) return Status::Ok();
  return (*g_hook)(FsCall{++g_count, op, path});
}

Status ErrnoStatus(const std::string& what, int e) { return IoError(what + ": " + std::strerror(e)); }

}  // namespace

const char* FsOpName(FsOp op) {
  switch (op) {
    case FsOp::kCreate: return "create";
    case FsOp::kWrite: return "write";
    case FsOp::kTruncate: return "truncate";
    case FsOp::kFlush: return "flush";
    case FsOp::kRename: return "rename";
    case FsOp::kRemove: return "remove";
    case FsOp::kLink: return "link";
  }
  return "?";
}

void SetFsHook(FsHook hook) {
  static FsHook installed;
  installed = std::move(hook);
  g_hook = installed ? &installed : nullptr;
  g_count = 0;
}

// ---------------------------------------------------------------------------
// OsFile

OsFile::~OsFile() { Close().IgnoreError(); }

OsFile::OsFile(OsFile&& other) noexcept : fd_(other.fd_), name_(std::move(other.name_)) { other.fd_ = -1; }

OsFile& OsFile::operator=(OsFile&& other) noexcept {
  if (this != &other) {
    Close().IgnoreError();
    fd_ = other.fd_;
    name_ = std::move(other.name_);
    other.fd_ = -1;
  }
  return *this;
}

Status OsFile::Close() {
  if (fd_ < 0) return Status::Ok();
  const int rc = ::close(fd_);
  fd_ = -1;
  if (rc != 0 && errno != EINTR) return Errno("close failed");
  return Status::Ok();
}

Status OsFile::Errno(const std::string& what) const { return ErrnoStatus(name_ + ": " + what, errno); }

namespace {

Result<int> OpenDescriptor(const fs::path& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int e = errno;
    if (e == ENOENT) return NotFound(path.string() + ": no such file");
    if (e == EEXIST) return AlreadyExists(path.string() + ": exists already");
    return ErrnoStatus(path.string() + ": cannot open", e);
  }
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return IoError(path.string() + ": is a directory");
  }
  return fd;
}

}  // namespace

Result<OsFile> OsFile::Open(const fs::path& path, bool writable, bool create) {
  int flags = writable ? O_RDWR : O_RDONLY;
  if (create) {
    flags |= O_CREAT;
    ZV_RETURN_IF_ERROR(Check(FsOp::kCreate, path.native()));
  }
  ZV_ASSIGN_OR_RETURN(int fd, OpenDescriptor(path, flags));
  return OsFile(fd, path.string());
}

Result<OsFile> OsFile::Create(const fs::path& path, bool must_be_new) {
  ZV_RETURN_IF_ERROR(Check(FsOp::kCreate, path.native()));
  ZV_ASSIGN_OR_RETURN(int fd, OpenDescriptor(path, O_RDWR | O_CREAT | (must_be_new ? O_EXCL : O_TRUNC)));
  return OsFile(fd, path.string());
}

Status OsFile::ReadAt(uint64_t offset, size_t size, char* out, size_t* got) const {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd_, out + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Errno("read failed");
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  *got = done;
  return Status::Ok();
}

Status OsFile::ReadExactly(uint64_t offset, size_t size, std::string* out) const {
  out->resize(size);
  size_t got = 0;
  ZV_RETURN_IF_ERROR(ReadAt(offset, size, out->data(), &got));
  if (got != size) {
    return Corrupt(name_ + ": the file ends early (" + std::to_string(size) + " bytes wanted at offset " +
                   std::to_string(offset) + ")");
  }
  return Status::Ok();
}

Status OsFile::WriteAt(uint64_t offset, std::string_view bytes) {
  ZV_RETURN_IF_ERROR(Check(FsOp::kWrite, name_));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Errno("write failed");
    }
    done += static_cast<size_t>(n);
  }
  return Status::Ok();
}

Result<uint64_t> OsFile::Size() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return Errno("cannot tell the size");
  return static_cast<uint64_t>(st.st_size);
}

Status OsFile::Truncate(uint64_t size) {
  ZV_RETURN_IF_ERROR(Check(FsOp::kTruncate, name_));
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return Errno("cannot truncate");
  return Status::Ok();
}

Status OsFile::Sync() {
  ZV_RETURN_IF_ERROR(Check(FsOp::kFlush, name_));
  if (::fsync(fd_) != 0) return Errno("cannot flush to disk");
  return Status::Ok();
}

Status OsFile::SetLock(int cmd, int64_t offset, int64_t length, short type) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  for (;;) {
    if (::fcntl(fd_, cmd, &fl) == 0) return Status::Ok();
    if (errno == EINTR) continue;
    if (type != F_UNLCK && (errno == EAGAIN || errno == EACCES)) return Locked(name_ + ": locked by another user");
    return Errno(type == F_UNLCK ? "unlock failed" : "lock failed");
  }
}

Status OsFile::TryLock(int64_t offset, int64_t length, LockKind kind) {
  return SetLock(F_OFD_SETLK, offset, length, kind == LockKind::kWrite ? F_WRLCK : F_RDLCK);
}

Status OsFile::Lock(int64_t offset, int64_t length, LockKind kind) {
  return SetLock(F_OFD_SETLKW, offset, length, kind == LockKind::kWrite ? F_WRLCK : F_RDLCK);
}

Status OsFile::Unlock(int64_t offset, int64_t length) { return SetLock(F_OFD_SETLK, offset, length, F_UNLCK); }

Result<bool> OsFile::Conflicts(int64_t offset, int64_t length, LockKind kind) const {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = kind == LockKind::kWrite ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  if (::fcntl(fd_, F_OFD_GETLK, &fl) != 0) return Errno("lock test failed");
  return fl.l_type != F_UNLCK;
}

// ---------------------------------------------------------------------------
// Paths

Status RenamePath(const fs::path& from, const fs::path& to) {
  ZV_RETURN_IF_ERROR(Check(FsOp::kRename, from.native()));
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return ErrnoStatus("cannot rename " + from.string() + " to " + to.string(), errno);
  }
  return Status::Ok();
}

Status LinkPath(const fs::path& from, const fs::path& to) {
  ZV_RETURN_IF_ERROR(Check(FsOp::kLink, to.native()));
  if (::link(from.c_str(), to.c_str()) != 0) {
    const int err = errno;
    const std::string what = "cannot link " + from.string() + " as " + to.string();
    if (err == EEXIST) return AlreadyExists(what + ": the name is taken");
    return ErrnoStatus(what, err);
  }
  return Status::Ok();
}

fs::path CurrentDirectory() {
  std::error_code ec;
  fs::path here = fs::current_path(ec);
  return ec ? fs::path() : here;
}

Status RemovePath(const fs::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return Status::Ok();  // nothing there
  ZV_RETURN_IF_ERROR(Check(FsOp::kRemove, path.native()));
  const int rc = S_ISDIR(st.st_mode) ? ::rmdir(path.c_str()) : ::unlink(path.c_str());
  if (rc != 0 && errno != ENOENT) return ErrnoStatus("cannot remove " + path.string(), errno);
  return Status::Ok();
}

Status RemoveTree(const fs::path& path) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  if (fs::is_directory(st)) {
    std::vector<fs::path> entries;
    for (const auto& e : fs::directory_iterator(path, ec)) entries.push_back(e.path());
    if (ec) return IoError("cannot list " + path.string() + ": " + ec.message());
    for (const fs::path& e : entries) ZV_RETURN_IF_ERROR(RemoveTree(e));
  }
  return RemovePath(path);
}

Status MakeDirectory(const fs::path& path) {
  ZV_RETURN_IF_ERROR(Check(FsOp::kCreate, path.native()));
  if (::mkdir(path.c_str(), 0777) != 0) {
    if (errno == EEXIST) return AlreadyExists(path.string() + ": exists already");
    return ErrnoStatus("cannot create " + path.string(), errno);
  }
  return Status::Ok();
}

Status SyncDirectory(const fs::path& dir) {
  const fs::path where = dir.empty() ? fs::path(".") : dir;
  ZV_RETURN_IF_ERROR(Check(FsOp::kFlush, where.native()));
  const int fd = ::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return ErrnoStatus("cannot open the directory " + where.string(), errno);
  const int rc = ::fsync(fd);
  const int e = errno;
  ::close(fd);
  if (rc != 0 && e != EINVAL && e != ENOTSUP) return ErrnoStatus("cannot flush the directory " + where.string(), e);
  return Status::Ok();
}

}  // namespace zv
