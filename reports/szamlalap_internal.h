// What the account sheet's source files share.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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
  // One printed line (the account's name is on its first line only).
  Status Add(const SheetLine& line);
  // Flushes, closes and renames the table into place.
  Status Finish();

  const std::filesystem::path& path() const { return place_; }

 private:
  std::filesystem::path place_, beside_;
  std::unique_ptr<xbase::Table> table_;
  std::vector<size_t> offsets_;  // each field's place in the record (the deletion flag at 0)
  std::string record_;           // the record being made
  bool finished_ = false;
};

}  // namespace zv::reports
