// The pick lists of the help: a field's value list, the account list, the
// customers or suppliers by name (Shift+F2) and the files of a folder.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/value_lists.h"
#include "entry/help_internal.h"
#include "term/screen.h"
#include "ui/picklist.h"
#include "ui/toolkit.h"
#include "util/cp852.h"
#include "util/text.h"

namespace zv::entry::help_internal {
namespace {

namespace fs = std::filesystem;

// The width of the account list and of the partner lists in its place.
constexpr int kAccountListWidth = 59;

// A pick list of `entries` in a single-line box whose inside starts at
// (top + 1, left + 1), `width` wide, as many rows as entries down to the
// second-last row at most.  The chosen entry (0-based), none after Esc.
std::optional<size_t> PickInBox(const app::Run& run, const std::vector<std::string>& entries, int top, int left,
                                int width, int start) {
  const ScreenSettings& s = run.screen;
  const int rows = std::max(static_cast<int>(entries.size()), 1);
  const int bottom = std::min(top + rows + 1, s.MXS - 1);
  const Rect box{top, left, std::max(bottom, top + 2), left + width + 1};
  Console::Get().screen().Box(box, kFrameSingle, StdAttr(s.SZINHELP), ' ');
  std::vector<PickItem> items;
  items.reserve(entries.size());
  for (const std::string& e : entries) items.push_back({Left(e, width)});
  PickListOptions o;
  o.area = {box.top + 1, box.left + 1, box.bottom - 1, box.right - 1};
  o.colour = s.SZINHELP;
  o.start = start;
  o.screen_name = "HELP pick list";
  const int chosen = PickList(items, o);
  if (chosen <= 0) return std::nullopt;
  return static_cast<size_t>(chosen - 1);
}

// The top row of a pick list: the row below the cursor, at most row 3.
int ListTop(const HelpField& field) { return std::min(field.row + 1, 3); }

int FieldWidth(const HelpField& field) {
  return field.target != nullptr ? field.target->Width() : static_cast<int>(field.value.size());
}

}  // namespace

std::optional<HelpChoice> CodeListHelp(app::Run& run, const HelpField& field, bool accounts) {
  const std::string name = accounts ? std::string("KFOKSZAM") : "K" + field.key;
  const std::vector<std::string>* list = run.vars.FindList(name);
  if (list == nullptr || list->empty()) {
    // A field of TOMBOS whose list the run does not have: nothing to pick.
    KeyHelp(run);
    return std::nullopt;
  }
  const ScreenSettings& s = run.screen;
  int width = kAccountListWidth;
  int left = s.MXO - 61;
  if (!accounts) {
    size_t widest = 1;
    for (const std::string& e : *list) widest = std::max(widest, e.size());
    width = std::min(static_cast<int>(widest), s.MXO - 4);
    left = 2;
  }
  const int at = app::FindInValueList(*list, AllTrim(field.value));
  const std::optional<size_t> chosen = PickInBox(run, *list, ListTop(field), left, width, at < 0 ? 1 : at + 1);
  if (!chosen) return std::nullopt;
  const std::string& entry = (*list)[*chosen];
  HelpChoice out;
  out.typed = EntryValue(entry, 0, FieldWidth(field));
  // A partner name brings its tax number (the last 14 characters).
  if (field.key == "VSZNEV" && entry.size() >= 14) {
    const std::string tax = entry.substr(entry.size() - 14);
    if (!AllTrim(tax).empty()) out.companions.emplace_back("XVADOSZAM", tax);
  }
  return out;
}

std::optional<HelpChoice> PartnerListHelp(app::Run& run, const HelpField& field) {
  const bool suppliers = StartsWith(AllTrim(field.value), "4");
  const std::vector<std::string>* list = run.vars.FindList(suppliers ? "KSABC" : "KVABC");
  if (list == nullptr || list->empty()) return std::nullopt;
  const std::optional<size_t> chosen =
      PickInBox(run, *list, ListTop(field), run.screen.MXO - 61, kAccountListWidth, 1);
  if (!chosen) return std::nullopt;
  // First letter of the name, a blank, then the account number.
  HelpChoice out;
  out.typed = EntryValue((*list)[*chosen], 2, FieldWidth(field));
  return out;
}

std::optional<HelpChoice> FileListHelp(app::Run& run, const HelpField& field) {
  // The folder the field names (the part before its last backslash), when
  // it is one; else the company-year folder.
  const std::string value = AllTrim(field.value);
  std::string folder;
  const size_t cut = value.find_last_of("\\/");
  if (cut != std::string::npos) folder = value.substr(0, cut + 1);
  std::error_code ec;
  fs::path dir;
  if (!folder.empty()) {
    Result<fs::path> mapped = run.paths.Map(folder);
    if (mapped.ok() && fs::is_directory(*mapped, ec)) dir = *mapped;
  }
  if (dir.empty()) {
    folder.clear();
    if (!run.year_dir.empty()) {
      Result<fs::path> mapped = run.paths.Map(run.year_dir);
      if (mapped.ok() && fs::is_directory(*mapped, ec)) {
        dir = *mapped;
        folder = run.year_dir;
        if (folder.back() != '\\') folder += "\\";
      }
    }
    if (dir.empty()) dir = fs::current_path(ec);
  }
  std::vector<std::string> names;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) names.push_back(Utf8ToCp852BestEffort(it->path().filename().string()));
  }
  std::sort(names.begin(), names.end());
  size_t widest = 12;
  for (const std::string& n : names) widest = std::max(widest, n.size());
  const int width = std::min(static_cast<int>(widest), run.screen.MXO - 4);
  const std::optional<size_t> chosen = PickInBox(run, names, ListTop(field), 2, width, 1);
  if (!chosen) return std::nullopt;
  HelpChoice out;
  out.typed = EntryValue(folder + names[*chosen], 0, FieldWidth(field));
  return out;
}

}  // namespace zv::entry::help_internal
