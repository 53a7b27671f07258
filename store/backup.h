// The save of the company year before posting (LEMENTES), its restore
// (VISSZA), and the checks of the drive and folder a copy goes to
// (MEGHAJTO).  Files are copied by the program itself, never by a shell.
//
// The save folder is MENTES below the working directory: copies of every
// "*.db*" file of the company year and datum.dbm, a memory-variable file
// with MENTDAT (date) and MENTTIM ("hh:mm:ss").  A new save replaces the
// previous one: it is written into MENTES.new and renamed into place, so a
// save interrupted half-way leaves the previous save whole (cut between
// the two renames, the previous save is MENTES.old until start-up or the
// next save puts it back).
//
// A save folder elsewhere (the "Floppy" of the restore: a drive and folder
// the accountant names) holds the same: datum.dbm beside the tables, i.e. a
// copy of what MENTES holds.  The program reads such a folder but does not
// write one.
//
// A restore needs the company year for itself like the save: a table held
// by another workstation refuses it, and the ledger postings stay held
// exclusively while it runs.  It is made in two steps (docs/backup.md):
// every saved table is first copied beside its place ("<table>.vissza")
// and flushed; only when all copies are whole does the restore marker
// vissza.baj commit it, and the copies are renamed over the tables.  While
// they are swapped the posting marker konyv.baj stands without a run
// journal, so a start after a crash there asks for the restore again
// instead of undoing a posting over half-restored tables; the restore
// itself finishes an interrupted one first.  After the swap the year's
// index files are deleted (the next start builds them from the restored
// tables), and so are the posting marker and the run journal.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/operations.h"
#include "app/run.h"
#include "util/date.h"
#include "util/status.h"

namespace zv::store {

// The posting run's marker and run journal, in the working directory: the
// run (ledger/posting.h) writes them, the restore sets the marker while it
// swaps the tables in.
inline constexpr std::string_view kPostingMarker = "konyv.baj";
inline constexpr std::string_view kPostingJournal = "konyv.jnl";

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
// The same for a save folder elsewhere: its own datum.dbm.
Result<std::optional<SaveInfo>> ReadSaveFolderInfo(const std::filesystem::path& folder);

// "A mentés dátuma: " + date + " " + hh:mm + " ! Visszatölti ?"
std::string RestoreQuestion(const SaveInfo& info);

// VISSZA after "Igen", from the save in MENTES: false when another
// workstation is inside.  kNotFound, with the message for the screen, when
// there is no save ("Nincs a winchesteren mentés !") or the save lacks one
// of the year's posting tables; nothing is changed then.
Result<bool> RestoreCompanyYear(const SaveSource& source);
// The same from the save folder `folder` ("Nincs a megadott helyen
// mentés !" when it holds none).
Result<bool> RestoreCompanyYearFrom(const SaveSource& source, const std::filesystem::path& folder);

// A restore interrupted by a crash: when its copies were all made, the
// swap is finished (true); otherwise the copies are removed and the tables
// stay as they are (false).  Needs the year alone like the restore (false
// when another workstation is inside, nothing touched).  Start-up may call
// it before the posting recovery; every restore calls it first.  It also
// puts back the previous save that a save cut between its two renames
// left as MENTES.old.
Result<bool> FinishInterruptedRestore(const SaveSource& source);

// MEGHAJTO's rules: a drive is one letter; a folder is refused for the
// floppy drives A and B, and otherwise must be a relative or rooted program
// path of names made of letters (accented ones included), digits, "_", "-"
// and "." (no "..", no drive, no blanks, no wildcards or other signs).
bool DriveAccepted(std::string_view drive);
bool FolderAccepted(std::string_view drive, std::string_view folder);
// DRVSUB: drive + ":" + trimmed folder + "\".
std::string DRVSUB(std::string_view drive, std::string_view folder);

// Registers VISSZA, the restore of the menu "2  Könyv. előtti mentés vissza"
// (store/backup_ops.cpp).
void RegisterRestoreOperations(app::Operations& ops);

// Registers LEMENTES (the save before posting) and VISSZA (its restore,
// which ends the program).
void RegisterBackupOperations(app::Operations& ops);

}  // namespace zv::store
