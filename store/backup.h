// The save of the company year before posting (LEMENTES), its restore
// (VISSZA), and the checks of the drive and folder a copy goes to
// (MEGHAJTO).  Files are copied by the program itself, never by a shell.
//
// The save folder is MENTES below the working directory: copies of every
// "*.db*" file of the company year and datum.dbm, a memory-variable file
// with MENTDAT (date) and MENTTIM ("hh:mm:ss").  A new save replaces the
// previous one: it is written into MENTES.new and renamed into place, so a
// save interrupted half-way leaves the previous save whole.
//
// A restore needs the company year for itself like the save: a table held
// by another workstation refuses it.  The restored tables are copied beside
// their places and renamed over them; the year's index files are deleted
// (the next start builds them from the restored tables), and so are the
// posting marker and the run journal.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/run.h"
#include "util/date.h"
#include "util/status.h"

namespace zv::store {

struct SaveSource {
  std::filesystem::path year_dir;  // the company-year tables (HKOZ)
  std::filesystem::path work_dir;  // holds MENTES, konyv.baj
  std::string EV;                  // the ledger postings fkszfo + EV decide who is inside
  // Skip the exclusive test: the caller holds the tables exclusively itself.
  bool caller_holds_tables = false;
};

SaveSource SaveSourceOf(const app::Run& run);

// LEMENTES without its screen: false when another workstation is inside
// ("Valaki még benn csücsül ! Nincs mentés !").
Result<bool> SaveCompanyYear(const SaveSource& source, Date today = Clock::Today(),
                             std::string time = Clock::TimeOfDay());

struct SaveInfo {
  Date MENTDAT;
  std::string MENTTIM;
};
// The date and time of the save in `work_dir`; nullopt when there is none
// ("Nincs a winchesteren mentés !").
Result<std::optional<SaveInfo>> ReadSaveInfo(const std::filesystem::path& work_dir);

// "A mentés dátuma: " + date + " " + hh:mm + " ! Visszatölti ?"
std::string RestoreQuestion(const SaveInfo& info);

// VISSZA after "Igen": false when another workstation is inside.
Result<bool> RestoreCompanyYear(const SaveSource& source);

// MEGHAJTO's rules: a drive is one letter; a folder is refused for the
// floppy drives A and B, and otherwise must be a relative or rooted program
// path of names made of letters (accented ones included), digits, "_", "-"
// and "." (no "..", no drive, no blanks, no wildcards or other signs).
bool DriveAccepted(std::string_view drive);
bool FolderAccepted(std::string_view drive, std::string_view folder);
// DRVSUB: drive + ":" + trimmed folder + "\".
std::string DRVSUB(std::string_view drive, std::string_view folder);

}  // namespace zv::store
