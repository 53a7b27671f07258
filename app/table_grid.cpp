#include "app/table_grid.h"

#include <algorithm>

#include "term/console.h"
#include "ui/form.h"
#include "util/picture.h"
#include "util/text.h"

namespace zv::app {

// ---- AreaRows

bool AreaRows::Empty() {
  if (!area_.in_use()) return true;
  if (!area_.Eof()) return false;
  area_.GoTop().IgnoreError();
  return area_.Eof();
}

void AreaRows::GoTop() { area_.GoTop().IgnoreError(); }

void AreaRows::GoBottom() { area_.GoBottom().IgnoreError(); }

int AreaRows::Skip(int n) {
  int moved = 0;
  if (n > 0) {
    while (moved < n) {
      if (!area_.Skip(1).ok()) break;
      if (area_.Eof()) {
        area_.Skip(-1).IgnoreError();
        break;
      }
      ++moved;
    }
    return moved;
  }
  while (moved > n) {
    const uint32_t before = area_.recno();
    if (!area_.Skip(-1).ok()) break;
    if (area_.Bof()) {
      if (area_.recno() != before) area_.GoTo(before).IgnoreError();
      break;
    }
    --moved;
  }
  return moved;
}

// ---- MatchRows

MatchRows::MatchRows(xbase::WorkArea& area, std::vector<uint32_t> recnos) : area_(area), recnos_(std::move(recnos)) {
  Place(0);
}

void MatchRows::Place(size_t at) {
  at_ = at;
  if (recnos_.empty()) {
    area_.GoTo(area_.RecCount() + 1).IgnoreError();
    return;
  }
  area_.GoTo(recnos_[at_]).IgnoreError();
}

int MatchRows::Skip(int n) {
  if (recnos_.empty()) return 0;
  const int64_t target = std::clamp<int64_t>(static_cast<int64_t>(at_) + n, 0, static_cast<int64_t>(recnos_.size()) - 1);
  const int moved = static_cast<int>(target - static_cast<int64_t>(at_));
  Place(static_cast<size_t>(target));
  return moved;
}

void MatchRows::GoToRecord(uint32_t recno) {
  auto it = std::find(recnos_.begin(), recnos_.end(), recno);
  Place(it == recnos_.end() ? (recnos_.empty() ? 0 : recnos_.size() - 1) : static_cast<size_t>(it - recnos_.begin()));
}

// ---- columns

std::string CellText(const xbase::Value& value, std::string_view picture, std::string_view raw) {
  switch (value.type()) {
    case xbase::Type::kChar: return value.str();
    case xbase::Type::kNumeric: return picture.empty() ? std::string(raw) : Transform(value.num(), picture);
    case xbase::Type::kDate: return value.date().ToDisplay();
    case xbase::Type::kLogical: return value.logical() ? "T" : "F";
  }
  return std::string(raw);
}

TableColumns ColumnsOf(xbase::WorkArea& area, const std::vector<FieldColumn>& set) {
  TableColumns out;
  xbase::Table* t = area.table();
  if (t == nullptr) return out;
  std::vector<FieldColumn> cols = set;
  if (cols.empty()) {
    for (const xbase::FieldDef& f : t->fields()) cols.push_back({Upper(f.name), "", Upper(f.name)});
  }
  for (const FieldColumn& c : cols) {
    const int index = t->FieldIndex(c.field);
    if (index < 0) continue;
    const xbase::FieldDef& def = t->field(index);
    int shown = def.type == xbase::Type::kDate ? 10 : def.width;
    if (def.type == xbase::Type::kNumeric && !c.picture.empty()) {
      shown = static_cast<int>(Transform(Decimal(), c.picture).size());
    }
    const int width = std::max(shown, static_cast<int>(c.title.size()));
    const std::string picture = c.picture;
    out.columns.push_back({c.title, width, [&area, index, picture]() -> std::string {
                             xbase::Table* table = area.table();
                             if (table == nullptr || table->at_end()) return std::string();
                             Result<xbase::Value> v = table->Get(index);
                             if (!v.ok()) return std::string(table->RawField(index));
                             return CellText(*v, picture, table->RawField(index));
                           }});
    out.fields.push_back(Upper(c.field));
    out.pictures.push_back(c.picture);
  }
  return out;
}

// ---- the one-cell input

Result<CellInput> EditCell(xbase::WorkArea& area, std::string_view field, std::string_view picture,
                           const BrowseGrid& grid, int column, const std::string& colour, const CellCheck& check) {
  xbase::Table* t = area.table();
  if (t == nullptr || t->at_end()) return NotFound("no record under the cell");
  const int index = t->FieldIndex(field);
  if (index < 0) return NotFound(t->name() + ": no field " + std::string(field));
  const xbase::FieldDef& def = t->field(index);
  ZV_ASSIGN_OR_RETURN(xbase::Value before, t->Get(index));

  std::string text;
  Decimal number;
  Date date;
  bool logical = false;
  Form cell(colour + "," + colour, "cell");
  const int row = grid.CellRow();
  const int col = grid.CellCol(column);
  FormField* f = nullptr;
  switch (def.type) {
    case xbase::Type::kChar:
      text = before.str();
      f = &cell.Text(row, col, std::string(field), &text, std::string(picture));
      break;
    case xbase::Type::kNumeric:
      number = before.num();
      f = &cell.Number(row, col, std::string(field), &number, std::string(picture), def.width, def.decimals);
      break;
    case xbase::Type::kDate:
      date = before.date();
      f = &cell.DateField(row, col, std::string(field), &date);
      break;
    case xbase::Type::kLogical:
      logical = before.logical();
      f = &cell.Logical(row, col, std::string(field), &logical);
      break;
  }
  auto value_now = [&]() -> xbase::Value {
    switch (def.type) {
      case xbase::Type::kChar: return xbase::Value(PadRight(text, def.width));
      case xbase::Type::kNumeric: return xbase::Value(number);
      case xbase::Type::kDate: return xbase::Value(date);
      case xbase::Type::kLogical: return xbase::Value(logical);
    }
    return xbase::Value();
  };
  if (check) f->Valid([&](Form&, FormField&) { return check(value_now()); });
  Console::Get().screen().SetCursorShape(CursorShape::kNormal);
  FormResult r = cell.Read();
  Console::Get().screen().SetCursorShape(CursorShape::kHidden);
  CellInput out;
  out.kept = r.how != FormExit::kEsc;
  out.value = out.kept ? value_now() : before;
  out.changed = out.kept && !(out.value == before);
  return out;
}

// ---- the locked write

Result<bool> WriteCell(xbase::WorkArea& area, std::string_view field, const xbase::Value& value,
                       const std::vector<FollowerWrite>& followers, double seconds, xbase::Waiter& waiter) {
  xbase::Table* t = area.table();
  if (t == nullptr || t->at_end()) return NotFound("no record under the cell");
  const uint32_t recno = t->recno();
  std::vector<xbase::RecordRef> records = {{t, recno}};
  for (const FollowerWrite& w : followers) records.push_back({w.table, w.recno});
  ZV_ASSIGN_OR_RETURN(bool locked, xbase::RECLOCKS(records, seconds, waiter));
  if (!locked) return false;
  auto unlock = [&] {
    for (const xbase::RecordRef& r : records) r.table->UnlockRecord(r.recno).IgnoreError();
  };
  Status s = area.Put(field, value);
  if (s.ok()) s = t->Commit();
  for (const FollowerWrite& w : followers) {
    if (!s.ok()) break;
    s = w.table->Go(w.recno);
    if (s.ok()) s = w.table->Put(w.field, value);
    if (s.ok()) s = w.table->Commit();
  }
  unlock();
  if (t->recno() != recno) area.GoTo(recno).IgnoreError();
  ZV_RETURN_IF_ERROR(s);
  return true;
}

}  // namespace zv::app
