#include "xbase/os_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zv::xbase {

OsFile::~OsFile() { Close(); }

OsFile::OsFile(OsFile&& other) noexcept : fd_(other.fd_), name_(std::move(other.name_)) { other.fd_ = -1; }

OsFile& OsFile::operator=(OsFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    name_ = std::move(other.name_);
    other.fd_ = -1;
  }
  return *this;
}

void OsFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Status OsFile::Errno(const std::string& what) const {
  const int e = errno;
  return IoError(name_ + ": " + what + ": " + std::strerror(e));
}

Result<OsFile> OsFile::Open(const std::filesystem::path& path, bool writable, bool create) {
  int flags = (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC;
  if (create) flags |= O_CREAT;
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int e = errno;
    if (e == ENOENT) return NotFound(path.string() + ": no such file");
    return IoError(path.string() + ": cannot open: " + std::strerror(e));
  }
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return IoError(path.string() + ": is a directory");
  }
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
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return Errno("cannot truncate");
  return Status::Ok();
}

Status OsFile::Sync() {
  if (::fsync(fd_) != 0) return Errno("cannot flush to disk");
  return Status::Ok();
}

Status OsFile::TryLock(int64_t offset, int64_t length, LockKind kind) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = kind == LockKind::kWrite ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  for (;;) {
    if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) return Status::Ok();
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return Locked(name_ + ": locked by another user");
    return Errno("lock failed");
  }
}

Status OsFile::Unlock(int64_t offset, int64_t length) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  for (;;) {
    if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) return Status::Ok();
    if (errno == EINTR) continue;
    return Errno("unlock failed");
  }
}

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

}  // namespace zv::xbase
