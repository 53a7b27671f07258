#include "store/backup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "store/karban.h"
#include "store/konyvel.h"
#include "util/cp852.h"
#include "util/path_mapper.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::store {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSaveFolder = "MENTES";
constexpr std::string_view kSaveInfo = "datum.dbm";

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

// Another workstation has the company year open: its ledger postings
// cannot be had exclusively.
Result<bool> Alone(const SaveSource& source) {
  if (source.caller_holds_tables) return true;
  const fs::path fkszfo = Entry(source.year_dir, "fkszfo" + source.EV + ".dbf");
  auto t = xbase::Table::Open(fkszfo, {.exclusive = true});
  if (t.ok()) {
    ZV_RETURN_IF_ERROR((*t)->Close());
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
  ZV_ASSIGN_OR_RETURN(bool alone, Alone(source));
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

Result<std::optional<SaveInfo>> ReadSaveInfo(const fs::path& work_dir) {
  const fs::path info = Entry(Entry(work_dir, kSaveFolder), kSaveInfo);
  std::error_code ec;
  if (!fs::exists(info, ec)) return std::optional<SaveInfo>();
  ZV_ASSIGN_OR_RETURN(auto vars, ReadMemoryFile(info));
  SaveInfo out;
  if (auto it = vars.find("MENTDAT"); it != vars.end() && it->second.is_date()) out.MENTDAT = it->second.date();
  if (auto it = vars.find("MENTTIM"); it != vars.end() && it->second.is_char()) out.MENTTIM = it->second.str();
  return std::optional<SaveInfo>(out);
}

std::string RestoreQuestion(const SaveInfo& info) {
  return Cp852Literal("A mentés dátuma: ") + info.MENTDAT.ToDisplay() + " " + Left(info.MENTTIM, 5) +
         Cp852Literal(" ! Visszatölti ?");
}

Result<bool> RestoreCompanyYear(const SaveSource& source) {
  const fs::path saved = Entry(source.work_dir, kSaveFolder);
  std::error_code ec;
  if (!fs::exists(Entry(saved, kSaveInfo), ec)) return NotFound(Cp852Literal("Nincs a winchesteren mentés !"));
  ZV_ASSIGN_OR_RETURN(bool alone, Alone(source));
  if (!alone) return false;
  for (const auto& e : fs::directory_iterator(saved, ec)) {
    if (!e.is_regular_file() || !IsTableFile(e.path())) continue;
    if (Lower(e.path().filename().string()) == kSaveInfo) continue;
    // Beside its place, then over it: a table is either the old or the saved one.
    const fs::path place = Entry(source.year_dir, e.path().filename().string());
    const fs::path beside = place.string() + ".vissza";
    ZV_RETURN_IF_ERROR(CopyFlushed(e.path(), beside));
    fs::rename(beside, place, ec);
    if (ec) return IoError("rename " + beside.string() + ": " + ec.message());
  }
  // The indexes describe the tables before the restore.
  for (const auto& e : fs::directory_iterator(source.year_dir, ec)) {
    const std::string ext = Lower(e.path().extension().string());
    if (e.is_regular_file() && ext.size() == 4 && ext[0] == '.' && ext[3] == 'x') fs::remove(e.path(), ec);
  }
  ZV_RETURN_IF_ERROR(SyncPath(source.year_dir, true));
  // The data are back to the state before the run.
  fs::remove(Entry(source.work_dir, kPostingMarker), ec);
  fs::remove(Entry(source.work_dir, kPostingJournal), ec);
  ZV_RETURN_IF_ERROR(SyncPath(source.work_dir, true));
  return true;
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
