// The run-wide state: everything that start-up builds and the operations
// read for the whole run, passed explicitly as `Run&`.
//
// Plain members hold what the program addresses by a fixed name; values it
// looks up by a name composed at run time live in `vars`.  Each subsystem
// adds the members it owns, grouped and named as the system names them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/entry_state.h"
#include "app/serials.h"
#include "app/settings.h"
#include "app/table_context.h"
#include "app/templates.h"
#include "app/variables.h"
#include "print/report.h"
#include "print/printer_setup.h"
#include "print/progress_bar.h"
#include "ui/menu.h"
#include "ui/settings.h"
#include "util/cp852.h"
#include "util/date.h"
#include "util/path_mapper.h"
#include "util/status.h"
#include "xbase/netuse.h"
#include "xbase/workarea.h"

namespace zv {
class ScratchSpace;
}

namespace zv::app {

// The company switches of the company register record.
struct CompanySwitches {
  bool MGI = false;
  bool EGYSZ = false;
  bool KETNYELV = false;
  bool DEV = false;
  bool DEVES = false;
  bool ELKTGN = false;
  bool NSZAML = false;
  bool NYBE = false;
  bool HEVES = false;
  std::string NEGYES = " ";
  bool SZAM = false;
  bool KEZI = false;
  std::string CW;
  bool EGYSES = false;
  bool PBIZ = false;
  int BPL = 3;
  bool PENAT = false;
  bool MSZAMOS = false;
};

struct Run;

// A step that a subsystem above store/ adds to the maintenance of the
// company year (KARBAN), given the maintenance run's waiter.
using MaintenanceStep = std::function<Status(Run&, xbase::Waiter*)>;

struct Run {
  // Version.
  std::string VERZIO = "V5.23";
  std::string PROGNEV = "Zarevov";
  std::string OSAV = "3.0";

  // The business year and the working month.
  std::string MUEV;  // "2026"
  std::string EV;    // "26"
  std::string ELEV;  // "2025"
  std::string EEV;   // "25"
  std::string KEV;
  std::string HO;    // the working month, one of the business year
  Date KDATE;        // booking date
  std::string VKHO = "01";
  std::string VVHO = "12";
  bool EUEV = false;

  // User.
  std::string XUS;
  std::string XAZON;
  std::string WHO;
  std::string JOGSZ;

  // Company.
  std::string CN;
  std::string CH;
  CompanySwitches company;

  // Paths (program paths, mapped by `paths`).
  PathMapper paths;
  std::string WINC;       // "C:"
  std::string GYOKER = "\\KORVANT";
  std::string PGYOKER;    // drive + GYOKER
  std::string CKOZOS = "\\KORVANT\\REZUZUR\\";
  std::string CKONYVTAR;
  std::string HKOZ;       // empty in local mode
  std::string HKOZEVN;
  std::string HENTFOK;
  bool HALO = false;

  // Screen.
  int MXS = 24;
  int MXO = 79;
  int SORP = 0;
  int OSZP = 0;

  // ---- Built by start-up (startup.h) --------------------------------------
  std::string IVERZIO = "V5.23";
  std::string PHDRV;         // network drive letter of the company, trimmed HDRV
  std::string year_dir;      // program path of the year directory
  std::string network_name;  // the workstation's network name
  // Colours and geometry as the widgets read them (the same MXS ... OSZP
  // as above), and the menu state (MENU0 ...).
  ScreenSettings screen;
  MenuState menu;
  // Printer set-up from param, the letters reports print (NA, SUJ), the
  // print switches, the outside viewer, the restore drive.
  print::PrinterSettings printer;
  print::PrintLetters letters;
  bool NEMNYELL = true;
  bool KESKENY = true;
  bool GYORS = true;
  bool VIEW = false;
  std::string MDRV;
  // Fixed texts and values of the run.
  std::string MATATSZ = Cp852Literal("Más matat itt!");  // a lock not obtained
  std::string MATATJA = Cp852Literal("Más matatja!  ");  // prefix: a table that did not open
  std::string US = "00";                                  // suffix of print-file names
  std::string EGYSNEV = Cp852Literal("egység");
  std::string GYNV;    // "Egység" or "Gyűjtö"
  std::string NEVKTG;  // "Ktgkód" or "Ktgnem"
  int SEQLN = 21;      // MXS - 3
  int BEVHAT = 2000;   // VAT-return detail threshold
  bool VOTP = false;   // banks found among the accounts (set by KARBAN)
  bool VRAI = false;
  bool VKHB = false;
  bool VMKB = false;
  Date MENTDAT;        // date and time when start-up finished
  std::string MENTTIM;
  std::string NL = "\r\n";
  int SH = 80;
  std::string CONDI = ".T.";

  // Marker of the tables written during the run (work-area digits).
  std::string MUPD;

  // Values looked up by composed names, and the value lists.
  Variables vars;

  // Value lists (TOMBOK, value_lists.h).  The lists themselves live in
  // `vars` under their names (KNAPLO, KJELL ...), where F1 finds them.
  int KNDB = 8;           // number of journals: 8, or 10 with ELKTGN
  std::string TOMBOS;     // fields with a fixed value list for F1
  std::string DBEDITES;   // fields whose F1 browses a table
  print::SavedLists STNAMES;  // the report kinds of the list manager

  // Settings derived from the company constants and the VAT-code tables
  // (BEALLIT, settings.h).
  DerivedSettings settings;
  VatCodeTables vat;

  // Journal account prefixes (NGYBE, journals.h): KNBA[j] holds the
  // comma-terminated account groups of journal code j.
  std::vector<std::string> KNBA;

  // Picture templates P8 ... PE122: start-up sets them for the business
  // year, PictureTemplates::ForYear(MUEV) (templates.h).
  PictureTemplates pictures;

  // The menus (menu_loop.h): the table context set before table
  // operations, and the field counts of the voucher form, recomputed each
  // time the Forgalom menu is drawn.
  TableContext table;
  int FOKMES = 6;
  int VFOKME = 19;

  // The record editor's state between lines and entries (entry_state.h).
  EntryState entry;
  // What was read of the posted lines' serial numbers (serials.h).
  PostedSerials posted_serials;

  // The steps of the subsystems above store/ that every maintenance run of
  // the company year (KARBAN) takes after its own, in order: the VAT
  // return's tables (vat/).  Start-up takes them from StartupHooks.
  std::vector<MaintenanceStep> maintenance_steps;

  // Functions the stored key and condition texts may call (expressions.h).
  xbase::FunctionTable functions;
  // The report and index progress bar (SEQBCREAT/SEQBAR/SEQBDEL); null
  // until a console exists.
  std::unique_ptr<print::ProgressBar> progress;
  // The run's own directory for temporary tables and indexes, made when
  // first asked for (ScratchOf, app/scratch.h) and removed when the run ends.
  std::shared_ptr<ScratchSpace> scratch;
  // The open tables of the run, in their work areas.  Last, so that it goes
  // first: closing tables writes through indexes whose keys may read the
  // variables and functions above.
  std::unique_ptr<xbase::Workspace> ws = std::make_unique<xbase::Workspace>();
};

}  // namespace zv::app
