// KEPAR: the common key routine of the list grids (text constants,
// exchange rates, templates, bank-import parameters, previous invoices,
// online-import lines and list, VAT return data).  One routine; what each
// table allows is its policy, looked up by the table's alias.  A new grid
// adds a policy, not a copy of the routine.
//
//   Esc                        ends the grid
//   Down past the last row,    "Uj rekord" Igen/Nem: a record appended
//   in the first column        (ADDREC 5 s), preset, the grid on it, and an
//                              Enter queued that edits its first cell
//   Enter, F1, a typed key     the one-cell input on the cell (not on the
//                              first column, unless the table's first
//                              field is SZVKEZD); a changed value written
//                              under a record lock (5 s); then Right (Up
//                              with SZVKEZD)
//   Ctrl+T                     "Biztos, hogy törölni akarja?": the record
//                              deleted under a record lock (5 s)
//   a typed key on the first   seeks the first key beginning with it (an
//   column of an indexed table indexed table); the position stays when none
//
// A lock or append that does not come gives "Más matat itt!" and leaves the
// record as it was.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/table_grid.h"
#include "term/screen.h"
#include "ui/browse.h"
#include "util/status.h"
#include "xbase/netuse.h"
#include "xbase/workarea.h"

namespace zv::app {

struct Run;

struct GridPolicy {
  std::string alias;  // upper case
  bool edits = false;    // the one-cell input
  bool appends = false;  // "Uj rekord"
  bool deletes = false;  // Ctrl+T
  // The only editable column (OSZAMLAK: NAPLO); empty: every column but the
  // first (every column when the first field is SZVKEZD).
  std::string only_field;
  // The values the cell accepts, exactly (empty: any).
  std::vector<std::string> accepted;
  // Fills a record just appended; `previous` holds the bytes of the record
  // that was current before (empty when there was none).
  std::function<Status(Run&, xbase::WorkArea&, std::string_view previous)> preset;
  // The counter record number / count on the box's first row (OSAFORE).
  bool counter_on_box = false;
};

// The policy of the table with `alias` (any case); null for a table KEPAR
// does not serve, where every key but Esc just goes on.
const GridPolicy* GridPolicyOf(std::string_view alias);

class KEPAR {
 public:
  // `area`: the grid's table; `columns`: the grid's columns and fields;
  // `box`: the frame around the grid (the OSAFORE counter is written on its
  // top row); `waiter`: the lock retries' waits (null: real ones).
  KEPAR(Run& run, xbase::WorkArea& area, const TableColumns& columns, Rect box = {},
        xbase::Waiter* waiter = nullptr);

  // The grid's key handler: 0 ends the grid, 1 goes on, 2 goes on redrawn.
  int operator()(GridMode mode, int column, const Key& k, BrowseGrid& grid);

 private:
  int Append(BrowseGrid& grid);
  int Edit(int column, const Key& k, BrowseGrid& grid);
  int Delete(BrowseGrid& grid);
  int SeekFirst(const Key& k, BrowseGrid& grid);
  void ShowCounter();

  Run& run_;
  xbase::WorkArea& area_;
  const TableColumns& columns_;
  Rect box_;
  xbase::Waiter* waiter_;
  const GridPolicy* policy_;
  bool szvkezd_ = false;
  uint32_t appended_ = 0;  // the record appended whose first cell waits for the queued Enter
};

}  // namespace zv::app
