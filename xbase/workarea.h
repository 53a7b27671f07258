// Work areas: numbered slots that each hold one open table under an alias,
// with its current record and its orders.
//
// The Workspace is the run's set of work areas.  Areas are numbered from 1
// (the system gives many tables a fixed number, up to a few hundred); one of
// them is selected, and unqualified field names and the lock helpers of
// netuse.h act on it.  "ALIAS->FIELD" reaches a field of any area.
//
// Navigation follows the active order (natural order unless an index order
// is chosen) and, while deleted records are hidden, steps over them.  At the
// end the area sits on the blank end record (Eof()); before the start it sits
// on the first record with Bof() true.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/status.h"
#include "xbase/index.h"
#include "xbase/order.h"
#include "xbase/table.h"
#include "xbase/value.h"

namespace zv::xbase {

class Workspace;

class WorkArea {
 public:
  using Condition = std::function<Result<bool>(WorkArea&)>;

  WorkArea(Workspace* workspace, int number) : workspace_(workspace), number_(number) {}

  int number() const { return number_; }
  bool in_use() const { return table_ != nullptr; }
  const std::string& alias() const { return alias_; }
  // The open table; nullptr when the area is free.
  Table* table() const { return table_.get(); }

  // ---- orders
  // Adds an order (an index tag) and returns its number, from 1.
  int AddOrder(std::unique_ptr<Order> order);
  // 0 selects natural order.  The current record stays.
  Status SetOrder(int number);
  // By tag name, case-insensitive; an empty name selects natural order.
  Status SetOrder(std::string_view name);
  int order_number() const { return active_order_; }
  Order* order();

  // ---- index files (xbase/index.h)
  // Opens an index file of this area's table: each of its tags becomes an
  // order, numbered after the ones already open; returns the first one's
  // number.  The active order does not change.  kNotFound when the file is
  // missing (the caller rebuilds it), kCorrupt when it is damaged, kBadInput
  // when a stored key expression does not compile against this table.
  Result<int> OpenIndex(const std::filesystem::path& cdx);
  // Builds the one-tag index file `cdx` over every record of the table
  // (replacing the file when it exists; written beside it and renamed) and
  // opens it; returns its order number.
  Result<int> CreateIndex(const std::filesystem::path& cdx, const IndexDef& def);
  // As CreateIndex, in a file of its own in the current directory that is
  // deleted when the area closes its indexes.
  Result<int> CreateTemporaryIndex(const IndexDef& def);
  // Closes every index file (deleting the temporary ones); natural order.
  Status CloseIndexes();

  // ---- position
  Status GoTop();
  Status GoBottom();
  // Moves n visible records in the active order (back when negative); 0
  // reads the current record again.
  Status Skip(int64_t n = 1);
  // Goes to a record by number (even a deleted one); RecCount() + 1 is the
  // end.  The record is read from the file.
  Status GoTo(uint32_t recno);
  // Seeks `key` in the active order; the result tells whether a visible
  // matching record was found (otherwise the area is at the end).
  Result<bool> Seek(const Value& key, bool exact = false);
  // Positions on the first visible record, from the top in the active order,
  // for which `condition` is true; false and the end when there is none.
  Result<bool> Locate(Condition condition);
  // Goes on searching after the current record with the last Locate's condition.
  Result<bool> Continue();

  uint32_t recno() const;
  bool Eof() const;
  bool Bof() const { return bof_; }
  bool Found() const { return found_; }
  bool Deleted() const;
  uint32_t RecCount();

  // ---- fields of the current record
  Result<Value> Get(std::string_view field) const;
  // The text of a character field of the current record; "" with no
  // table, or for a field that is missing or of another type.
  std::string Text(std::string_view field) const { return table_ ? table_->Text(field) : std::string(); }
  Status Put(std::string_view field, const Value& value);
  // Appends a blank record (locked in a shared table) and goes to it.
  Status Append();
  // Seeks `key` in the active order; when no visible record matches, goes
  // to the visible record with the next key in index order (the end when
  // there is none).  Returns whether a matching record was found.
  Result<bool> SeekSoft(const Value& key, bool exact = false);

  Workspace* workspace() const { return workspace_; }

 private:
  friend class Workspace;
  friend class AreaIndexes;

  Status RequireTable() const;
  bool HideDeleted() const;
  // First record at or after r (backwards: at or before) that is visible.
  Result<uint32_t> Visible(uint32_t r, bool forward);
  Status SetEnd();
  Status Position(uint32_t recno);
  Result<bool> LocateFrom(uint32_t r);

  Workspace* workspace_;
  int number_;
  std::string alias_;
  std::unique_ptr<Table> table_;
  std::vector<std::unique_ptr<Order>> orders_;  // [0] is natural order
  int active_order_ = 0;
  bool bof_ = false;
  bool found_ = false;
  Condition locate_;
  std::unique_ptr<AreaIndexes> indexes_;
  int temp_counter_ = 0;
};

class Workspace {
 public:
  Workspace();
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // ---- selection
  int selected() const { return selected_; }
  WorkArea& Current();
  // Selects an area by number; 0 selects the lowest free area.
  Status Select(int number);
  Status Select(std::string_view alias);
  // The lowest area number that holds no table.
  int FreeArea() const;
  // The area holding `alias`, or nullptr.
  WorkArea* Find(std::string_view alias);
  // The area by number, or nullptr when it holds no table.
  WorkArea* Area(int number);
  // The area holding the file `path` (the same file, whatever the
  // spelling), or nullptr.
  WorkArea* FindFile(const std::filesystem::path& path);

  // ---- opening and closing
  // Opens a table in the selected area (closing what was open there) under
  // `alias`, or under the file name without extension when the alias is
  // empty, and goes to its top.  A sharing violation also raises the
  // network-error flag.
  Status Use(const std::filesystem::path& path, std::string_view alias, OpenOptions options);
  // Closes the table of the selected area.
  Status Close();
  Status CloseArea(int number);
  Status CloseAll();

  // ---- fields: "FIELD" in the selected area, or "ALIAS->FIELD"
  Result<Value> Get(std::string_view reference);
  Status Put(std::string_view reference, const Value& value);

  // Appends a blank record in the selected area; a lock failure also raises
  // the network-error flag.
  Status Append();

  // ---- switches
  // Deleted records hidden from every read (the system hides them from the
  // end of start-up on).
  bool hide_deleted() const { return hide_deleted_; }
  void set_hide_deleted(bool hide) { hide_deleted_ = hide; }
  // Set when the last open failed on a sharing violation or the last append
  // could not get its lock; cleared by the next open or append.
  bool net_error() const { return net_error_; }

  // ---- what expressions see besides fields (index keys, conditions)
  // The run-wide variables: `name` arrives in upper case; kNotFound when
  // there is no such variable.
  using VariableResolver = std::function<Status(std::string_view name, Value* out)>;
  void set_variables(VariableResolver resolver) { variables_ = std::move(resolver); }
  const VariableResolver& variables() const { return variables_; }
  // Application functions (SEQBAR ...); may be null.  Must outlive the
  // indexes opened after it is set.
  void set_functions(const FunctionTable* functions) { functions_ = functions; }
  const FunctionTable* functions() const { return functions_; }
  // SET EXACT for "=" on texts.
  bool exact() const { return exact_; }
  void set_exact(bool exact) { exact_ = exact; }

 private:
  Result<WorkArea*> Resolve(std::string_view reference, std::string* field);

  std::map<int, std::unique_ptr<WorkArea>> areas_;
  int selected_ = 1;
  bool hide_deleted_ = false;
  bool net_error_ = false;
  VariableResolver variables_;
  const FunctionTable* functions_ = nullptr;
  bool exact_ = false;
};

}  // namespace zv::xbase
