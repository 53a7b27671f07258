/*
 * Shows the currently selected table in a framed browse grid whose keys KEPAR handles, in three
 * screen layouts. Each public function saves the whole screen, writes its help line (and, for
 * IBONGESZ, a bank title), runs BrowseInBox and restores the screen afterwards. The column set is
 * either the table's own columns (an empty set) or, for DBONGESZ, a date plus four rate columns
 * headed by the currency codes.
 */
#include "app/list_browsers.h"

#include "app/kepar.h"
#include "app/operations.h"
#include "app/run.h"
#include "app/table_grid.h"
#include "term/console.h"
#include "ui/browse.h"
#include "ui/toolkit.h"
#include "util/cp852.h"
#include "util/text.h"

namespace zv::app {
namespace {

int CentredCol(const ScreenSettings& s, std::string_view text) {
  // For example, MXO 79 and a 20-character text give (80 - 20) / 2 = 30; a text wider than the
  // screen starts at column 0.
  const int col = (s.MXO + 1 - static_cast<int>(text.size())) / 2;
  return col < 0 ? 0 : col;
}

// The grid inside `box` over the selected table, KEPAR as its key routine.
void BrowseInBox(Run& run, Rect box, const std::vector<FieldColumn>& set, xbase::Waiter* waiter) {
  const ScreenSettings& s = run.screen;
  xbase::WorkArea& area = run.ws->Current();
  // Without an open table nothing is drawn or browsed, and the caller still restores the screen.
  if (!area.in_use()) return;
  Screen& scr = Console::Get().screen();
  scr.Box(box, kFrameSingle, StdAttr(s.SZINDBE), ' ');
  AreaRows rows(area);
  TableColumns columns = ColumnsOf(area, set);
  // The grid fills the box inside its one-cell frame, in the same SZINDBE colour.
  BrowseGrid grid(rows, columns.columns, {box.top + 1, box.left + 1, box.bottom - 1, box.right - 1}, s.SZINDBE);
  KEPAR routine(run, area, columns, box, waiter);
  // Queues PgUp so that it is the grid's first key.
  Console::Get().PushKey(key::kPgUp);
  grid.Run([&](GridMode mode, int column, const Key& k, BrowseGrid& g) { return routine(mode, column, k, g); });
}

}  // namespace

void SZBONGESZ(Run& run, xbase::Waiter* waiter) {
  const ScreenSettings& s = run.screen;
  Screen& scr = Console::Get().screen();
  SavedRegion saved = scr.SaveAll();
  // The alias is compared in upper case; the SZOVEG table gets an extra search hint and a box 39
  // columns wide at the right edge.
  const bool constants = Upper(run.ws->Current().alias()) == "SZOVEG";
  std::string last = "Esc  -  kil\x82p\x82s";
  if (constants) last += Hu(". A kód első számjegy, betű kereshető.");
  scr.Fill({s.MXS, 0, s.MXS, s.MXO}, ' ', StdAttr(s.SZINK));
  scr.Put(s.MXS, CentredCol(s, last), last, StdAttr(s.SZINK));
  const int left = constants ? s.MXO + 1 - 39 : 0;
  BrowseInBox(run, {4, left, s.MXS - 1, s.MXO}, {}, waiter);
  scr.Restore(saved);
}

void DBONGESZ(Run& run, xbase::Waiter* waiter) {
  const ScreenSettings& s = run.screen;
  Screen& scr = Console::Get().screen();
  SavedRegion saved = scr.SaveAll();
  const std::string last = Hu("Ctrl/T - törlés      Esc  -  kilépés");
  scr.Fill({s.MXS, 0, s.MXS, s.MXO}, ' ', StdAttr(s.SZINK));
  scr.Put(s.MXS, s.MXO + 1 - 40, last, StdAttr(s.SZINK));
  std::vector<FieldColumn> set = {{Hu("Dátum"), "", "ADATUM"}};
  for (int i = 1; i <= 4; ++i) {
    const std::string n = std::to_string(i);
    // The rate columns DARF1 to DARF4 are headed by the currency codes XDVZ1 to XDVZ4 in the run's
    // variables, right-trimmed.
    set.push_back({RTrim(run.vars.Text("XDVZ" + n)), "", "DARF" + n});
  }
  BrowseInBox(run, {4, s.MXO + 1 - 49, s.MXS - 1, s.MXO}, set, waiter);
  scr.Restore(saved);
}

void IBONGESZ(Run& run, std::string_view bank, xbase::Waiter* waiter) {
  const ScreenSettings& s = run.screen;
  Screen& scr = Console::Get().screen();
  SavedRegion saved = scr.SaveAll();
  const std::string above = Hu("Ctrl T - törlés      Esc - kilépés");
  // The help line sits one row above the bottom, and the grid box ends at MXS - 2 to leave room
  // for it.
  scr.Fill({s.MXS - 1, 0, s.MXS - 1, s.MXO}, ' ', StdAttr(s.SZINK));
  scr.Put(s.MXS - 1, CentredCol(s, above), above, StdAttr(s.SZINK));
  if (!bank.empty()) {
    // A non-empty bank name is centred on row 4, just above the box that starts at row 5.
    scr.Fill({4, 0, 4, s.MXO}, ' ', StdAttr(s.SZINK));
    scr.Put(4, CentredCol(s, bank), bank, StdAttr(s.SZINK));
  }
  BrowseInBox(run, {5, 0, s.MXS - 2, s.MXO}, {}, waiter);
  scr.Restore(saved);
}

void RegisterListBrowsers(Operations& ops) {
  ops.Register("SZBONGESZ", [](Run& run, Operations&, std::string_view) {
    SZBONGESZ(run);
    return true;
  });
  ops.Register("DBONGESZ", [](Run& run, Operations&, std::string_view) {
    DBONGESZ(run);
    return true;
  });
  // The operation's argument is passed on as the bank title; each of the three operations uses the
  // default waiter and returns true.
  ops.Register("IBONGESZ", [](Run& run, Operations&, std::string_view bank) {
    IBONGESZ(run, bank);
    return true;
  });
}

}  // namespace zv::app
