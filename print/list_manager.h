// What the list manager (`NYOMI`, "Listák kezelése") offers: the business
// years that hold saved print files, and a year's files as menu lines.  The
// screens (year picker, the 59-column menu, the action question) are drawn
// by the caller; this is the part they show.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "print/report.h"

namespace zv::print {

// The years from MUEV - 9 up to MUEV, oldest first, whose directory under
// the company directory (`LISTK` + year) holds a file named six characters
// + `US` + ".prn" (in any case).  Empty: "Nincs lista!".
std::vector<int> SavedListYears(const std::filesystem::path& company_dir, int MUEV,
                                std::string_view US);

struct SavedListEntry {
  std::string selector;          // "1".."9", then "A", "B", ...
  std::filesystem::path file;
  const SavedList* kind = nullptr;
  std::string line;              // the menu line (code page 852)
};

// The year directory's print files of `US` whose first six letters are a
// prefix of `STNAMES`, in the table's order.  Each line: the selector, two
// blanks, the description padded or cut to 28, a blank, the file date
// (yyyy.mm.dd), two blanks, the time (hh:mm), a blank, the size in 7.
std::vector<SavedListEntry> SavedListEntries(const std::filesystem::path& year_dir,
                                             std::string_view US, const SavedLists& stnames);

// The selector of the entry at `index` (0-based).
std::string SavedListSelector(size_t index);

// The last line of the menu, which leaves the manager.
std::string SavedListExitLine();

}  // namespace zv::print
