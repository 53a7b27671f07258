// Index orders: CDX tags that a work area walks and keeps current.
//
// A work area opens index files (WorkArea::OpenIndex) or builds them
// (WorkArea::CreateIndex); every tag becomes an order of the area.  The key
// expression and FOR condition stored in the tag are compiled against the
// area, so they see its fields first and then the run's variables (through
// the workspace's resolver) and the application's functions.
//
// Every record the table writes is handed to every open index of that area:
// the old key leaves, the new one enters, under the index file's lock when
// the table is shared.  Deleting a record keeps its key (deleted records are
// hidden by the work area, not by the index).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "util/status.h"
#include "xbase/cdx.h"
#include "xbase/expr.h"
#include "xbase/order.h"
#include "xbase/table.h"

namespace zv::xbase {

class WorkArea;
class Workspace;
class Table;

// An area's current record (or a record's bytes handed in) as seen by an
// expression: fields of the area's table first, "alias->field" of any open
// area, then the workspace's variables; RECNO() and DELETED() of the record.
// Compile with `binder` set to the context that evaluates.
class AreaContext : public EvalContext {
 public:
  explicit AreaContext(WorkArea* area);

  // Evaluate over these record bytes (deletion flag first) instead of the
  // area's current record; an empty view goes back to the current record.
  void set_record(std::string_view record, uint32_t recno) {
    record_ = record;
    recno_ = recno;
  }

  std::optional<FieldBinding> BindField(std::string_view alias, std::string_view name) override;
  Status ReadField(const FieldBinding& field, Value* out) override;
  Status Field(std::string_view alias, std::string_view name, Value* out) override;
  Status Variable(std::string_view name, Value* out) override;
  int64_t RecNo() override;
  bool Deleted() override;
  bool Exact() override;

 private:
  Table* OwnTable() const;
  WorkArea* area_;
  std::string_view record_;
  uint32_t recno_ = 0;
};

// What an index holds.
struct IndexDef {
  std::string key;            // key expression text, e.g. "honap+sorsz"
  std::string for_condition;  // FOR condition text; empty for none
  bool descending = false;
  bool unique = false;
  // The tag name; empty: the file name without extension, upper case.
  std::string tag;
  // Called every 100 records while building, with the records done and the
  // table's record count (the progress boxes draw with it).
  std::function<void(uint64_t done, uint64_t total)> progress;
  // The finished file flushed before it is renamed into place, and its
  // directory after (CdxCreateOptions::sync).
  bool sync = false;
};

// One tag of an open index file, as an order of a work area.
class IndexOrder : public Order {
 public:
  IndexOrder(WorkArea* area, std::shared_ptr<CdxFile> file, CdxTag* tag, std::unique_ptr<AreaContext> context,
             Expr key, std::optional<Expr> condition);
  ~IndexOrder() override;

  std::string name() const override;
  Result<uint32_t> First() override;
  Result<uint32_t> Last() override;
  Result<uint32_t> Next(uint32_t recno) override;
  Result<uint32_t> Prev(uint32_t recno) override;
  // Exact: the key equals `key` padded to the key length.  Otherwise a
  // character key that begins with `key`; numbers, dates and logicals always
  // compare whole.
  Result<uint32_t> Seek(const Value& key, bool exact) override;
  // Soft seek: the first record whose key matches, or else the record with
  // the next key in index order; 0 only past the last key.  `*found` tells
  // which.
  Result<uint32_t> SeekSoft(const Value& key, bool exact, bool* found);
  Result<bool> KeyMatches(uint32_t recno, const Value& key, bool exact) override;

  CdxTag& tag() { return *tag_; }
  const CdxTagInfo& info() const { return tag_->info(); }
  const std::shared_ptr<CdxFile>& file() const { return file_; }

  // The key of the area's current record as the tag stores it; nullopt when
  // the FOR condition leaves the record out.
  Result<std::optional<std::string>> CurrentKey();

  // Keeps the tag current: the record changed from `before` to `after`
  // (whole records; `before` empty for an appended one).  Called by the
  // work area with the index lock held.
  Status RecordWritten(uint32_t recno, std::string_view before, std::string_view after);

  // The key of a record's bytes, nullopt when the FOR condition leaves it
  // out (`ignore_condition`: the key all the same).
  Result<std::optional<std::string>> KeyOf(std::string_view record, uint32_t recno, bool ignore_condition = false);

  // After the file was rebuilt (pack): the new file and its tag.
  void Rebind(std::shared_ptr<CdxFile> file, CdxTag* tag) {
    file_ = std::move(file);
    tag_ = tag;
  }

 private:
  Result<std::string> SearchKey(const Value& key, bool exact) const;
  // Positions the tag on the area's current record `recno`, or where it
  // would be; true when the tag holds it.
  Result<bool> PositionOn(uint32_t recno);
  uint32_t Here() const { return tag_->positioned() ? tag_->recno() : 0u; }

  WorkArea* area_;
  std::shared_ptr<CdxFile> file_;
  CdxTag* tag_;
  std::unique_ptr<AreaContext> context_;
  Expr key_;
  std::optional<Expr> condition_;
  Value scratch_;
};

// The index files a work area has open, told about every record its table
// writes.
class AreaIndexes : public TableObserver {
 public:
  explicit AreaIndexes(WorkArea* area) : area_(area) {}
  ~AreaIndexes() override;

  struct OpenFile {
    std::shared_ptr<CdxFile> file;
    std::filesystem::path path;
    std::vector<IndexOrder*> orders;  // owned by the work area
    bool temporary = false;
  };
  std::vector<OpenFile>& files() { return files_; }

  Status OnRecordWritten(Table& table, uint32_t recno, std::string_view before, std::string_view after) override;
  Status OnTableRewritten(Table& table) override;

 private:
  WorkArea* area_;
  std::vector<OpenFile> files_;
};

// Builds the one-tag index file `cdx` over every record of `area`'s table
// with `def`; the area's position is kept.  The file appears under its name
// only when complete.
Status BuildIndexFile(WorkArea& area, const std::filesystem::path& cdx, const IndexDef& def);

}  // namespace zv::xbase
