// What the account sheet's source files share.
#pragma once

#include <filesystem>
#include <memory>

#include "reports/szamlalap.h"
#include "util/status.h"
#include "xbase/table.h"

namespace zv::reports {

// The export table of a full-year run: a dBASE table made under a name of
// this process beside its place and renamed into place when complete, so
// a reader (or another run) never sees a half-written one.
class ExportTable {
 public:
  explicit ExportTable(std::filesystem::path place);
  ~ExportTable();  // a table not finished is removed
  ExportTable(const ExportTable&) = delete;
  ExportTable& operator=(const ExportTable&) = delete;

  Status Create();
  // One printed line; the account's name only on its first.
  Status Add(const SheetLine& line, bool first_of_account);
  // Flushes, closes and renames the table into place.
  Status Finish();

  const std::filesystem::path& path() const { return place_; }

 private:
  std::filesystem::path place_, beside_;
  std::unique_ptr<xbase::Table> table_;
  bool finished_ = false;
};

}  // namespace zv::reports
