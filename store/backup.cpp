#include "store/backup.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "store/memory_file.h"
#include "util/cp852.h"
#include "util/durable_file.h"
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

fs::path Entry(const fs::path& dir, std::string_view name) { return MatchCaseInsensitive(dir, name); }

// "*.db*": the tables and their memo files.
bool IsTableFile(const fs::path& p) {
  const std::string ext = Lower(p.extension().string());
  return ext.size() >= 3 && ext.compare(0, 3, ".db") == 0;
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

// A save cut between its two renames leaves the previous save as
// MENTES.old and no MENTES: it is put back (the new one, MENTES.new, is
// dropped by the next save).  The caller has the year alone.
Status RepairSaveFolder(const fs::path& work_dir) {
  std::error_code ec;
  const fs::path old = work_dir / (std::string(kSaveFolder) + ".old");
  if (fs::exists(Entry(work_dir, kSaveFolder), ec) || !fs::is_directory(old, ec)) return Status::Ok();
  return RenameDurably(old, work_dir / std::string(kSaveFolder));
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
  ZV_RETURN_IF_ERROR(RepairSaveFolder(source.work_dir));
  std::error_code ec;
  const fs::path target = Entry(source.work_dir, kSaveFolder);
  const fs::path staging = source.work_dir / (std::string(kSaveFolder) + ".new");
  ZV_RETURN_IF_ERROR(RemoveTree(staging));
  ZV_RETURN_IF_ERROR(MakeDirectory(staging));
  std::vector<fs::path> tables;
  for (const auto& e : fs::directory_iterator(source.year_dir, ec)) {
    if (e.is_regular_file() && IsTableFile(e.path())) tables.push_back(e.path());
  }
  if (ec) return IoError(source.year_dir.string() + ": " + ec.message());
  for (const fs::path& t : tables) ZV_RETURN_IF_ERROR(CopyFileFlushed(t, staging / t.filename()));
  ZV_RETURN_IF_ERROR(WriteFileDurably(staging / std::string(kSaveInfo), MemoryFile(today, time)));
  ZV_RETURN_IF_ERROR(SyncDirectory(staging));
  // The previous save goes only when the new one is whole; between the two
  // renames RepairSaveFolder puts it back.
  const fs::path old = source.work_dir / (std::string(kSaveFolder) + ".old");
  ZV_RETURN_IF_ERROR(RemoveTree(old));
  if (fs::exists(target, ec)) ZV_RETURN_IF_ERROR(RenamePath(target, old));
  ZV_RETURN_IF_ERROR(RenameDurably(staging, source.work_dir / std::string(kSaveFolder)));
  ZV_RETURN_IF_ERROR(RemoveTree(old));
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
    ZV_RETURN_IF_ERROR(WriteFileDurably(source.work_dir / std::string(kPostingMarker), "Y"));
  }
  for (const std::string& name : {std::string(kPostingJournal), std::string(kPostingJournal) + ".tmp"}) {
    const fs::path journal = Entry(source.work_dir, name);
    ZV_RETURN_IF_ERROR(RemovePath(journal));
  }
  ZV_RETURN_IF_ERROR(SyncDirectory(source.work_dir));
  // The ledger postings last: while the restore holds them, the old ones
  // keep everybody else out.
  std::vector<fs::path> copies = CopiesBeside(source.year_dir);
  const std::string postings = Lower("fkszfo" + source.EV + ".dbf" + std::string(kBeside));
  std::stable_partition(copies.begin(), copies.end(),
                        [&](const fs::path& p) { return Lower(p.filename().string()) != postings; });
  for (const fs::path& copy : copies) {
    const std::string name = copy.filename().string();
    const fs::path place = copy.parent_path() / name.substr(0, name.size() - kBeside.size());
    ZV_RETURN_IF_ERROR(RenamePath(copy, place));
  }
  // The indexes describe the tables before the restore.
  for (const auto& e : fs::directory_iterator(source.year_dir, ec)) {
    const std::string ext = Lower(e.path().extension().string());
    if (!e.is_regular_file() || ext.size() != 4 || ext[0] != '.' || ext[3] != 'x') continue;
    ZV_RETURN_IF_ERROR(RemovePath(e.path()));
  }
  ZV_RETURN_IF_ERROR(SyncDirectory(source.year_dir));
  // The data are back to the state before the run.
  ZV_RETURN_IF_ERROR(RemovePath(posting_marker));
  ZV_RETURN_IF_ERROR(SyncDirectory(source.work_dir));
  ZV_RETURN_IF_ERROR(RemovePath(Entry(source.year_dir, kRestoreMarker)));
  return SyncDirectory(source.year_dir);
}

// An earlier restore that did not end: finished when it was committed,
// its copies removed otherwise.  The caller has the year alone.
Result<bool> FinishPending(const SaveSource& source) {
  std::error_code ec;
  // What a crash left of the markers' own writes.
  ZV_RETURN_IF_ERROR(RemoveStrays(source.year_dir / std::string(kRestoreMarker)));
  ZV_RETURN_IF_ERROR(RemoveStrays(source.work_dir / std::string(kPostingMarker)));
  if (fs::exists(Entry(source.year_dir, kRestoreMarker), ec)) {
    ZV_RETURN_IF_ERROR(SwapIn(source));
    return true;
  }
  for (const fs::path& copy : CopiesBeside(source.year_dir)) ZV_RETURN_IF_ERROR(RemovePath(copy));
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
      ZV_RETURN_IF_ERROR(CopyFileFlushed(t, beside));
    }
    return SyncDirectory(source.year_dir);
  };
  if (Status copied = copy_all(); !copied.ok()) {
    for (const fs::path& p : made) RemovePath(p).IgnoreError();
    return copied;
  }
  // The commit: from here the restore is finished, now or after a crash.
  ZV_RETURN_IF_ERROR(WriteFileDurably(source.year_dir / std::string(kRestoreMarker), "Y"));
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
  ZV_RETURN_IF_ERROR(RepairSaveFolder(source.work_dir));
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
