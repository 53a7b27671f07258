#include "store/backup.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "store/memory_file.h"
#include "util/cp852.h"
#include "util/path_mapper.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::store {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSaveFolder = "MENTES";
constexpr std::string_view kSaveInfo = "datum.dbm";
// The restore's commit mark in the year directory, and what its copies
// beside the tables are called.
constexpr std::string_view kRestoreMarker = "vissza.baj";
constexpr std::string_view kBeside = ".vissza";
// The year's tables a save must hold: those a posting run changes.
constexpr std::string_view kPostingTables[] = {"fkszam", "fkforw", "fkszfo", "fknagy", "fkforg"};

std::function<void(uint64_t)>& StepHook() {
  static std::function<void(uint64_t)> hook;
  return hook;
}
uint64_t g_steps = 0;
void Step() {
  if (StepHook()) StepHook()(++g_steps);
}

fs::path Entry(const fs::path& dir, std::string_view name) { return MatchCaseInsensitive(dir, name); }

// "*.db*": the tables and their memo files.
bool IsTableFile(const fs::path& p) {
  const std::string ext = Lower(p.extension().string());
  return ext.size() >= 3 && ext.compare(0, 3, ".db") == 0;
}

Status SyncPath(const fs::path& p, bool directory) {
  int fd = ::open(p.c_str(), (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return IoError("open " + p.string());
  const int rc = ::fsync(fd);
  ::close(fd);
  return rc == 0 ? Status::Ok() : IoError("fsync " + p.string());
}

Status CopyFlushed(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) return IoError("copy " + from.string() + " -> " + to.string() + ": " + ec.message());
  return SyncPath(to, false);
}

Status WriteDurably(const fs::path& p, std::string_view bytes) {
  {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    if (out.fail()) return IoError("write " + p.string());
  }
  return SyncPath(p, false);
}

// Whether this workstation has the company year alone: another one that
// has it open keeps its ledger postings from being opened exclusively.
// With `held` the exclusive open is kept there, so nobody comes in until
// the caller lets it go.
Result<bool> Alone(const SaveSource& source, std::unique_ptr<xbase::Table>* held = nullptr) {
  if (source.caller_holds_tables) return true;
  const fs::path fkszfo = Entry(source.year_dir, "fkszfo" + source.EV + ".dbf");
  auto t = xbase::Table::Open(fkszfo, {.exclusive = true});
  if (t.ok()) {
    if (held != nullptr) {
      *held = std::move(*t);
    } else {
      ZV_RETURN_IF_ERROR((*t)->Close());
    }
    return true;
  }
  if (t.status().code() == Code::kSharing) return false;
  return t.status();
}

// A memory-variable file with one date and one text variable.
std::string MemoryFile(Date date, std::string_view time) {
  std::string out;
  auto header = [&](std::string_view name, char type, int length) {
    std::string h(32, '\0');
    std::memcpy(h.data(), name.data(), std::min<size_t>(name.size(), 10));
    h[11] = static_cast<char>(type | 0x80);
    h[16] = static_cast<char>(length & 0xff);
    h[17] = static_cast<char>((length >> 8) & 0xff);
    out += h;
  };
  header("MENTDAT", 'D', 8);
  double jdn = static_cast<double>(date.Julian());
  char bytes[8];
  std::memcpy(bytes, &jdn, 8);
  out.append(bytes, 8);
  header("MENTTIM", 'C', static_cast<int>(time.size()) + 1);
  out += time;
  out.push_back('\0');
  out.push_back('\x1a');
  return out;
}

}  // namespace

SaveSource SaveSourceOf(const app::Run& run) {
  SaveSource s;
  std::error_code ec;
  s.work_dir = fs::current_path(ec);
  s.year_dir = s.work_dir;
  if (!run.HKOZ.empty()) {
    Result<fs::path> dir = run.paths.Map(run.HKOZ);
    if (dir.ok()) s.year_dir = *dir;
  }
  s.EV = run.EV;
  return s;
}

Result<bool> SaveCompanyYear(const SaveSource& source, Date today, std::string time) {
  // The year stays held while it is copied, so that nobody writes into a
  // table half copied.
  std::unique_ptr<xbase::Table> held;
  ZV_ASSIGN_OR_RETURN(bool alone, Alone(source, &held));
  if (!alone) return false;
  std::error_code ec;
  const fs::path target = Entry(source.work_dir, kSaveFolder);
  const fs::path staging = source.work_dir / (std::string(kSaveFolder) + ".new");
  fs::remove_all(staging, ec);
  fs::create_directory(staging, ec);
  if (ec) return IoError("create " + staging.string() + ": " + ec.message());
  for (const auto& e : fs::directory_iterator(source.year_dir, ec)) {
    if (!e.is_regular_file() || !IsTableFile(e.path())) continue;
    ZV_RETURN_IF_ERROR(CopyFlushed(e.path(), staging / e.path().filename()));
  }
  if (ec) return IoError(source.year_dir.string() + ": " + ec.message());
  {
    const fs::path info = staging / std::string(kSaveInfo);
    std::ofstream(info, std::ios::binary | std::ios::trunc) << MemoryFile(today, time);
    ZV_RETURN_IF_ERROR(SyncPath(info, false));
  }
  ZV_RETURN_IF_ERROR(SyncPath(staging, true));
  // The previous save goes only when the new one is whole.
  const fs::path old = source.work_dir / (std::string(kSaveFolder) + ".old");
  fs::remove_all(old, ec);
  if (fs::exists(target)) {
    fs::rename(target, old, ec);
    if (ec) return IoError("rename " + target.string() + ": " + ec.message());
  }
  fs::rename(staging, source.work_dir / std::string(kSaveFolder), ec);
  if (ec) return IoError("rename " + staging.string() + ": " + ec.message());
  ZV_RETURN_IF_ERROR(SyncPath(source.work_dir, true));
  fs::remove_all(old, ec);
  return true;
}

Result<std::optional<SaveInfo>> ReadSaveFolderInfo(const fs::path& folder) {
  const fs::path info = Entry(folder, kSaveInfo);
  std::error_code ec;
  if (!fs::is_regular_file(info, ec)) return std::optional<SaveInfo>();
  ZV_ASSIGN_OR_RETURN(auto vars, ReadMemoryFile(info));
  SaveInfo out;
  if (auto it = vars.find("MENTDAT"); it != vars.end() && it->second.is_date()) out.MENTDAT = it->second.date();
  if (auto it = vars.find("MENTTIM"); it != vars.end() && it->second.is_char()) out.MENTTIM = it->second.str();
  return std::optional<SaveInfo>(out);
}

Result<std::optional<SaveInfo>> ReadSaveInfo(const fs::path& work_dir) {
  return ReadSaveFolderInfo(Entry(work_dir, kSaveFolder));
}

std::string RestoreQuestion(const SaveInfo& info) {
  return Cp852Literal("A mentés dátuma: ") + info.MENTDAT.ToDisplay() + " " + Left(info.MENTTIM, 5) +
         Cp852Literal(" ! Visszatölti ?");
}

void SetRestoreStepHook(std::function<void(uint64_t)> hook) {
  StepHook() = std::move(hook);
  g_steps = 0;
}

namespace {

// The tables of the save in `folder`: its "*.db*" files but datum.dbm
// (links are not followed: the save is what the folder itself holds).
std::vector<fs::path> SavedTables(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    if (!e.is_regular_file(ec) || e.is_symlink(ec) || !IsTableFile(e.path())) continue;
    if (Lower(e.path().filename().string()) == kSaveInfo) continue;
    out.push_back(e.path());
  }
  return out;
}

// The copies of an unfinished restore beside the tables.
std::vector<fs::path> CopiesBeside(const fs::path& year_dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(year_dir, ec)) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file(ec) && name.size() > kBeside.size() && Lower(name).ends_with(kBeside)) {
      out.push_back(e.path());
    }
  }
  return out;
}

// The second step of a restore, when every copy is whole and the restore
// marker stands: the copies over the tables, the indexes and the posting
// run's marker and journal deleted, then the restore marker.  It only
// renames and deletes, so it can be interrupted and run again.
Status SwapIn(const SaveSource& source) {
  std::error_code ec;
  const fs::path posting_marker = Entry(source.work_dir, kPostingMarker);
  // While the tables are swapped, a start finds the posting marker without
  // a journal: the data are not to be trusted and the restore is asked for
  // again; a posting run's undo must never run over restored tables.
  if (!fs::exists(posting_marker, ec)) {
    Step();
    ZV_RETURN_IF_ERROR(WriteDurably(source.work_dir / std::string(kPostingMarker), "Y"));
  }
  for (const std::string& name : {std::string(kPostingJournal), std::string(kPostingJournal) + ".tmp"}) {
    const fs::path journal = Entry(source.work_dir, name);
    if (!fs::exists(journal, ec)) continue;
    Step();
    fs::remove(journal, ec);
    if (ec) return IoError("remove " + journal.string() + ": " + ec.message());
  }
  ZV_RETURN_IF_ERROR(SyncPath(source.work_dir, true));
  // The ledger postings last: while the restore holds them, the old ones
  // keep everybody else out.
  std::vector<fs::path> copies = CopiesBeside(source.year_dir);
  const std::string postings = Lower("fkszfo" + source.EV + ".dbf" + std::string(kBeside));
  std::stable_partition(copies.begin(), copies.end(),
                        [&](const fs::path& p) { return Lower(p.filename().string()) != postings; });
  for (const fs::path& copy : copies) {
    const std::string name = copy.filename().string();
    const fs::path place = copy.parent_path() / name.substr(0, name.size() - kBeside.size());
    Step();
    fs::rename(copy, place, ec);
    if (ec) return IoError("rename " + copy.string() + ": " + ec.message());
  }
  // The indexes describe the tables before the restore.
  for (const auto& e : fs::directory_iterator(source.year_dir, ec)) {
    const std::string ext = Lower(e.path().extension().string());
    if (!e.is_regular_file() || ext.size() != 4 || ext[0] != '.' || ext[3] != 'x') continue;
    Step();
    fs::remove(e.path(), ec);
    if (ec) return IoError("remove " + e.path().string() + ": " + ec.message());
  }
  ZV_RETURN_IF_ERROR(SyncPath(source.year_dir, true));
  // The data are back to the state before the run.
  Step();
  fs::remove(posting_marker, ec);
  if (ec) return IoError("remove " + posting_marker.string() + ": " + ec.message());
  ZV_RETURN_IF_ERROR(SyncPath(source.work_dir, true));
  Step();
  fs::remove(Entry(source.year_dir, kRestoreMarker), ec);
  if (ec) return IoError("remove " + std::string(kRestoreMarker) + ": " + ec.message());
  return SyncPath(source.year_dir, true);
}

// An earlier restore that did not end: finished when it was committed,
// its copies removed otherwise.  The caller has the year alone.
Result<bool> FinishPending(const SaveSource& source) {
  std::error_code ec;
  if (fs::exists(Entry(source.year_dir, kRestoreMarker), ec)) {
    ZV_RETURN_IF_ERROR(SwapIn(source));
    return true;
  }
  for (const fs::path& copy : CopiesBeside(source.year_dir)) {
    Step();
    fs::remove(copy, ec);
    if (ec) return IoError("remove " + copy.string() + ": " + ec.message());
  }
  return false;
}

Result<bool> Restore(const SaveSource& source, const fs::path& folder, std::string_view none) {
  std::error_code ec;
  if (!fs::is_regular_file(Entry(folder, kSaveInfo), ec)) return NotFound(Cp852Literal(none));
  const std::vector<fs::path> tables = SavedTables(folder);
  for (std::string_view stem : kPostingTables) {
    const std::string name = std::string(stem) + source.EV + ".dbf";
    const bool there = std::any_of(tables.begin(), tables.end(),
                                   [&](const fs::path& t) { return Lower(t.filename().string()) == name; });
    if (!there) return NotFound(Cp852Literal("Hiányzik a mentésből: ") + name);
  }
  std::unique_ptr<xbase::Table> held;
  ZV_ASSIGN_OR_RETURN(bool alone, Alone(source, &held));
  if (!alone) return false;
  ZV_RETURN_IF_ERROR(FinishPending(source).status());
  // First step: every table copied beside its place and flushed.  A
  // failure here removes the copies and leaves the year as it was.
  std::vector<fs::path> made;
  auto copy_all = [&]() -> Status {
    for (const fs::path& t : tables) {
      const fs::path beside = Entry(source.year_dir, t.filename().string()).string() + std::string(kBeside);
      made.push_back(beside);
      Step();
      ZV_RETURN_IF_ERROR(CopyFlushed(t, beside));
    }
    return SyncPath(source.year_dir, true);
  };
  if (Status copied = copy_all(); !copied.ok()) {
    for (const fs::path& p : made) fs::remove(p, ec);
    return copied;
  }
  // The commit: from here the restore is finished, now or after a crash.
  Step();
  ZV_RETURN_IF_ERROR(WriteDurably(source.year_dir / std::string(kRestoreMarker), "Y"));
  ZV_RETURN_IF_ERROR(SyncPath(source.year_dir, true));
  ZV_RETURN_IF_ERROR(SwapIn(source));
  return true;
}

}  // namespace

Result<bool> RestoreCompanyYear(const SaveSource& source) {
  return Restore(source, Entry(source.work_dir, kSaveFolder), "Nincs a winchesteren mentés !");
}

Result<bool> RestoreCompanyYearFrom(const SaveSource& source, const fs::path& folder) {
  return Restore(source, folder, "Nincs a megadott helyen mentés !");
}

Result<bool> FinishInterruptedRestore(const SaveSource& source) {
  std::unique_ptr<xbase::Table> held;
  ZV_ASSIGN_OR_RETURN(bool alone, Alone(source, &held));
  if (!alone) return false;
  return FinishPending(source);
}

bool DriveAccepted(std::string_view drive) {
  return drive.size() == 1 && ((drive[0] >= 'A' && drive[0] <= 'Z') || (drive[0] >= 'a' && drive[0] <= 'z'));
}

namespace {

// A folder name of letters (Hungarian accented ones included), digits,
// "_", "-" and "."; not made of dots only.
bool SafeFolderName(std::string_view name) {
  static const std::string accented = Cp852Literal("áéíóöőúüűÁÉÍÓÖŐÚÜŰ");
  if (name.empty() || name.find_first_not_of('.') == std::string_view::npos) return false;
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    const bool ascii = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '_' ||
                       c == '-' || c == '.';
    if (!ascii && accented.find(c) == std::string::npos) return false;
  }
  return true;
}

}  // namespace

bool FolderAccepted(std::string_view drive, std::string_view folder) {
  if (!DriveAccepted(drive)) return false;
  const std::string f = AllTrim(folder);
  const char d = static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
  if (d == 'A' || d == 'B') return f.empty();
  std::string_view rest = f;
  while (!rest.empty() && rest.front() == '\\') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == '\\') rest.remove_suffix(1);
  if (rest.empty()) return true;
  size_t at = 0;
  while (at <= rest.size()) {
    size_t next = rest.find('\\', at);
    if (next == std::string_view::npos) next = rest.size();
    if (!SafeFolderName(rest.substr(at, next - at))) return false;
    at = next + 1;
  }
  return true;
}

std::string DRVSUB(std::string_view drive, std::string_view folder) {
  return std::string(drive) + ":" + AllTrim(folder) + "\\";
}

}  // namespace zv::store
