#include "print/list_manager.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>

#include "util/cp852.h"
#include "util/text.h"

namespace zv::print {
namespace {

bool IsSavedListName(const std::string& name, std::string_view US) {
  const std::string tail = std::string(US) + ".prn";
  if (name.size() != 6 + tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(name[6 + i])) != std::tolower(static_cast<unsigned char>(tail[i]))) {
      return false;
    }
  }
  return true;
}

std::vector<std::filesystem::path> SavedListFiles(const std::filesystem::path& dir, std::string_view US) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    if (IsSavedListName(it->path().filename().string(), US)) files.push_back(it->path());
  }
  return files;
}

std::string RightAligned(long long v, int width) {
  std::string s = std::to_string(v);
  if (static_cast<int>(s.size()) > width) return std::string(static_cast<size_t>(width), '*');
  return std::string(static_cast<size_t>(width) - s.size(), ' ') + s;
}

}  // namespace

std::vector<int> SavedListYears(const std::filesystem::path& company_dir, int MUEV,
                                std::string_view US) {
  std::vector<int> years;
  for (int year = MUEV - 9; year <= MUEV; ++year) {
    if (!SavedListFiles(company_dir / std::to_string(year), US).empty()) years.push_back(year);
  }
  return years;
}

std::string SavedListSelector(size_t index) {
  if (index < 9) return std::string(1, static_cast<char>('1' + index));
  return std::string(1, static_cast<char>('A' + (index - 9)));
}

std::string SavedListExitLine() { return Cp852Literal("0  E l ö z ö   m e n ü"); }

std::vector<SavedListEntry> SavedListEntries(const std::filesystem::path& year_dir,
                                             std::string_view US, const SavedLists& stnames) {
  struct Found {
    size_t order;
    std::filesystem::path file;
    const SavedList* kind;
  };
  std::vector<Found> found;
  for (const auto& file : SavedListFiles(year_dir, US)) {
    const SavedList* kind = stnames.Find(file.filename().string());
    if (!kind) continue;
    found.push_back({static_cast<size_t>(kind - stnames.rows().data()), file, kind});
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.order != b.order ? a.order < b.order : a.file.filename() < b.file.filename();
  });

  std::vector<SavedListEntry> entries;
  for (const Found& f : found) {
    SavedListEntry e;
    e.selector = SavedListSelector(entries.size());
    e.file = f.file;
    e.kind = f.kind;
    struct stat st {};
    std::string date = "    .  .  ", time = "  :  ";
    long long size = 0;
    if (stat(f.file.c_str(), &st) == 0) {
      std::tm tm {};
      localtime_r(&st.st_mtime, &tm);
      char buf[32];
      std::strftime(buf, sizeof buf, "%Y.%m.%d", &tm);
      date = buf;
      std::strftime(buf, sizeof buf, "%H:%M", &tm);
      time = buf;
      size = static_cast<long long>(st.st_size);
    }
    std::string description = f.kind->description.substr(0, 28);
    description.resize(28, ' ');
    e.line = e.selector + "  " + description + " " + date + "  " + time + " " + RightAligned(size, 7);
    entries.push_back(std::move(e));
  }
  return entries;
}

}  // namespace zv::print
