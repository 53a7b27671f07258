// Tables in browse grids: the rows of a work area (all of them in its
// active order, or a list of matching records), a column per field with the
// field's text, the one-cell input on a cell, and the locked write of what
// was typed.  The grid key routines (kepar.h, valtfunc.h) and the browsers
// above them are built from these.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/browse.h"
#include "ui/settings.h"
#include "util/status.h"
#include "xbase/netuse.h"
#include "xbase/value.h"
#include "xbase/workarea.h"

namespace zv::app {

// The visible records of a work area in its active order.
class AreaRows : public RowSource {
 public:
  explicit AreaRows(xbase::WorkArea& area) : area_(area) {}
  bool Empty() override;
  void GoTop() override;
  void GoBottom() override;
  int Skip(int n) override;

 private:
  xbase::WorkArea& area_;
};

// Given records of a work area's table, in the order given (a filter's
// matches); the area is put on the current one.
class MatchRows : public RowSource {
 public:
  MatchRows(xbase::WorkArea& area, std::vector<uint32_t> recnos);
  bool Empty() override { return recnos_.empty(); }
  void GoTop() override { Place(0); }
  void GoBottom() override { Place(recnos_.empty() ? 0 : recnos_.size() - 1); }
  int Skip(int n) override;
  // Puts the area on the first listed record at or after `recno` in the list's order
  // (the last one when none).
  void GoToRecord(uint32_t recno);
  size_t size() const { return recnos_.size(); }

 private:
  void Place(size_t at);
  xbase::WorkArea& area_;
  std::vector<uint32_t> recnos_;
  size_t at_ = 0;
};

// A column of a given column set: its title, picture (numbers; "" the
// field's own text) and field.
struct FieldColumn {
  std::string title;  // code page 852
  std::string picture;
  std::string field;
};

// The grid's columns with the field each one shows.
struct TableColumns {
  std::vector<GridColumn> columns;
  std::vector<std::string> fields;  // upper case, one per column
  std::vector<std::string> pictures;
  const std::string& Field(int column) const { return fields[static_cast<size_t>(column - 1)]; }
};

// Every field of the area's table in table order, titled with its name, or
// the given column set.
TableColumns ColumnsOf(xbase::WorkArea& area, const std::vector<FieldColumn>& set = {});

// The text a cell shows: character fields as stored, numbers as stored or
// through the picture, dates "yyyy.mm.dd", logicals "T"/"F".
std::string CellText(const xbase::Value& value, std::string_view picture, std::string_view raw);

// The one-cell input: the current record's field edited in place at the
// grid's current cell in colour `colour` with the cursor on.  `check`
// (may be null) refuses a value: the input goes on until a value passes or
// Esc.  The value typed; none after Esc.
using CellCheck = std::function<bool(const xbase::Value&)>;
struct CellInput {
  bool kept = false;         // Enter (not Esc)
  xbase::Value value;        // what the cell holds afterwards
  bool changed = false;      // differs from the record's value
};
Result<CellInput> EditCell(xbase::WorkArea& area, std::string_view field, std::string_view picture,
                           const BrowseGrid& grid, int column, const std::string& colour,
                           const CellCheck& check = nullptr);

// A field of a record to write in the same locked step as the cell.
struct FollowerWrite {
  xbase::Table* table = nullptr;
  uint32_t recno = 0;
  std::string field;
};

// The cell's field written into the current record of `area`, and the same
// value into each follower, under record locks taken all together
// (RECLOCKS, `seconds`); committed and unlocked.  false when the locks did
// not come within the budget: nothing is written.
Result<bool> WriteCell(xbase::WorkArea& area, std::string_view field, const xbase::Value& value,
                       const std::vector<FollowerWrite>& followers, double seconds, xbase::Waiter& waiter);

}  // namespace zv::app
