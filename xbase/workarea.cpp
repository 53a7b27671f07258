#include "xbase/workarea.h"

namespace zv::xbase {

// ---------------------------------------------------------------- NaturalOrder

Result<uint32_t> NaturalOrder::First() { return table_->RecCount() > 0 ? 1u : 0u; }

Result<uint32_t> NaturalOrder::Last() { return table_->RecCount(); }

Result<uint32_t> NaturalOrder::Next(uint32_t recno) {
  if (recno < table_->known_count()) return recno + 1;
  return recno < table_->RecCount() ? recno + 1 : 0u;
}

Result<uint32_t> NaturalOrder::Prev(uint32_t recno) {
  if (recno <= 1) return 0u;
  const uint32_t count = table_->RecCount();
  return recno - 1 <= count ? recno - 1 : count;
}

// ---------------------------------------------------------------- WorkArea

Status WorkArea::RequireTable() const {
  if (!table_) return NotFound("no table is open in work area " + std::to_string(number_));
  return Status::Ok();
}

bool WorkArea::HideDeleted() const { return workspace_->hide_deleted(); }

Order* WorkArea::order() {
  if (orders_.empty()) return nullptr;
  return orders_[static_cast<size_t>(active_order_)].get();
}

int WorkArea::AddOrder(std::unique_ptr<Order> order) {
  orders_.push_back(std::move(order));
  return static_cast<int>(orders_.size()) - 1;
}

Status WorkArea::SetOrder(int number) {
  ZV_RETURN_IF_ERROR(RequireTable());
  if (number < 0 || number >= static_cast<int>(orders_.size())) {
    return NotFound(alias_ + ": no order number " + std::to_string(number));
  }
  active_order_ = number;
  return Status::Ok();
}

Status WorkArea::SetOrder(std::string_view name) {
  ZV_RETURN_IF_ERROR(RequireTable());
  const std::string wanted = NormalizeName(name);
  for (size_t i = 0; i < orders_.size(); ++i) {
    if (NormalizeName(orders_[i]->name()) == wanted) {
      active_order_ = static_cast<int>(i);
      return Status::Ok();
    }
  }
  return NotFound(alias_ + ": no order named " + std::string(name));
}

uint32_t WorkArea::recno() const { return table_ ? table_->recno() : 0; }
bool WorkArea::Eof() const { return !table_ || table_->at_end(); }
bool WorkArea::Deleted() const { return table_ && table_->Deleted(); }
uint32_t WorkArea::RecCount() { return table_ ? table_->RecCount() : 0; }

Result<uint32_t> WorkArea::Visible(uint32_t r, bool forward) {
  while (r != 0) {
    ZV_RETURN_IF_ERROR(table_->Scan(r));
    if (!HideDeleted() || !table_->Deleted()) return r;
    ZV_ASSIGN_OR_RETURN(r, forward ? order()->Next(r) : order()->Prev(r));
  }
  return 0u;
}

Status WorkArea::SetEnd() { return table_->Go(table_->RecCount() + 1); }

Status WorkArea::GoTop() {
  ZV_RETURN_IF_ERROR(RequireTable());
  bof_ = false;
  ZV_ASSIGN_OR_RETURN(uint32_t r, order()->First());
  ZV_ASSIGN_OR_RETURN(r, Visible(r, true));
  if (r == 0) {
    bof_ = true;  // nothing to show: both ends at once
    return SetEnd();
  }
  return Status::Ok();
}

Status WorkArea::GoBottom() {
  ZV_RETURN_IF_ERROR(RequireTable());
  bof_ = false;
  ZV_ASSIGN_OR_RETURN(uint32_t r, order()->Last());
  ZV_ASSIGN_OR_RETURN(r, Visible(r, false));
  if (r == 0) {
    bof_ = true;
    return SetEnd();
  }
  return Status::Ok();
}

Status WorkArea::Skip(int64_t n) {
  ZV_RETURN_IF_ERROR(RequireTable());
  if (n == 0) return table_->Reread();
  if (n > 0) {
    bof_ = false;
    for (int64_t i = 0; i < n && !Eof(); ++i) {
      ZV_ASSIGN_OR_RETURN(uint32_t r, order()->Next(recno()));
      ZV_ASSIGN_OR_RETURN(r, Visible(r, true));
      if (r == 0) return SetEnd();
    }
    return Status::Ok();
  }
  for (int64_t i = 0; i < -n; ++i) {
    const uint32_t here = recno();
    const bool at_end = Eof();
    uint32_t r = 0;
    if (at_end) {
      ZV_ASSIGN_OR_RETURN(r, order()->Last());
    } else {
      ZV_ASSIGN_OR_RETURN(r, order()->Prev(here));
    }
    ZV_ASSIGN_OR_RETURN(r, Visible(r, false));
    if (r == 0) {
      // Before the first record: stay on it, with Bof() set.
      bof_ = true;
      if (at_end) return SetEnd();
      return table_->Scan(here);
    }
    bof_ = false;
  }
  return Status::Ok();
}

Status WorkArea::GoTo(uint32_t recno) {
  ZV_RETURN_IF_ERROR(RequireTable());
  bof_ = false;
  return table_->Go(recno);
}

Result<bool> WorkArea::Seek(const Value& key, bool exact) {
  ZV_RETURN_IF_ERROR(RequireTable());
  bof_ = false;
  found_ = false;
  ZV_ASSIGN_OR_RETURN(uint32_t r, order()->Seek(key, exact));
  while (r != 0) {
    ZV_RETURN_IF_ERROR(table_->Scan(r));
    if (!HideDeleted() || !table_->Deleted()) {
      found_ = true;
      return true;
    }
    ZV_ASSIGN_OR_RETURN(r, order()->Next(r));
    if (r != 0) {
      ZV_ASSIGN_OR_RETURN(bool same, order()->KeyMatches(r, key, exact));
      if (!same) r = 0;
    }
  }
  ZV_RETURN_IF_ERROR(SetEnd());
  return false;
}

Result<bool> WorkArea::LocateFrom(uint32_t r) {
  for (;;) {
    ZV_ASSIGN_OR_RETURN(r, Visible(r, true));
    if (r == 0) {
      found_ = false;
      ZV_RETURN_IF_ERROR(SetEnd());
      return false;
    }
    ZV_ASSIGN_OR_RETURN(bool hit, locate_(*this));
    if (hit) {
      found_ = true;
      return true;
    }
    ZV_ASSIGN_OR_RETURN(r, order()->Next(r));
  }
}

Result<bool> WorkArea::Locate(Condition condition) {
  ZV_RETURN_IF_ERROR(RequireTable());
  bof_ = false;
  locate_ = std::move(condition);
  ZV_ASSIGN_OR_RETURN(uint32_t r, order()->First());
  return LocateFrom(r);
}

Result<bool> WorkArea::Continue() {
  ZV_RETURN_IF_ERROR(RequireTable());
  if (!locate_) return BadInput(alias_ + ": CONTINUE without LOCATE");
  bof_ = false;
  if (Eof()) {
    found_ = false;
    return false;
  }
  ZV_ASSIGN_OR_RETURN(uint32_t r, order()->Next(recno()));
  return LocateFrom(r);
}

Result<Value> WorkArea::Get(std::string_view field) const {
  ZV_RETURN_IF_ERROR(RequireTable());
  return table_->Get(field);
}

Status WorkArea::Put(std::string_view field, const Value& value) {
  ZV_RETURN_IF_ERROR(RequireTable());
  return table_->Put(field, value);
}

Status WorkArea::Append() {
  ZV_RETURN_IF_ERROR(RequireTable());
  bof_ = false;
  return table_->Append();
}

// ---------------------------------------------------------------- Workspace

Workspace::Workspace() = default;

Workspace::~Workspace() { CloseAll().IgnoreError(); }

WorkArea& Workspace::Current() {
  auto& slot = areas_[selected_];
  if (!slot) slot = std::make_unique<WorkArea>(this, selected_);
  return *slot;
}

int Workspace::FreeArea() const {
  int n = 1;
  for (const auto& [number, area] : areas_) {
    if (number > n) break;
    if (number == n && area->in_use()) ++n;
  }
  return n;
}

Status Workspace::Select(int number) {
  if (number < 0) return BadInput("work area " + std::to_string(number) + " does not exist");
  selected_ = number == 0 ? FreeArea() : number;
  return Status::Ok();
}

Status Workspace::Select(std::string_view alias) {
  WorkArea* a = Find(alias);
  if (!a) return NotFound("alias " + std::string(alias) + " is not in use");
  selected_ = a->number();
  return Status::Ok();
}

WorkArea* Workspace::Find(std::string_view alias) {
  const std::string wanted = NormalizeName(alias);
  for (auto& [number, area] : areas_) {
    if (area->in_use() && area->alias_ == wanted) return area.get();
  }
  return nullptr;
}

WorkArea* Workspace::Area(int number) {
  auto it = areas_.find(number);
  if (it == areas_.end() || !it->second->in_use()) return nullptr;
  return it->second.get();
}

WorkArea* Workspace::FindFile(const std::filesystem::path& path) {
  std::error_code ec;
  for (auto& [number, area] : areas_) {
    if (area->in_use() && std::filesystem::equivalent(area->table_->path(), path, ec)) return area.get();
  }
  return nullptr;
}

Status Workspace::Use(const std::filesystem::path& path, std::string_view alias, OpenOptions options) {
  net_error_ = false;
  WorkArea& area = Current();
  ZV_RETURN_IF_ERROR(CloseArea(area.number()));
  const std::string name = NormalizeName(alias.empty() ? path.stem().string() : std::string(alias));
  if (name.empty()) return BadInput(path.string() + ": no alias");
  if (WorkArea* other = Find(name)) {
    return AlreadyExists("alias " + name + " is already in use in work area " + std::to_string(other->number()));
  }
  auto table = Table::Open(path, options);
  if (!table.ok()) {
    if (table.status().code() == Code::kSharing) net_error_ = true;
    return table.status();
  }
  area.table_ = std::move(*table);
  area.alias_ = name;
  area.orders_.clear();
  area.orders_.push_back(std::make_unique<NaturalOrder>(area.table_.get()));
  area.active_order_ = 0;
  area.found_ = false;
  area.locate_ = nullptr;
  return area.GoTop();
}

Status Workspace::Close() { return CloseArea(selected_); }

Status Workspace::CloseArea(int number) {
  auto it = areas_.find(number);
  if (it == areas_.end() || !it->second->in_use()) return Status::Ok();
  WorkArea& a = *it->second;
  Status indexes = a.CloseIndexes();
  a.orders_.clear();  // orders may refer to the table
  Status s = a.table_->Close();
  a.table_.reset();
  a.alias_.clear();
  a.active_order_ = 0;
  a.bof_ = a.found_ = false;
  a.locate_ = nullptr;
  return indexes.ok() ? s : indexes;
}

Status Workspace::CloseAll() {
  Status first;
  for (auto& [number, area] : areas_) {
    Status s = CloseArea(number);
    if (first.ok()) first = s;
  }
  return first;
}

Result<WorkArea*> Workspace::Resolve(std::string_view reference, std::string* field) {
  const size_t arrow = reference.find("->");
  WorkArea* area = nullptr;
  if (arrow == std::string_view::npos) {
    area = &Current();
    *field = std::string(reference);
  } else {
    const std::string alias = NormalizeName(reference.substr(0, arrow));
    area = Find(alias);
    if (!area) return NotFound("alias " + alias + " is not in use");
    *field = std::string(reference.substr(arrow + 2));
  }
  ZV_RETURN_IF_ERROR(area->RequireTable());
  return area;
}

Result<Value> Workspace::Get(std::string_view reference) {
  std::string field;
  ZV_ASSIGN_OR_RETURN(WorkArea * area, Resolve(reference, &field));
  return area->Get(field);
}

Status Workspace::Put(std::string_view reference, const Value& value) {
  std::string field;
  ZV_ASSIGN_OR_RETURN(WorkArea * area, Resolve(reference, &field));
  return area->Put(field, value);
}

Status Workspace::Append() {
  net_error_ = false;
  Status s = Current().Append();
  if (s.code() == Code::kLocked) net_error_ = true;
  return s;
}

}  // namespace zv::xbase
