#include "print/print_file.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace zv::print {
namespace {

Status WriteError(const std::filesystem::path& path, int err) {
  return IoError(path.string() + ": cannot write the print file: " + std::strerror(err));
}

}  // namespace

PrintFile::~PrintFile() {
  if (file_) std::fclose(file_);
}

PrintFile::PrintFile(PrintFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      path_(std::move(other.path_)),
      row_(other.row_),
      col_(other.col_),
      failed_(other.failed_) {}

PrintFile& PrintFile::operator=(PrintFile&& other) noexcept {
  if (this != &other) {
    if (file_) std::fclose(file_);
    file_ = std::exchange(other.file_, nullptr);
    path_ = std::move(other.path_);
    row_ = other.row_;
    col_ = other.col_;
    failed_ = other.failed_;
  }
  return *this;
}

Result<PrintFile> PrintFile::Create(const std::filesystem::path& path) {
  PrintFile f;
  f.file_ = std::fopen(path.c_str(), "wb");
  if (!f.file_) {
    return IoError(path.string() + ": cannot create the print file: " + std::strerror(errno));
  }
  // A report writes megabytes in small pieces: written out 64 KB at a time
  // rather than a page at a time.
  std::setvbuf(f.file_, nullptr, _IOFBF, 64 * 1024);
  f.path_ = path;
  return f;
}

Status PrintFile::Put(std::string_view bytes) {
  if (!file_) return IoError("the print file is not open");
  if (failed_) return WriteError(path_, EIO);
  if (bytes.empty()) return Status::Ok();
  // The file is this object's alone: no stream lock per piece.
  if (fwrite_unlocked(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    failed_ = true;
    return WriteError(path_, errno ? errno : EIO);
  }
  return Status::Ok();
}

Status PrintFile::PutRepeated(std::string_view piece, int times) {
  // Taken from a fixed run of them, so that no string is made per move.
  static const std::string kSpaces(64, ' ');
  static const std::string kLineEnds = [] {
    std::string s;
    for (int i = 0; i < 32; ++i) s += "\r\n";
    return s;
  }();
  const std::string& run = piece == " " ? kSpaces : kLineEnds;
  const int per = static_cast<int>(run.size() / piece.size());
  while (times > 0) {
    const int n = times < per ? times : per;
    ZV_RETURN_IF_ERROR(Put(std::string_view(run).substr(0, static_cast<size_t>(n) * piece.size())));
    times -= n;
  }
  return Status::Ok();
}

Status PrintFile::MoveTo(int row, int col) {
  if (row < 0) row = 0;
  if (col < 0) col = 0;
  if (row < row_) ZV_RETURN_IF_ERROR(Eject());
  if (row > row_) {
    ZV_RETURN_IF_ERROR(PutRepeated("\r\n", row - row_));
    row_ = row;
    col_ = 0;
  }
  if (col < col_) {
    ZV_RETURN_IF_ERROR(Put("\r"));
    col_ = 0;
  }
  if (col > col_) {
    ZV_RETURN_IF_ERROR(PutRepeated(" ", col - col_));
    col_ = col;
  }
  return Status::Ok();
}

Status PrintFile::WriteAt(int row, int col, std::string_view text) {
  ZV_RETURN_IF_ERROR(MoveTo(row, col));
  return Write(text);
}

Status PrintFile::Write(std::string_view text) {
  ZV_RETURN_IF_ERROR(Put(text));
  col_ += static_cast<int>(text.size());
  return Status::Ok();
}

Status PrintFile::NewLine(std::string_view text) {
  ZV_RETURN_IF_ERROR(Put("\r\n"));
  ++row_;
  col_ = 0;
  return Write(text);
}

Status PrintFile::Eject() {
  ZV_RETURN_IF_ERROR(Put("\f\r"));
  row_ = 0;
  col_ = 0;
  return Status::Ok();
}

void PrintFile::SetPosition(int row, int col) {
  row_ = row;
  col_ = col;
}

Status PrintFile::Close() {
  if (!file_) return Status::Ok();
  const bool flushed = std::fflush(file_) == 0;
  const int err = errno;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (failed_ || !flushed || !closed) return WriteError(path_, err ? err : EIO);
  return Status::Ok();
}

}  // namespace zv::print
