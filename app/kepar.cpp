#include "app/kepar.h"

#include <algorithm>
#include <cstdio>

#include "app/run.h"
#include "app/waits.h"
#include "term/console.h"
#include "ui/toolkit.h"
#include "util/cp852.h"
#include "util/text.h"

namespace zv::app {
namespace {

Status Set(xbase::WorkArea& area, std::string_view field, std::string value) {
  if (area.table() == nullptr || !area.table()->HasField(field)) return Status::Ok();
  return area.Put(field, xbase::Value(std::move(value)));
}

const std::vector<GridPolicy>& Policies() {
  static const std::vector<GridPolicy> kPolicies = [] {
    std::vector<GridPolicy> p;
    p.push_back({.alias = "SZOVEG", .edits = true, .appends = true,
                 .preset = [](Run&, xbase::WorkArea& a, std::string_view) { return Set(a, "SZR", "Z  "); }});
    p.push_back({.alias = "MNB", .edits = true, .appends = true, .deletes = true});
    p.push_back({.alias = "FKSABLON", .edits = true, .appends = true, .deletes = true});
    p.push_back({.alias = "SABLON", .edits = true, .appends = true, .deletes = true});
    p.push_back({.alias = "KONTB", .edits = true, .appends = true, .deletes = true,
                 .preset = [](Run&, xbase::WorkArea& a, std::string_view) { return Set(a, "FORGTIPUS", "Z "); }});
    p.push_back({.alias = "M65E2", .edits = true, .appends = true, .deletes = true,
                 .preset = [](Run& run, xbase::WorkArea& a, std::string_view) {
                   return Set(a, "BIZSZAM", run.vars.Text("XBIZSZAM"));
                 }});
    p.push_back({.alias = "OSAFORE", .edits = true, .appends = true,
                 .preset =
                     [](Run&, xbase::WorkArea& a, std::string_view previous) -> Status {
                       if (!previous.empty()) ZV_RETURN_IF_ERROR(a.table()->PutRaw(previous));
                       if (a.table()->HasField("ERTEK")) ZV_RETURN_IF_ERROR(a.Put("ERTEK", xbase::Value(Decimal())));
                       for (const char* f : {"FOKSZAM", "AFAKULCS", "ALAD"}) ZV_RETURN_IF_ERROR(Set(a, f, ""));
                       return Status::Ok();
                     },
                 .counter_on_box = true});
    p.push_back({.alias = "OSZAMLAK", .edits = true, .only_field = "NAPLO", .accepted = {" ", "2", "5", "6"}});
    p.push_back({.alias = "B65A", .deletes = true});
    return p;
  }();
  return kPolicies;
}

bool Typed(const Key& k) { return k.IsChar(); }

}  // namespace

const GridPolicy* GridPolicyOf(std::string_view alias) {
  const std::string upper = Upper(alias);
  for (const GridPolicy& p : Policies()) {
    if (p.alias == upper) return &p;
  }
  return nullptr;
}

KEPAR::KEPAR(Run& run, xbase::WorkArea& area, const TableColumns& columns, Rect box, xbase::Waiter* waiter)
    : run_(run), area_(area), columns_(columns), box_(box), waiter_(waiter), policy_(GridPolicyOf(area.alias())) {
  xbase::Table* t = area.table();
  szvkezd_ = t != nullptr && t->field_count() > 0 && Upper(RTrim(t->field(0).name)) == "SZVKEZD";
}

int KEPAR::operator()(GridMode mode, int column, const Key& k, BrowseGrid& grid) {
  if (policy_ != nullptr && policy_->counter_on_box) ShowCounter();
  if (mode == GridMode::kIdle) return kGridContinue;
  if (k.code == key::kEsc) return kGridEnd;
  if (policy_ == nullptr) return kGridContinue;
  const bool past_last = mode == GridMode::kBottom || (mode == GridMode::kEmpty && k.code == key::kDown);
  if (past_last && column == 1 && policy_->appends) return Append(grid);
  if (mode == GridMode::kEmpty) return kGridContinue;
  if (mode != GridMode::kException) return kGridContinue;
  const bool starts_input = k.code == key::kEnter || k.code == key::kF1 || Typed(k);
  if (starts_input && policy_->edits) {
    const bool new_first_cell =
        column == 1 && k.code == key::kEnter && appended_ != 0 && area_.recno() == appended_;
    bool editable = column > 1 || szvkezd_ || new_first_cell;
    if (!policy_->only_field.empty()) editable = columns_.Field(column) == policy_->only_field;
    appended_ = 0;
    if (editable) return Edit(column, k, grid);
  }
  if (k.code == key::Ctrl('T') && policy_->deletes) return Delete(grid);
  if (column == 1 && Typed(k) && !szvkezd_) return SeekFirst(k, grid);
  return kGridContinue;
}

int KEPAR::Append(BrowseGrid& grid) {
  const ScreenSettings& s = run_.screen;
  int MFEL = 2;
  INEM(s, "Uj rekord", MFEL);
  if (MFEL == 1) {
    const std::string previous =
        area_.table() != nullptr && !area_.table()->at_end() ? std::string(area_.table()->RawRecord()) : std::string();
    run_.ws->Select(area_.number()).IgnoreError();
    Result<bool> added = xbase::ADDREC(*run_.ws, 5, WaiterOf(waiter_));
    if (!added.ok() || !*added) {
      ALU(s, added.ok() ? run_.MATATSZ : added.status().message());
    } else {
      xbase::Table* t = area_.table();
      const uint32_t recno = t->recno();
      Status st = policy_->preset ? policy_->preset(run_, area_, previous) : Status::Ok();
      if (st.ok()) st = t->Commit();
      t->UnlockRecord(recno).IgnoreError();
      if (!st.ok()) ALU(s, st.message());
      area_.GoTo(recno).IgnoreError();
      appended_ = recno;
      Console::Get().PushKey(key::kEnter);
    }
  }
  StatusRow(s, "");
  grid.Redraw();
  return kGridRedraw;
}

int KEPAR::Edit(int column, const Key& k, BrowseGrid& grid) {
  const ScreenSettings& s = run_.screen;
  Console& con = Console::Get();
  if (k.code != key::kEnter) con.PushKey(k);
  const std::string& field = columns_.Field(column);
  CellCheck check;
  if (!policy_->accepted.empty()) {
    check = [this](const xbase::Value& v) {
      return v.is_char() &&
             std::find(policy_->accepted.begin(), policy_->accepted.end(), v.str()) != policy_->accepted.end();
    };
  }
  Result<CellInput> in =
      EditCell(area_, field, columns_.pictures[static_cast<size_t>(column - 1)], grid, column, s.ISZINK, check);
  if (!in.ok()) {
    ALU(s, in.status().message());
  } else if (in->changed) {
    Result<bool> written = WriteCell(area_, field, in->value, {}, 5, WaiterOf(waiter_));
    if (!written.ok()) ALU(s, written.status().message());
    else if (!*written) ALU(s, run_.MATATSZ);
  }
  con.PushKey(szvkezd_ ? key::kUp : key::kRight);
  return kGridRedraw;
}

int KEPAR::Delete(BrowseGrid& grid) {
  const ScreenSettings& s = run_.screen;
  int MFEL = 2;
  INEM(s, Hu("Biztos, hogy törölni akarja?"), MFEL);
  if (MFEL == 1 && area_.table() != nullptr && !area_.table()->at_end()) {
    xbase::Table* t = area_.table();
    const uint32_t recno = t->recno();
    Result<bool> locked = xbase::RECLOCKS({{t, recno}}, 5, WaiterOf(waiter_));
    if (!locked.ok()) {
      ALU(s, locked.status().message());
    } else if (!*locked) {
      ALU(s, run_.MATATSZ);
    } else {
      Status st = t->Delete();
      if (st.ok()) st = t->Commit();
      t->UnlockRecord(recno).IgnoreError();
      if (!st.ok()) ALU(s, st.message());
    }
  }
  StatusRow(s, "");
  grid.GoTop();
  return kGridRedraw;
}

int KEPAR::SeekFirst(const Key& k, BrowseGrid& grid) {
  if (area_.order_number() == 0 || area_.table() == nullptr) return kGridContinue;
  const uint32_t before = area_.recno();
  std::string typed(1, static_cast<char>(k.Char()));
  Result<bool> found = area_.Seek(xbase::Value(typed));
  if ((!found.ok() || !*found) && Upper(typed) != typed) found = area_.Seek(xbase::Value(Upper(typed)));
  if (!found.ok() || !*found) {
    area_.GoTo(before).IgnoreError();
    return kGridContinue;
  }
  grid.Redraw();
  return kGridRedraw;
}

void KEPAR::ShowCounter() {
  if (box_.right == 0 || area_.table() == nullptr) return;
  char text[32];
  std::snprintf(text, sizeof text, "%2u/%2u", area_.recno() > area_.RecCount() ? 0u : area_.recno(),
                area_.RecCount());
  Console::Get().screen().Put(box_.top, box_.right - 8, text, StdAttr(run_.screen.SZINDBE));
}

}  // namespace zv::app
