// The program's start (REZUZUR): its steps, the rules it checks the command
// line and the directories by, the main screen; and the helpers the
// start-up's files share.
#include "app/startup.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/business_months.h"
#include "app/errors.h"
#include "app/expressions.h"
#include "app/fkey.h"
#include "app/record_image.h"
#include "app/settings.h"
#include "app/startup_internal.h"
#include "util/scratch_space.h"
#include "app/szovkonst.h"
#include "app/templates.h"
#include "app/value_lists.h"
#include "app/waits.h"
#include "print/printer_setup.h"
#include "term/screen.h"
#include "ui/clipboard.h"
#include "ui/form.h"
#include "ui/toolkit.h"
#include "util/cp852.h"
#include "util/durable_file.h"
#include "util/text.h"

namespace zv::app {
namespace startup_internal {

namespace fs = std::filesystem;

// Shows the reason with Message first and only then closes every work area, so the reason is on
// screen while tables are still open; the exit code is kExitRefused (2), and the message goes to
// EndProgram as well.
[[noreturn]] void Refuse(Run& run, const std::string& message) {
  Message(run.screen, message);
  run.ws->CloseAll().IgnoreError();
  EndProgram(kExitRefused, message);
}

// Every program path (drive-relative, backslash-separated) goes through run.paths.Map; an
// unmappable path is not reported to the caller but sent to Unexpected with the path named.
fs::path HostPath(const Run& run, const std::string& program_path) {
  Result<fs::path> p = run.paths.Map(program_path);
  if (!p.ok()) Unexpected(p.status(), program_path);
  return *p;
}

// Unlike HostPath this never reaches the error handler: an unmappable path and a filesystem error
// both count as absent.
bool Exists(const Run& run, const std::string& program_path) {
  Result<fs::path> p = run.paths.Map(program_path);
  if (!p.ok()) return false;
  std::error_code ec;
  return fs::exists(*p, ec);
}

bool OpenTable(Run& run, const std::string& program_path, std::string_view alias, bool shared, int attempts,
               xbase::Waiter* waiter) {
  fs::path host = HostPath(run, program_path);
  xbase::Workspace& ws = *run.ws;
  // Selecting area 0 asks the workspace for a free work area, so the table opens beside whatever
  // is already open rather than replacing the selected table.
  Status sel = ws.Select(0);
  if (!sel.ok()) Unexpected(sel, program_path);
  Result<bool> opened = xbase::NETUSE(ws, host, alias, shared, attempts, InteractiveWaiterOf(waiter));
  if (!opened.ok()) Unexpected(opened.status(), program_path);
  // False only when NETUSE gave up after `attempts` tries; an open failure of any other kind has
  // already gone to Unexpected.
  return *opened;
}

// Closes only the selected area, which after OpenTable is the table just opened; a close error is
// dropped.
void CloseSelected(Run& run) { run.ws->Close().IgnoreError(); }

bool HasField(xbase::WorkArea& area, std::string_view name) {
  // False when no table is open in the area as well as when the field is absent, so callers can
  // test optional fields before reading them.
  return area.table() != nullptr && area.table()->FieldIndex(name) >= 0;
}

xbase::Value Field(xbase::WorkArea& area, std::string_view name) {
  Result<xbase::Value> v = area.Get(name);
  if (!v.ok()) Unexpected(v.status(), area.table() ? area.table()->name() : std::string(), std::string(name));
  return *v;
}

std::string FieldText(xbase::WorkArea& area, std::string_view name) {
  xbase::Value v = Field(area, name);
  // A field of any type other than character reads as an empty string rather than failing.
  return v.is_char() ? v.str() : std::string();
}

bool FieldLogical(xbase::WorkArea& area, std::string_view name) {
  xbase::Value v = Field(area, name);
  // A non-logical field counts as false.
  return v.is_logical() && v.logical();
}

void Put(xbase::WorkArea& area, std::string_view name, const xbase::Value& value) {
  Status st = area.Put(name, value);
  if (!st.ok()) Unexpected(st, area.table() ? area.table()->name() : std::string(), std::string(name));
}

void Check(const Status& st, std::string_view file) {
  if (!st.ok()) Unexpected(st, file);
}

}  // namespace startup_internal

namespace {

namespace fs = std::filesystem;
using namespace startup_internal;

std::string TwoDigits(int n) {
  std::string s = std::to_string(n);
  // Pads a single digit with one leading zero, e.g. 5 gives "05"; 19 stays "19".
  return s.size() < 2 ? "0" + s : s;
}

bool IsDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string NetworkName() {
  char host[256] = {};
  // The buffer is zero-filled and one byte is kept back from gethostname, so the name is always
  // terminated; a failure gives an empty network name.
  if (gethostname(host, sizeof host - 1) != 0) return std::string();
  return Utf8ToCp852BestEffort(host);
}

// ---------------------------------------------------------------------------
// Steps of REZUZUR

// Step 4: the workstation record of param.
void ReadWorkstation(Run& run, const StartupHooks& hooks) {
  // GYOKER is drive-relative ("\KORVANT"); the mapper resolves it against the drive set in REZUZUR
  // step 2.
  const std::string path = run.GYOKER + "\\param.dbf";
  if (!OpenTable(run, path, "param", /*shared=*/true, 5, hooks.waiter)) Refuse(run, run.MATATJA + path);
  xbase::WorkArea& area = run.ws->Current();
  const std::string us = run.XUS;
  // Finds the first param record whose US field equals the user code from WHERE; `us` is copied so
  // the predicate does not read run while it runs.
  Result<bool> found = area.Locate([&](xbase::WorkArea& a) -> Result<bool> {
    ZV_ASSIGN_OR_RETURN(xbase::Value v, a.Get("US"));
    return v.is_char() && v.str() == us;
  });
  if (!found.ok()) Unexpected(found.status(), path);
  // Not found: the variables stay blank.
  Check(PUBI(*run.ws, run.vars), path);
  // Only when Locate stopped on a record, that is not at end of file, does BEOLV run on it.
  if (!area.Eof()) Check(BEOLV(*run.ws, run.vars), path);
  // XANYK must exist as a variable even when the record does not carry it.
  if (!run.vars.Has("XANYK")) run.vars.Set("XANYK", std::string());
  CloseSelected(run);
  // XAZON is taken from the variables after BEOLV, so it stays blank when no record matched, and
  // the password check below then refuses.
  run.XAZON = run.vars.Text("XAZON");

  // The screen: 25x80, or 30x96 with the large-screen setting.
  const bool large = StartsWith(run.vars.Text("XKEPMER"), "N");
  run.screen = ScreenSettings::For(large, run.vars.Text("XSZINSZ"), run.vars.Text("XKIEMEL"));
  run.MXS = run.screen.MXS;
  run.MXO = run.screen.MXO;
  run.SORP = run.screen.SORP;
  run.OSZP = run.screen.OSZP;
  if (hooks.make_backend) {
    // The console is given MXS + 1 rows and MXO + 1 columns, so MXS and MXO are the last row and
    // column indices (24 and 79 on the 25x80 screen).
    Status st = Console::Get().Install(hooks.make_backend(), run.MXS + 1, run.MXO + 1);
    if (!st.ok()) EndProgram(kExitRefused, Hu("A képernyő nem indítható: ") + st.message());
    Console::Get().SetTitle(Hu("Korvant_Főkönyv"));
    // From here on the error handler can draw on this screen and close every table before ending.
    ErrorHandlerContext ctx = ErrorContext();
    ctx.screen = &run.screen;
    ctx.close_tables = [&run] { run.ws->CloseAll().IgnoreError(); };
    SetErrorContext(std::move(ctx));
  }
  // Checked after the console is installed so the refusal shows on the real screen.
  if (AllTrim(run.XAZON).empty()) Refuse(run, Hu("Csak jelszóval!"));
}

// Step 6: the user's rights from the program register, and the version run
// last.
void ReadProgramRegister(Run& run, const StartupHooks& hooks) {
  const std::string path = run.GYOKER + "\\prgok.dbf";
  if (!OpenTable(run, path, "prgok", /*shared=*/true, 5, hooks.waiter)) Refuse(run, run.MATATJA + path);
  xbase::WorkArea& area = run.ws->Current();
  Result<bool> found = area.Locate([](xbase::WorkArea& a) -> Result<bool> {
    ZV_ASSIGN_OR_RETURN(xbase::Value v, a.Get("PRGNEV"));
    return v.is_char() && Upper(AllTrim(v.str())) == "REZUZUR";
  });
  if (!found.ok()) Unexpected(found.status(), path);
  // XUS has already passed ParseWhere as two letters or digits, so the field name is "U" plus two
  // characters, e.g. "UAB".
  const std::string rights_field = "U" + run.XUS;
  if (!*found || !HasField(area, rights_field)) {
    Refuse(run, Hu("Nincs jogosultság ehhez a programhoz a programnyilvántartásban: ") + run.XUS);
  }
  run.JOGSZ = FieldText(area, rights_field);
  // The version run last is written back only when it differs; the record lock gets five attempts.
  if (HasField(area, "UVERZIO") && AllTrim(FieldText(area, "UVERZIO")) != run.VERZIO) {
    Result<bool> locked = xbase::RECLOCK(*run.ws, 5, InteractiveWaiterOf(hooks.waiter));
    if (!locked.ok()) Unexpected(locked.status(), path);
    if (*locked) {
      Put(area, "UVERZIO", run.VERZIO);
      Check(area.table()->Commit(), path);
      Check(area.table()->UnlockAll(), path);
    } else {
      // A record that stays locked costs only the update: the message is shown and the start goes
      // on.
      Message(run.screen, run.MATATJA + path);
    }
  }
  CloseSelected(run);
}

// Step 7: the company record.
void ReadCompany(Run& run, const StartupHooks& hooks, int company) {
  const std::string path = run.CKOZOS + "FOKCEG.DBF";
  if (!OpenTable(run, path, "FOKCEG", /*shared=*/true, 5, hooks.waiter)) Refuse(run, run.MATATJA + path);
  if (hooks.check_company_register) Check(hooks.check_company_register(run), path);
  // Looked up by alias rather than taking the current area, so the result does not depend on what
  // the check hook left selected.
  xbase::WorkArea* found = run.ws->Find("FOKCEG");
  if (found == nullptr) Unexpected(NotFound("FOKCEG is not open"), path);
  xbase::WorkArea& area = *found;
  const uint32_t count = area.RecCount();
  // The company number is a 1-based record number: with 12 records, 1 to 12 pass and 0 or 13 are
  // refused.
  if (company < 1 || static_cast<uint32_t>(company) > count) {
    Refuse(run, Hu("Nincs ilyen sorszámú cég a cégnyilvántartásban: ") + std::to_string(company));
  }
  Check(area.GoTo(static_cast<uint32_t>(company)), path);

  run.CN = AllTrim(FieldText(area, "CEGNEV"));
  run.CH = AllTrim(FieldText(area, "CEGHELY"));
  run.CKONYVTAR = AllTrim(FieldText(area, "KONYVTAR"));
  run.PHDRV = AllTrim(FieldText(area, "HDRV"));
  CompanySwitches& c = run.company;
  c.EGYSZ = FieldLogical(area, "CEGYSZ");
  c.MGI = FieldLogical(area, "CMGI");
  c.ELKTGN = FieldLogical(area, "CELKTGN");
  c.EGYSES = FieldLogical(area, "CEGYS");
  c.KETNYELV = FieldLogical(area, "CKETNYELV");
  c.NSZAML = FieldLogical(area, "CNSZ");
  c.DEV = !AllTrim(FieldText(area, "CDEV")).empty();
  c.DEVES = c.DEV;
  c.NYBE = FieldLogical(area, "CNYBE");
  c.HEVES = FieldLogical(area, "CHEVES");
  c.KEZI = FieldLogical(area, "CKEZI");
  c.SZAM = FieldLogical(area, "CSZAM");
  const std::string pbiz = FieldText(area, "CPBIZ");
  c.PBIZ = pbiz == "1" || pbiz == "2" || pbiz == "3";
  // CPBIZ "2" gives PBIZ true and BPL 2; any other text, blank included, gives PBIZ false and BPL
  // 3.
  c.BPL = c.PBIZ ? pbiz[0] - '0' : 3;
  c.PENAT = FieldLogical(area, "CPAT");
  c.NEGYES = FieldText(area, "CNEGYES");
  c.CW = AllTrim(FieldText(area, "CCW"));
  c.MSZAMOS = c.CW == "yr";
  run.vars.Set("CDEV", FieldText(area, "CDEV"));
  // The four credential variables are defined blank first, so they exist even when the company has
  // no LOGIN.
  for (const char* name : {"LOGIN", "PASSWORD", "XMLKULCS", "TECHKULCS"}) {
    run.vars.Set(std::string("X") + name, std::string());
  }
  if (!AllTrim(FieldText(area, "LOGIN")).empty()) {
    for (const char* name : {"LOGIN", "PASSWORD", "XMLKULCS", "TECHKULCS"}) {
      run.vars.Set(std::string("X") + name, FieldText(area, name));
    }
  }
  CloseSelected(run);

  // Both become path components.
  if (!PathMapper::IsPlainName(run.CKONYVTAR) || run.CKONYVTAR.size() > 8) {
    Refuse(run, Hu("Hibás cégkönyvtár a cégnyilvántartásban: \"") + run.CKONYVTAR + "\"");
  }
  // The network drive is either empty (local) or a single letter; "K" passes, "K:" or "KK" are
  // refused.
  if (!run.PHDRV.empty() &&
      !(run.PHDRV.size() == 1 && std::isalpha(static_cast<unsigned char>(run.PHDRV[0])))) {
    Refuse(run, Hu("Hibás hálózati meghajtó a cégnyilvántartásban: \"") + run.PHDRV + "\"");
  }
  run.EGYSNEV = Hu("egység");
  run.GYNV = c.EGYSES ? Hu("Egység") : Hu("Gyűjtö");
}

// Steps 9-11: hot keys, printer, letters, viewer.
void SetUpWorkstation(Run& run) {
  BindPageKeys(run.screen);
  BindClipboardKeys();
  BindTextConstantKey(run);
  // HALO is set in step 8 before this runs, so the Ctrl+F10 key exists only in network mode.
  if (run.HALO) {
    Console::Get().hot_keys().Bind(key::kCtrl | key::F(10), "BELEPETT", [&run](HotKeyContext&) { BELEPETT(run); });
  }
  run.letters = print::PrintLettersFor(run.vars.Text("XKODLAP"));
  Result<print::PrinterSettings> printer = print::PrinterSetup(run.vars.Text("XNYPORT"), run.vars.Text("XNYVEZER"));
  // A printer setup failure refuses the whole start.
  if (!printer.ok()) Refuse(run, Hu("A PC paramétereknél a nyomtató beállítása?!"));
  run.printer = *printer;
  run.NEMNYELL = run.KESKENY = run.GYORS = true;
  // The PDF of a print file is made and shown by the program itself
  // (print/pdf.h), so the PDF choice is always there; the outside viewer
  // the installation may still carry is not needed.
  run.VIEW = true;
  run.MDRV = run.vars.Text("XDRV");
  // The picture templates depend on the business year set in step 2.
  run.pictures = PictureTemplates::ForYear(run.MUEV);
}

// Step 22: leaving the menu loop.
[[noreturn]] void EndOfRun(Run& run, const StartupHooks& hooks) {
  run.ws->CloseAll().IgnoreError();
  std::error_code ec;
  // These names are resolved in the current directory, which in local mode step 8 has made the
  // year directory; a failed removal is ignored.
  fs::remove(MatchCaseInsensitive(fs::current_path(ec), "tvsz.dbf"), ec);
  fs::remove(MatchCaseInsensitive(fs::current_path(ec), "tesz.cdx"), ec);
  // In network mode the sign-on record is left to HQUIT.
  if (!run.HALO) CloseLocalSignOn(run, hooks.waiter);
  fs::remove(MatchCaseInsensitive(fs::current_path(ec), "gond.baj"), ec);
  if (ConsoleUp()) Console::Get().screen().Clear(kAttrShadow);
  // VEG true makes HQUIT also close this user's sign-on record; HQUIT never returns.
  HQUIT(run, true, hooks.waiter);
}

}  // namespace

// ---------------------------------------------------------------------------
// Rules

Result<WhereParts> ParseWhere(std::string_view WHERE) {
  // "012AB" passes; "12AB" (four characters), "01XAB" or "012A-" are refused with the Hungarian
  // message.
  if (WHERE.size() != 5 || !IsDigits(WHERE.substr(0, 3)) || !IsAlnum(WHERE[3]) || !IsAlnum(WHERE[4])) {
    return BadInput(Hu("Hibás indítási paraméter: \"") + std::string(WHERE) +
                    Hu("\" (három számjegyű cégsorszám és kétjegyű felhasználókód kell)"));
  }
  WhereParts p;
  // The three digits give the record number, leading zeros dropped: "012AB" gives company 12 and
  // XUS "AB".
  p.company = std::stoi(std::string(WHERE.substr(0, 3)));
  p.XUS = std::string(WHERE.substr(3, 2));
  return p;
}

Status SetYearVariables(Run& run, std::string_view ATEV) {
  // The range test compares strings; with exactly four digits the comparison is numeric order.
  if (ATEV.size() != 4 || !IsDigits(ATEV) || ATEV < "1980" || ATEV > "2099") {
    return BadInput(Hu("Hibás üzleti év: \"") + std::string(ATEV) + "\"");
  }
  const int year = std::stoi(std::string(ATEV));
  run.MUEV = std::string(ATEV);
  run.EV = run.MUEV.substr(2);
  run.ELEV = std::to_string(year - 1);
  run.EEV = run.ELEV.substr(2);
  // From 2015 on KEV equals EV; before that it is the next year's two digits: "2014" gives EV
  // "14", ELEV "2013", EEV "13", KEV "15", and "1999" gives KEV "00".
  run.KEV = year >= 2015 ? run.EV : TwoDigits((year + 1) % 100);
  return Status::Ok();
}

bool MonthAccepted(const Run& run, std::string_view HO) { return MonthOfBusinessYear(HO, run.VKHO, run.EUEV); }

void SetBusinessYearMonths(Run& run) {
  const std::string uekho = AllTrim(run.settings.UEKHO);
  // Any non-blank UEKHO marks a shifted business year, even when it is not digits; then the months
  // stay "01" to "12".
  run.EUEV = !uekho.empty();
  if (run.EUEV && IsDigits(uekho)) {
    const int first = std::stoi(uekho);
    run.VKHO = TwoDigits(first);
    // The last month is first + 19 (hence two digits past 12): "05" gives VKHO "05" and VVHO "24".
    run.VVHO = TwoDigits(first + 19);
  } else {
    run.VKHO = "01";
    run.VVHO = "12";
  }
}

bool MonthOutsideBusinessYear(const Run& run) { return !MonthOfBusinessYear(run.HO, run.VKHO, run.EUEV); }


int DeleteIndexFiles(const fs::path& dir) {
  int removed = 0;
  std::error_code ec;
  std::vector<fs::path> doomed;
  // Errors stop the scan quietly; files are collected first and removed after the iteration, so
  // the directory is not changed while it is being read.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string name = it->path().filename().string();
    const size_t dot = name.rfind('.');
    // Only a three-character extension counts whose last letter is x or X: "a.cdx" and "b.NTX" go,
    // "c.dbf", "d.ix" and "noext" stay.
    if (dot == std::string::npos || name.size() - dot - 1 != 3) continue;
    const char last = name.back();
    if (last == 'x' || last == 'X') doomed.push_back(it->path());
  }
  for (const fs::path& p : doomed) {
    if (fs::remove(p, ec)) ++removed;
  }
  return removed;
}

char CurrentDrive(const PathMapper& paths, const fs::path& cwd) {
  std::error_code ec;
  const fs::path here = fs::weakly_canonical(cwd, ec);
  // With no mapped drive holding cwd the answer is C.
  char best = 'C';
  size_t best_depth = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (!paths.HasDrive(letter)) continue;
    const fs::path root = fs::weakly_canonical(paths.DriveRoot(letter), ec);
    if (root.empty()) continue;
    auto r = root.begin(), h = here.begin();
    size_t depth = 0;
    // Counts how many leading components of the drive's canonical root match the canonical cwd.
    for (; r != root.end() && h != here.end() && *r == *h; ++r, ++h) ++depth;
    // A trailing empty component ("dir/") counts as matched.
    if (r != root.end() && !(std::next(r) == root.end() && r->empty())) continue;
    // Strict comparison: between equally deep roots the earlier letter keeps the place.
    if (depth > best_depth) {
      best = letter;
      best_depth = depth;
    }
  }
  return best;
}

Status WriteMunkaBat(const Run& run) {
  Result<fs::path> path = run.paths.Map(run.PGYOKER + "\\munka.bat");
  if (!path.ok()) return path.status();
  // Truncated and written in binary, so the file holds exactly the text: XUS "AB" gives " menu
  // REZUZURAB" with no line end.
  std::ofstream out(*path, std::ios::binary | std::ios::trunc);
  if (!out) return IoError(path->string() + ": cannot be written");
  out << " menu REZUZUR" << run.XUS;
  out.flush();
  if (!out) return IoError(path->string() + ": write failed");
  return Status::Ok();
}

std::string MainTitle(const Run& run) {
  // MUEV "2020", HO "05" and XAZON "  KISS " give "Zarevov 2020.05. KISS".
  return "Zarevov " + run.MUEV + "." + run.HO + ". " + AllTrim(run.XAZON);
}

int BevhatFor(std::string_view MUEV, std::string_view HO) {
  // Compared as text on year and month joined: "2019" with "05" gives "201905", which is at least
  // "201807", so 100; "2016" with "03" gives 1000.
  const std::string ym = std::string(MUEV) + std::string(HO);
  if (ym >= "202007") return 0;
  if (ym >= "201807") return 100;
  if (MUEV >= "2015") return 1000;
  return 2000;
}

// ---------------------------------------------------------------------------
// Operations

void REZUZUR(Run& run, std::string_view WHERE, std::string_view ATEV, const StartupHooks& hooks) {
  OperationScope operation("REZUZUR");
  // Given to the run first, before KARBAN in step 17 opens the company year.
  run.maintenance_steps = hooks.maintenance_steps;
  // 1. Version and language: the run's defaults (code page 852 throughout);
  //    the console title follows once the console is up.  The clipboard keys
  //    come with the date field reader.
  // 2. The year, the directory names of the current drive, the user.
  if (WHERE.empty() && ATEV.empty()) EndProgram(kExitNormal);
  Result<WhereParts> where = ParseWhere(WHERE);
  if (!where.ok()) Refuse(run, where.status().message());
  Status year = SetYearVariables(run, ATEV);
  if (!year.ok()) Refuse(run, year.message());
  std::error_code ec;
  const char drive = CurrentDrive(run.paths, fs::current_path(ec));
  // The drive is set on the mapper before any drive-relative path below is mapped.
  run.paths.set_current_drive(drive);
  run.WINC = std::string(1, drive) + ":";
  run.GYOKER = "\\KORVANT";
  run.PGYOKER = run.WINC + run.GYOKER;
  run.CKOZOS = "\\KORVANT\\REZUZUR\\";
  run.XUS = where->XUS;
  {
    Result<fs::path> root = run.paths.Map(run.GYOKER);
    if (!root.ok() || !fs::is_directory(*root, ec)) {
      Refuse(run, Hu("Nem található a program könyvtára: ") + run.PGYOKER +
                      (root.ok() ? " (" + Utf8ToCp852BestEffort(root->string()) + ")" : std::string()));
    }
  }
  // Written only after XUS and PGYOKER are set, as both go into the file.
  Check(WriteMunkaBat(run), run.PGYOKER + "\\munka.bat");
  // The scratch directories of this user's runs that died go now; a
  // report makes this run's own when it needs one (app/scratch.h).
  RemoveDeadScratch(DefaultScratchRoot()).status().IgnoreError();
  // 3. Tables are DBF with CDX indexes: the table engine's only format.
  // 4. The workstation record; the screen.
  ReadWorkstation(run, hooks);
  // 5. Company switches off until the company record is read.
  run.company = CompanySwitches{};
  run.company.NEGYES = " ";
  if (!Exists(run, run.CKOZOS + "FOKCEG.DBF")) {
    // No company register: the program ends without a word on the screen.
    run.ws->CloseAll().IgnoreError();
    EndProgram(kExitRefused, Hu("Nincs cégnyilvántartás: ") + run.CKOZOS + "FOKCEG.DBF");
  }
  // 6. Rights.
  ReadProgramRegister(run, hooks);
  // 7. The company.
  ReadCompany(run, hooks, where->company);
  // 8. Local or network mode, and the directories.
  if (hooks.directories) hooks.directories(run);
  // HKOZ is set only by the directories hook; without that hook the run is local.
  run.HALO = !run.HKOZ.empty();
  if (!run.HALO && !run.year_dir.empty()) {
    // Local mode works in the year directory.
    Result<fs::path> dir = run.paths.Map(run.year_dir);
    // The current directory changes only when the year directory maps and exists; EndOfRun's
    // removals work on this directory.
    if (dir.ok() && fs::is_directory(*dir, ec)) fs::current_path(*dir, ec);
  }
  // 9-11. Hot keys, printer, letters, viewer, pictures.
  SetUpWorkstation(run);
  // 12.
  run.HO.clear();
  run.screen.PGEDB = 56;
  run.KDATE = Clock::Today();
  run.US = "00";
  run.WHO = std::string(8, ' ');
  run.network_name = NetworkName();
  // 13.
  KEZDKEP(run, hooks);
  // 14.
  run.SEQLN = run.MXS - 3;
  run.NEVKTG = run.company.ELKTGN ? Hu("Ktgkód") : Hu("Ktgnem");
  if (ConsoleUp()) {
    Screen& scr = Console::Get().screen();
    scr.Fill({run.MXS, 0, run.MXS, run.MXO}, ' ', StdAttr(run.screen.SZINK));
    scr.Put(run.MXS, 0, "Dolgozgatok ...", StdAttr(run.screen.SZINK));
    Console::Get().Refresh();
  }
  // 15. The value lists.
  TOMBOK(run);
  // Stored key and condition texts see the run's variables and functions
  // from here on (the maintenance run of step 17 builds indexes).
  BindRunToExpressions(run);
  // 16.
  run.BEVHAT = BevhatFor(run.MUEV, run.HO);
  run.MUPD.clear();
  // 17. The company year's tables and the constants.
  if (hooks.KARBAN) {
    OperationScope karban("KARBAN");
    Status opened = hooks.KARBAN(run);
    // A sharing, lock or missing-table failure ends the run through HQUIT without closing the
    // sign-on record; any other failure goes to the error handler below.
    if (opened.code() == Code::kSharing || opened.code() == Code::kLocked || opened.code() == Code::kNotFound) {
      // A table the run needs is held by someone else, or is missing.
      Message(run.screen, opened.message());
      HQUIT(run, false, hooks.waiter);
    }
    Check(opened, run.year_dir);
    // What the derived settings (BEALLIT) could not make: the accountant is
    // told, and the work goes on without it (no VAT rate tables, no answer
    // folder of the online invoices).
    for (const std::string& problem : run.settings.problems) Message(run.screen, problem);
  }
  // 18. Deleted records are hidden from now on.
  run.ws->set_hide_deleted(true);
  FKEYBE(run, hooks.waiter);
  // 19. The months of the business year.
  SetBusinessYearMonths(run);
  if (MonthOutsideBusinessYear(run)) {
    const std::string warning = Hu("A hónap kívül esik az üzleti év hónapjain!");
    // The warning is shown twice in a row.
    Message(run.screen, warning);
    Message(run.screen, warning);
  }
  // 20.
  run.MENTDAT = Clock::Today();
  run.MENTTIM = Clock::TimeOfDay();
  run.NL = "\r\n";
  run.SH = 80;
  run.CONDI = ".T.";
  // 21. The main screen and the menu loop.
  DrawMainScreen(run);
  // Without a menu loop the run ends right after the main screen is drawn.
  if (hooks.menu_loop) hooks.menu_loop(run);
  // 22.
  EndOfRun(run, hooks);
}

void DrawMainScreen(Run& run) {
  // Nothing is drawn when no console was installed (no make_backend hook).
  if (!ConsoleUp()) return;
  const ScreenSettings& s = run.screen;
  Screen& scr = Console::Get().screen();
  KEPALAP(s, s.SZINALAP);
  scr.Box({0, 0, run.MXS - 1, run.MXO}, kFrameDouble, StdAttr(s.SZINALAP));
  scr.Put(run.MXS - 1, 1, run.VERZIO, StdAttr(s.SZINALAP));
  const Attr title = StdAttr(s.ISZINK);
  scr.Fill({0, 0, 0, run.MXO}, ' ', title);
  scr.Put(0, 0, MainTitle(run), title);
  const int user = static_cast<int>(AllTrim(run.XAZON).size());
  // The company name is centred on the columns but shifted right by half the user name's length:
  // MXO 79, a 20-character name and a 6-character user give column (80 - 20 + 6) / 2 = 33.
  scr.Put(0, (run.MXO + 1 - static_cast<int>(run.CN.size()) + user) / 2, run.CN, title);
  scr.Put(0, run.MXO - 10, run.KDATE.ToDisplay(), title);
  Console::Get().Refresh();
}

}  // namespace zv::app
