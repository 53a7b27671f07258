#include "util/durable_file.h"

#include <unistd.h>

#include <string>
#include <system_error>
#include <vector>

#include "util/text.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBesideEnd = ".tmp";

// The place a beside name is of ("x.dbf" of "x.dbf.123.tmp"), or empty.
std::string_view PlaceOf(std::string_view name) {
  if (name.size() <= kBesideEnd.size() || name.substr(name.size() - kBesideEnd.size()) != kBesideEnd) return {};
  name.remove_suffix(kBesideEnd.size());
  size_t digits = 0;
  while (digits < name.size() && name[name.size() - 1 - digits] >= '0' && name[name.size() - 1 - digits] <= '9') {
    ++digits;
  }
  if (digits == 0 || digits == name.size() || name[name.size() - 1 - digits] != '.') return {};
  return name.substr(0, name.size() - 1 - digits);
}

// Removes the beside files in `dir` whose place `of` accepts.
Status RemoveStraysWhere(const fs::path& dir, const std::function<bool(std::string_view place)>& of) {
  std::error_code ec;
  std::vector<fs::path> strays;
  for (const auto& e : fs::directory_iterator(dir.empty() ? fs::path(".") : dir, ec)) {
    const std::string name = e.path().filename().string();
    const std::string_view place = PlaceOf(name);
    if (!place.empty() && of(place)) strays.push_back(e.path());
  }
  if (ec && ec != std::errc::no_such_file_or_directory) {
    return IoError("cannot list " + dir.string() + ": " + ec.message());
  }
  for (const fs::path& p : strays) ZV_RETURN_IF_ERROR(RemoveTree(p));
  return Status::Ok();
}

}  // namespace

Status SyncFile(const fs::path& path) {
  ZV_ASSIGN_OR_RETURN(OsFile file, OsFile::Open(path, /*writable=*/false));
  ZV_RETURN_IF_ERROR(file.Sync());
  return file.Close();
}

fs::path BesideName(const fs::path& place) {
  fs::path beside = place;
  beside += "." + std::to_string(static_cast<long>(::getpid())) + std::string(kBesideEnd);
  return beside;
}

bool IsBesideName(std::string_view name) { return !PlaceOf(name).empty(); }

Status RemoveStrays(const fs::path& place) {
  const std::string want = Lower(place.filename().string());
  return RemoveStraysWhere(place.parent_path(), [&](std::string_view p) { return Lower(std::string(p)) == want; });
}

Status RemoveStraysIn(const fs::path& dir) {
  return RemoveStraysWhere(dir, [](std::string_view) { return true; });
}

Status RenameDurably(const fs::path& from, const fs::path& to) {
  ZV_RETURN_IF_ERROR(RenamePath(from, to));
  return SyncDirectory(to.parent_path());
}

Status ReplaceFile(const fs::path& place, const std::function<Status(const fs::path& beside)>& write, bool flush) {
  const fs::path beside = BesideName(place);
  Status s = write(beside);
  if (s.ok() && flush) s = SyncFile(beside);
  if (s.ok()) s = RenamePath(beside, place);
  if (s.ok() && flush) return SyncDirectory(place.parent_path());  // the new file is in place
  if (!s.ok()) RemovePath(beside).IgnoreError();
  return s;
}

Status WriteFileDurably(const fs::path& place, std::string_view bytes) {
  return ReplaceFile(place, [&](const fs::path& beside) -> Status {
    ZV_ASSIGN_OR_RETURN(OsFile file, OsFile::Create(beside));
    ZV_RETURN_IF_ERROR(file.WriteAt(0, bytes));
    return file.Close();
  });
}

Status CopyFileDurably(const fs::path& from, const fs::path& place) {
  return ReplaceFile(place, [&](const fs::path& beside) { return CopyFileFlushed(from, beside); });
}

Status CopyFileFlushed(const fs::path& from, const fs::path& to, bool must_be_new) {
  constexpr size_t kChunk = size_t{1} << 20;
  ZV_ASSIGN_OR_RETURN(OsFile in, OsFile::Open(from, /*writable=*/false));
  ZV_ASSIGN_OR_RETURN(OsFile out, OsFile::Create(to, must_be_new));
  std::string buffer(kChunk, '\0');
  uint64_t at = 0;
  for (;;) {
    size_t got = 0;
    ZV_RETURN_IF_ERROR(in.ReadAt(at, kChunk, buffer.data(), &got));
    if (got == 0) break;
    ZV_RETURN_IF_ERROR(out.WriteAt(at, std::string_view(buffer.data(), got)));
    at += got;
  }
  ZV_RETURN_IF_ERROR(out.Sync());
  return out.Close();
}

}  // namespace zv
