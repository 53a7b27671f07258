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

#include "util/status.h"
#include "xbase/cdx.h"
#include "xbase/expr.h"
#include "xbase/order.h"

namespace zv::xbase {

class WorkArea;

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
  // fsync the finished file before it is renamed into place.
  bool sync = false;
};

// One tag of an open index file, as an order of a work area.
class IndexOrder : public Order {
 public:
  IndexOrder(WorkArea* area, std::shared_ptr<CdxFile> file, CdxTag* tag, Expr key, std::optional<Expr> condition);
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

 private:
  Result<std::optional<std::string>> KeyOf(std::string_view record, uint32_t recno);
  Result<std::string> SearchKey(const Value& key, bool exact) const;
  Result<uint32_t> StepTo(uint32_t recno);

  WorkArea* area_;
  std::shared_ptr<CdxFile> file_;
  CdxTag* tag_;
  Expr key_;
  std::optional<Expr> condition_;
};

}  // namespace zv::xbase
