// The program's start, its start screen, its main screen and its end.
//
// REZUZUR builds the run from the command line (`WHERE`: the company's
// record number in FOKCEG as three digits and the user code; `ATEV`: the
// business year), the workstation record of param, the program register
// prgok and the company register FOKCEG; fixes the paths (local, or network
// when the company names a network drive); shows the start screen (KEZDKEP)
// where the booking date and the working month are confirmed; writes the
// sign-on record into the company year's log and the marker gond.baj; has
// the company year opened (KARBAN); draws the main screen and runs the menu
// loop.  The program ends only through HQUIT (or the error handler), by
// throwing ProgramEnd up to the entry.
//
// Inputs that become names and paths are checked first: the user code must
// be two letters or digits (it becomes the field name "U" + code and a line
// of munka.bat), the business year four digits, the company number an
// existing record of FOKCEG, the company directory a plain name and the
// network drive a letter; otherwise the program ends with a Hungarian
// message saying what is wrong.
//
// Exit codes: 0 a normal end (and the user leaving the start screen), 1 the
// error handler's end, 2 a start that was refused (a message says why).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/run.h"
#include "term/console.h"
#include "util/status.h"
#include "xbase/netuse.h"

namespace zv::app {

inline constexpr int kExitNormal = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitRefused = 2;

// What start-up needs from the layers above it; the entry supplies them.
struct StartupHooks {
  // The console's device, made once the screen size is known (step 4): the
  // terminal, or a headless console in tests.
  std::function<std::unique_ptr<ConsoleBackend>()> make_backend;
  // The directory scheme: from run.WINC, run.CKONYVTAR, run.PHDRV and
  // run.MUEV sets GYOKER, PGYOKER, CKOZOS, HKOZ, HKOZEVN, HENTFOK and
  // year_dir.
  std::function<void(Run&)> directories;
  // The layout check of the company register, open in the selected work
  // area under alias FOKCEG; none: no check.
  std::function<Status(Run&)> check_company_register;
  // KARBAN(HALO, false, true): opens the company year's tables in their
  // work areas and loads the constants.  A failure it could not handle
  // goes to the error handler.
  std::function<Status(Run&)> KARBAN;
  // The steps of the subsystems above store/ that every maintenance run of
  // the company year takes after its own (the VAT return's tables); start-up
  // gives them to the run (Run::maintenance_steps) before anything opens
  // the company year.
  std::vector<MaintenanceStep> maintenance_steps;
  // The menu loop; returns when the user leaves it.  None: the run ends
  // right after the main screen.
  std::function<void(Run&)> menu_loop;
  // An interrupted posting run (konyv.baj) is undone when its run journal
  // allows: returns the message to show then, nothing otherwise (nothing to
  // undo, or only the backup helps).  None: not looked at.
  std::function<std::optional<std::string>(Run&)> recover_posting;
  // The waits between open and lock retries (a real sleep when null).
  xbase::Waiter* waiter = nullptr;
};

// ---------------------------------------------------------------------------
// The operations

// REZUZUR(WHERE, ATEV): the program.  Never returns: it ends by ProgramEnd.
[[noreturn]] void REZUZUR(Run& run, std::string_view WHERE, std::string_view ATEV, const StartupHooks& hooks);

// KEZDKEP: the start screen; sets KDATE, HO, WHO, writes the sign-on record
// and the marker gond.baj.  Ends the program on Esc and when the year has
// no data.
void KEZDKEP(Run& run, const StartupHooks& hooks);

// The main screen: background, double frame, version, title line.
void DrawMainScreen(Run& run);

// HQUIT([VEG]): the only way out.  Removes this workstation's unfinished
// sign-on records; with VEG also closes this user's record (end date and
// time, the tables written).  Ends the program with exit code 0.
[[noreturn]] void HQUIT(Run& run, bool VEG, xbase::Waiter* waiter = nullptr);

// BELEPETT: "Bent:" and the users whose sign-on record is open, as a
// message (Ctrl+F10 in network mode).
void BELEPETT(Run& run, xbase::Waiter* waiter = nullptr);

// ---------------------------------------------------------------------------
// The rules, for the operations above and their tests

// The parts of WHERE: the company's record number and the user code.
struct WhereParts {
  int company = 0;
  std::string XUS;
};
// kBadInput (with the Hungarian message) unless WHERE is three digits and
// two letters or digits.
Result<WhereParts> ParseWhere(std::string_view WHERE);

// MUEV, EV, ELEV, EEV and KEV from ATEV; kBadInput unless four digits of a
// year from 1980 to 2099.
Status SetYearVariables(Run& run, std::string_view ATEV);

// A working month typed on the start screen: a month of the business year
// whose months VKHO and EUEV give (business_months.h).
bool MonthAccepted(const Run& run, std::string_view HO);

// EUEV, VKHO, VVHO from the first month of a shifted business year
// (run.settings.UEKHO): "05" gives "05" to "24"; none gives "01" to "12".
void SetBusinessYearMonths(Run& run);
// HO is no month of the business year (business_months.h).
bool MonthOutsideBusinessYear(const Run& run);

// The version named by the update notice file letolt.html (UTF-8 HTML), in
// code page 852; nothing when the page is a "404 Not Found" page or names
// no version.
std::optional<std::string> PublishedVersion(std::string_view html);

// Deletes the index files of `dir` (names matching "*.??x", case
// ignored); returns how many went.
int DeleteIndexFiles(const std::filesystem::path& dir);

// The drive whose directory holds `cwd` (the deepest mapping wins); C when
// none does.
char CurrentDrive(const PathMapper& paths, const std::filesystem::path& cwd);

// munka.bat for the suite's launcher: " menu REZUZUR" + XUS, no line end,
// in PGYOKER.
Status WriteMunkaBat(const Run& run);

// The title line of the main screen as drawn on row 0.
std::string MainTitle(const Run& run);

// VAT-return detail threshold BEVHAT for MUEV and HO.
int BevhatFor(std::string_view MUEV, std::string_view HO);

}  // namespace zv::app
