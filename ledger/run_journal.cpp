// The posting run's journal: the state of every file the run changes,
// written before the first change, and the undo that puts it back.
#include "ledger/posting_internal.h"

#include <fstream>

namespace zv::ledger::internal {
namespace {

std::function<Status(uint64_t)>& WriteHook() {
  static std::function<Status(uint64_t)> hook;
  return hook;
}
uint64_t g_writes = 0;

}  // namespace

Status Touch() {
  ++g_writes;
  if (WriteHook()) return WriteHook()(g_writes);
  return Status::Ok();
}

void SetWriteHook(std::function<Status(uint64_t)> hook) {
  WriteHook() = std::move(hook);
  g_writes = 0;
}

fs::path FileIn(const fs::path& dir, std::string_view name) {
  std::error_code ec;
  const std::string want = Lower(name);
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (Lower(e.path().filename().string()) == want) return e.path();
  }
  return dir / std::string(name);
}

// ---------------------------------------------------------------------------
// Durable small files

Status SyncDir(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return IoError("open " + dir.string());
  int rc = ::fsync(fd);
  ::close(fd);
  if (rc != 0) return IoError("fsync " + dir.string());
  return Status::Ok();
}

Status WriteDurably(const fs::path& path, std::string_view bytes) {
  const fs::path tmp = path.string() + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return IoError("create " + tmp.string());
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ::close(fd);
      return IoError("write " + tmp.string());
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) {
    ::close(fd);
    return IoError("fsync " + tmp.string());
  }
  ::close(fd);
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) return IoError("rename " + tmp.string() + ": " + ec.message());
  return SyncDir(path.parent_path().empty() ? fs::path(".") : path.parent_path());
}

Result<std::string> ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return NotFound(path.string());
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return s;
}

Result<std::string> ReadRange(const fs::path& path, uint64_t offset, size_t size) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return NotFound(path.string());
  std::string s(size, '\0');
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(s.data(), static_cast<std::streamsize>(size));
  if (static_cast<size_t>(in.gcount()) != size) return Corrupt(path.string() + ": file ends early");
  return s;
}

constexpr std::string_view kJournalMagic = "ZVPJ1\n";
constexpr std::string_view kJournalEnd = "ZVPJEND\n";

uint64_t Fnv(std::string_view bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

void Put64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
bool Get64(std::string_view& in, uint64_t* v) {
  if (in.size() < 8) return false;
  *v = 0;
  for (int i = 0; i < 8; ++i) *v |= static_cast<uint64_t>(static_cast<unsigned char>(in[i])) << (8 * i);
  in.remove_prefix(8);
  return true;
}
bool GetBytes(std::string_view& in, uint64_t n, std::string* out) {
  if (in.size() < n) return false;
  out->assign(in.substr(0, n));
  in.remove_prefix(n);
  return true;
}

std::string EncodeJournal(const RunJournal& journal) {
  const std::vector<FileImage>& files = journal.files;
  std::string body;
  Put64(body, files.size());
  for (const FileImage& f : files) {
    Put64(body, f.path.size());
    body += f.path;
    Put64(body, f.size);
    Put64(body, f.patches.size());
    for (const auto& [offset, bytes] : f.patches) {
      Put64(body, offset);
      Put64(body, bytes.size());
      body += bytes;
    }
  }
  Put64(body, journal.work_file.size());
  body += journal.work_file;
  Put64(body, journal.kept_work_file.size());
  body += journal.kept_work_file;
  std::string out(kJournalMagic);
  out += body;
  Put64(out, Fnv(body));
  out += kJournalEnd;
  return out;
}

std::optional<RunJournal> DecodeJournal(std::string_view in) {
  if (in.size() < kJournalMagic.size() + kJournalEnd.size() + 8) return std::nullopt;
  if (in.substr(0, kJournalMagic.size()) != kJournalMagic) return std::nullopt;
  if (in.substr(in.size() - kJournalEnd.size()) != kJournalEnd) return std::nullopt;
  std::string_view body = in.substr(kJournalMagic.size(), in.size() - kJournalMagic.size() - kJournalEnd.size() - 8);
  std::string_view sum_bytes = in.substr(in.size() - kJournalEnd.size() - 8, 8);
  uint64_t sum = 0;
  if (!Get64(sum_bytes, &sum) || sum != Fnv(body)) return std::nullopt;
  std::vector<FileImage> files;
  uint64_t n = 0;
  if (!Get64(body, &n)) return std::nullopt;
  for (uint64_t i = 0; i < n; ++i) {
    FileImage f;
    uint64_t len = 0, patches = 0;
    if (!Get64(body, &len) || !GetBytes(body, len, &f.path) || !Get64(body, &f.size) || !Get64(body, &patches)) {
      return std::nullopt;
    }
    for (uint64_t p = 0; p < patches; ++p) {
      uint64_t offset = 0, size = 0;
      std::string bytes;
      if (!Get64(body, &offset) || !Get64(body, &size) || !GetBytes(body, size, &bytes)) return std::nullopt;
      f.patches.emplace_back(offset, std::move(bytes));
    }
    files.push_back(std::move(f));
  }
  RunJournal journal;
  uint64_t len = 0;
  if (!Get64(body, &len) || !GetBytes(body, len, &journal.work_file)) return std::nullopt;
  if (!Get64(body, &len) || !GetBytes(body, len, &journal.kept_work_file)) return std::nullopt;
  if (!body.empty()) return std::nullopt;
  journal.files = std::move(files);
  return journal;
}

Status ApplyImage(const FileImage& f) {
  int fd = ::open(f.path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return IoError("open " + f.path);
  Status result = Status::Ok();
  if (::ftruncate(fd, static_cast<off_t>(f.size)) != 0) result = IoError("truncate " + f.path);
  for (const auto& [offset, bytes] : f.patches) {
    if (!result.ok()) break;
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
      if (n <= 0) {
        result = IoError("write " + f.path);
        break;
      }
      done += static_cast<size_t>(n);
    }
  }
  if (result.ok() && ::fsync(fd) != 0) result = IoError("fsync " + f.path);
  ::close(fd);
  return result;
}

// Whether a run left its marker, its journal or the journal's first draft
// in `work_dir`.
bool LeftBehind(const fs::path& work_dir) {
  std::error_code ec;
  for (std::string name : {std::string(kPostingMarker), std::string(kPostingJournal),
                           std::string(kPostingJournal) + ".tmp"}) {
    if (fs::exists(FileIn(work_dir, name), ec)) return true;
  }
  return false;
}

// Puts the year back as the journal describes it before the run: the work
// file under its own name again, every other table cut to its old size and
// its changed bytes written back, the work file's indexes deleted (the next
// open builds them), then the marker and the journal deleted.  Writes only
// what the journal names, so it can itself be interrupted and run again.
// The caller holds the year.
Status UndoRun(const RunJournal& run_journal, const fs::path& marker, const fs::path& journal) {
  std::error_code ec;
  std::vector<fs::path> dirs;
  if (fs::exists(run_journal.kept_work_file, ec)) {
    fs::rename(run_journal.kept_work_file, run_journal.work_file, ec);
    if (ec) return IoError("rename " + run_journal.kept_work_file + ": " + ec.message());
    // Renaming a name over another name of the same file does nothing.
    fs::remove(run_journal.kept_work_file, ec);
  }
  fs::remove(fs::path(run_journal.work_file).replace_extension(".uj"), ec);
  for (const FileImage& f : run_journal.files) {
    ZV_RETURN_IF_ERROR(ApplyImage(f));
    fs::path dir = fs::path(f.path).parent_path();
    if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
  }
  for (const fs::path& dir : dirs) {
    for (const char* tag : {"fkfw1.cdx", "fkfw2.cdx"}) {
      const fs::path p = FileIn(dir, tag);
      if (fs::exists(p, ec)) fs::remove(p, ec);
    }
    ZV_RETURN_IF_ERROR(SyncDir(dir));
  }
  fs::remove(marker, ec);
  if (ec) return IoError(marker.string() + ": " + ec.message());
  ZV_RETURN_IF_ERROR(SyncDir(marker.parent_path().empty() ? fs::path(".") : marker.parent_path()));
  fs::remove(journal, ec);
  return Status::Ok();
}

// RecoverPostingRun once the year is held.
Result<Recovery> RecoverHeld(const fs::path& work_dir) {
  const fs::path marker = FileIn(work_dir, kPostingMarker);
  const fs::path journal = FileIn(work_dir, kPostingJournal);
  std::error_code ec;
  const bool has_marker = fs::exists(marker, ec);
  const bool has_journal = fs::exists(journal, ec);
  if (!has_marker) {
    // A finished run, or one that stopped before its first change.
    if (has_journal) {
      Result<std::string> bytes = ReadWhole(journal);
      std::optional<RunJournal> left = bytes.ok() ? DecodeJournal(*bytes) : std::nullopt;
      if (left) {
        fs::remove(left->kept_work_file, ec);
        fs::remove(fs::path(left->work_file).replace_extension(".uj"), ec);
      }
      fs::remove(journal, ec);
    }
    fs::remove(journal.string() + ".tmp", ec);
    return Recovery::kNothing;
  }
  if (!has_journal) return Recovery::kNoJournal;
  ZV_ASSIGN_OR_RETURN(std::string bytes, ReadWhole(journal));
  std::optional<RunJournal> journal_read = DecodeJournal(bytes);
  if (!journal_read) return Recovery::kNoJournal;
  ZV_RETURN_IF_ERROR(UndoRun(*journal_read, marker, journal));
  return Recovery::kRolledBack;
}


}  // namespace zv::ledger::internal
