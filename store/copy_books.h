// Copying the chart of accounts and the statement tables in from another
// drive or folder and out to one ("Fk.szám, mérleg másolás" of the
// utilities menu), with the drive-and-folder prompt (MEGHAJTO) and the disk
// check (LEMEZELL).
//
// The other side of a copy is DRVSUB (drive + ":" + folder + "\"), a
// program path that the path mapper turns into a directory of this
// machine.  A folder is made of plain names from a small safe set of
// characters; a folder that would lead out of its drive's directory (a link
// pointing elsewhere) is refused.  Files are copied by the program, never
// by a shell: a copied-in table is written beside its place, its figures
// are cleared, the table it replaces is kept as a safety copy, and it is
// renamed over it.  The chart of accounts is replaced only after a "yes".
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/operations.h"
#include "app/run.h"
#include "util/path_mapper.h"
#include "util/status.h"

namespace zv::store {

// What is copied: the chart of accounts, the balance-sheet rows or the
// profit-and-loss rows.
enum class Books { kFKSZAM, kMERL, kERKI };

// The file-name stem the kind's files begin with: "fkszam", "merl", "erki".
std::string_view BooksStem(Books books);

// The host directory of DRVSUB for `drive` and `folder`.  kBadInput when
// the drive or the folder is refused (see FolderAccepted) or when the
// folder leads out of the drive's directory; kNotFound for a drive that is
// not mapped.
Result<std::filesystem::path> CopyDirectory(const PathMapper& paths, std::string_view drive, std::string_view folder);

// The files of `dir` whose names begin with the kind's stem and end in
// ".dbf" (any case), sorted.
std::vector<std::string> BooksFiles(const std::filesystem::path& dir, Books books);

// The copied-in table's name: the entered name (blanks trimmed, without
// ".dbf") with its last two characters replaced by `EV`, + ".dbf"; empty
// when the name is not a plain file name or is shorter than two characters.
std::string CopyInTarget(std::string_view entered, std::string_view EV);

// Copies `source` into `year_dir` as `target_name` and clears its figures:
// the statement tables' ELOZOEV, MODOSIT, TARGYEV, ZAREGYEN; the chart's
// opening, monthly, cumulative, plan and previous-year totals and their
// currency variants set to 0, TSORSZ blank.  The rest of every row stays.
// A table it replaces is kept first as a safety copy beside it, named
// after it with a free number as its extension (fkszam26.001, .002, ...:
// never "*.db*" or "*.??x", so the save and the maintenance leave it
// alone).  Returns the safety copy's file name, empty when nothing was
// replaced.  On failure the table in the year stays as it was.
Result<std::string> CopyBooksIn(const std::filesystem::path& source, const std::filesystem::path& year_dir,
                                const std::string& target_name, Books books);

// The files copied out: fkszam + EV + ".dbf", or every merl*.dbf, or every
// erki*.dbf of `year_dir`; copied into `target_dir`.  Returns their names.
// With `marker` the names, sizes and checksums of the files written are
// recorded in that marker file of `target_dir` (after the "Y" the disk
// check writes), for the next disk check of a floppy.
Result<std::vector<std::string>> CopyBooksOut(const std::filesystem::path& year_dir,
                                              const std::filesystem::path& target_dir, Books books,
                                              std::string_view EV, std::string_view marker = {});

// LEMEZELL: up to three attempts to write the marker file `marker` ("Y" and
// a carriage return) into `dir`.  A floppy drive (A or B) checked with one
// argument (`empty_floppy`) is emptied of what the previous copy-out wrote
// there: the files its marker names, each only while it still has the size
// and checksum recorded; nothing else on the medium is touched (a drive
// letter may be mapped to any folder).  `say` gets "Valami gond van a
// lemezzel!   " + the attempt for each failure and "A meghajtó nem kész!
// Majd kezdje újra!" when all three failed.  True when the medium took the
// marker.
bool LEMEZELL(const std::filesystem::path& dir, char drive, std::string_view marker, bool empty_floppy,
              const std::function<void(const std::string&)>& say);

// MEGHAJTO on the bottom row: the drive letter and, except for A and B,
// the folder; DRV and SUBDIR come in as the defaults and go out as
// entered.  false after Esc.
bool MEGHAJTO(app::Run& run, std::string& DRV, std::string& SUBDIR);

// Registers FKMASOL, the utilities menu's copy in and out, followed by the
// full maintenance of the company year.
void RegisterCopyOperations(app::Operations& ops);

}  // namespace zv::store
