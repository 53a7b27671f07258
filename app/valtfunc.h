// VALTFUNC: the cell editor of the line browse (the work file, the posted
// lines) and of the bank-import review, called for every key of the grid.
//
//   Esc                      ends the browse
//   Enter, F1, a typed key   edits the current cell in place (ISZINK, the
//   (codes 32-163)           cursor on), the typed key put back as its first
//                            character; a changed value written under a
//                            record lock (5 s) and committed ("Más matat
//                            itt!" when the lock does not come); then Right
//                            queued, so the highlight moves on
//
// The cells open to everybody: SZT ("S ", "SS", "V ", "VS" or empty),
// AFAKULCS (a code of KAFAKULCS or empty), and unchecked SZOVEG, VSZNEV,
// TELJDAT, KIBDAT, ESEDAT, HONAP, REND, BERUH, BANKKISZ, SZAMSZ, BSE, BSM,
// AFAHO, ELOZOEV, MODOSIT, HOSSZUSZ, MDARF, and ELLENSZLA in the bank-import
// table (alias FKBIMP).  Rights level "1" opens every cell.  Enter on any
// other cell only moves right.
//
// The caller may fix cells whatever the rights, and name records that take
// a changed value with the cell in the same locked step (CellRules): the
// posted lines use both to stay in step with their postings.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/table_grid.h"
#include "ui/browse.h"
#include "util/status.h"
#include "xbase/netuse.h"
#include "xbase/workarea.h"

namespace zv::app {

struct Run;

struct CellRules {
  // Fields nobody edits here (upper case).
  std::vector<std::string> fixed;
  // The records that take the new value of `field` with the cell's record;
  // asked once a value changed, before the locks.  Null: none.
  std::function<Result<std::vector<FollowerWrite>>(std::string_view field)> followers;
};

// Whether `value` is accepted in SZT.
bool SztAccepted(std::string_view value);
// Whether `value` is an empty VAT code or one of `KAFAKULCS` (MK + " " +
// description).
bool VatCodeAccepted(const std::vector<std::string>& KAFAKULCS, std::string_view value);

class VALTFUNC {
 public:
  VALTFUNC(Run& run, xbase::WorkArea& area, const TableColumns& columns, CellRules rules = {},
           xbase::Waiter* waiter = nullptr);

  // The grid's key handler: 0 ends the grid, 1 goes on.
  int operator()(GridMode mode, int column, const Key& k, BrowseGrid& grid);

  // Whether the user may edit `field` (upper case) here.
  bool Editable(std::string_view field) const;

 private:
  void Edit(int column, BrowseGrid& grid);

  Run& run_;
  xbase::WorkArea& area_;
  const TableColumns& columns_;
  CellRules rules_;
  xbase::Waiter* waiter_;
};

}  // namespace zv::app
