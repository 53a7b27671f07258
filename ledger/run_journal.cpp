// The posting run's journal: the state of every file the run changes,
// written before the first change, and the undo that puts it back.
#include "ledger/posting_internal.h"

namespace zv::ledger::internal {

fs::path FileIn(const fs::path& dir, std::string_view name) {
  std::error_code ec;
  const std::string want = Lower(name);
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (Lower(e.path().filename().string()) == want) return e.path();
  }
  return dir / std::string(name);
}

Result<std::string> ReadFileRange(const fs::path& path, uint64_t offset, size_t size) {
  ZV_ASSIGN_OR_RETURN(OsFile file, OsFile::Open(path, /*writable=*/false));
  std::string bytes;
  ZV_RETURN_IF_ERROR(file.ReadExactly(offset, size, &bytes));
  return bytes;
}

Result<std::string> ReadFileWhole(const fs::path& path) {
  ZV_ASSIGN_OR_RETURN(OsFile file, OsFile::Open(path, /*writable=*/false));
  ZV_ASSIGN_OR_RETURN(uint64_t size, file.Size());
  std::string bytes;
  ZV_RETURN_IF_ERROR(file.ReadExactly(0, static_cast<size_t>(size), &bytes));
  return bytes;
}

// ---------------------------------------------------------------------------
// The journal's format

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

namespace {

// Cuts a file to its size before the run and writes its patches back, then
// flushes it.
Status ApplyImage(const FileImage& f) {
  ZV_ASSIGN_OR_RETURN(OsFile file, OsFile::Open(f.path, /*writable=*/true, /*create=*/true));
  ZV_RETURN_IF_ERROR(file.Truncate(f.size));
  for (const auto& [offset, bytes] : f.patches) ZV_RETURN_IF_ERROR(file.WriteAt(offset, bytes));
  ZV_RETURN_IF_ERROR(file.Sync());
  return file.Close();
}

// Whether `name` is a beside name (util/durable_file.h) of `place`, both
// in lower case: "<place>.<pid>.tmp".
bool IsBesideOf(std::string_view name, std::string_view place) {
  if (!IsBesideName(name) || name.size() <= place.size() + 1) return false;
  if (name.substr(0, place.size()) != place || name[place.size()] != '.') return false;
  const std::string_view rest = name.substr(place.size() + 1);
  return rest.find('.') == rest.size() - 4;
}

}  // namespace

bool LeftBehind(const fs::path& work_dir) {
  const std::string marker = Lower(kPostingMarker), journal = Lower(kPostingJournal);
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(work_dir, ec)) {
    const std::string name = Lower(e.path().filename().string());
    if (name == marker || name == journal || IsBesideOf(name, marker) || IsBesideOf(name, journal)) return true;
  }
  return false;
}

// Puts the year back as the journal describes it before the run: the work
// file under its own name again, every other table cut to its old size and
// its changed bytes written back, the work file's indexes (and what an
// interrupted build of them left) deleted (the next open builds them), then
// the marker and the journal deleted.  Writes only what the journal names,
// so it can itself be interrupted and run again.  The caller holds the
// year.
Status UndoRun(const RunJournal& run_journal, const fs::path& marker, const fs::path& journal) {
  std::error_code ec;
  std::vector<fs::path> dirs;
  if (fs::exists(run_journal.kept_work_file, ec)) {
    ZV_RETURN_IF_ERROR(RenamePath(run_journal.kept_work_file, run_journal.work_file));
    // Renaming a name over another name of the same file does nothing.
    ZV_RETURN_IF_ERROR(RemovePath(run_journal.kept_work_file));
  }
  ZV_RETURN_IF_ERROR(RemovePath(fs::path(run_journal.work_file).replace_extension(".uj")));
  for (const FileImage& f : run_journal.files) {
    ZV_RETURN_IF_ERROR(ApplyImage(f));
    fs::path dir = fs::path(f.path).parent_path();
    if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
  }
  for (const fs::path& dir : dirs) {
    for (const char* tag : {"fkfw1.cdx", "fkfw2.cdx"}) {
      const fs::path p = FileIn(dir, tag);
      ZV_RETURN_IF_ERROR(RemovePath(p));
      ZV_RETURN_IF_ERROR(RemoveStrays(p));
    }
    ZV_RETURN_IF_ERROR(SyncDirectory(dir));
  }
  ZV_RETURN_IF_ERROR(RemovePath(marker));
  ZV_RETURN_IF_ERROR(SyncDirectory(marker.parent_path()));
  // Undone; a journal left without its marker goes at the next look.
  RemovePath(journal).IgnoreError();
  return Status::Ok();
}

// RecoverPostingRun once the year is held.
Result<Recovery> RecoverHeld(const fs::path& work_dir) {
  const fs::path marker = FileIn(work_dir, kPostingMarker);
  const fs::path journal = FileIn(work_dir, kPostingJournal);
  // The drafts of a marker or a journal that a dead run was writing.
  ZV_RETURN_IF_ERROR(RemoveStrays(work_dir / std::string(kPostingMarker)));
  ZV_RETURN_IF_ERROR(RemoveStrays(work_dir / std::string(kPostingJournal)));
  std::error_code ec;
  const bool has_marker = fs::exists(marker, ec);
  const bool has_journal = fs::exists(journal, ec);
  if (!has_marker) {
    // A finished run, or one that stopped before its first change.
    if (has_journal) {
      Result<std::string> bytes = ReadFileWhole(journal);
      std::optional<RunJournal> left = bytes.ok() ? DecodeJournal(*bytes) : std::nullopt;
      if (left) {
        ZV_RETURN_IF_ERROR(RemovePath(left->kept_work_file));
        ZV_RETURN_IF_ERROR(RemovePath(fs::path(left->work_file).replace_extension(".uj")));
      }
      ZV_RETURN_IF_ERROR(RemovePath(journal));
    }
    return Recovery::kNothing;
  }
  if (!has_journal) return Recovery::kNoJournal;
  ZV_ASSIGN_OR_RETURN(std::string bytes, ReadFileWhole(journal));
  std::optional<RunJournal> journal_read = DecodeJournal(bytes);
  if (!journal_read) return Recovery::kNoJournal;
  ZV_RETURN_IF_ERROR(UndoRun(*journal_read, marker, journal));
  return Recovery::kRolledBack;
}

}  // namespace zv::ledger::internal
