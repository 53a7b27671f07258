// The year's tables as a report or a check reads them, beside the running program.
//
// On a single workstation the program holds the year's tables open
// exclusively for the whole run, so a report cannot open them a second
// time by path; on a network they are open shared.  A report therefore
// asks YearTables for a table by its base name: a table the run holds
// open in a work area is lent for the reading (its current record is put
// back when the lease ends; a scan with xbase::RecordScanner never moves
// it), any other is opened by path, shared and read-only, and closed when
// the lease ends.  The batch commands and the tests make one without a
// run, which opens every table by path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "util/status.h"
#include "xbase/table.h"

namespace zv::app {
struct Run;
}
namespace zv::xbase {
class Workspace;
}

namespace zv::store {

// One table lent or opened for a report.
class TableLease {
 public:
  TableLease() = default;
  TableLease(TableLease&& other) noexcept;
  TableLease& operator=(TableLease&& other) noexcept;
  TableLease(const TableLease&) = delete;
  TableLease& operator=(const TableLease&) = delete;
  ~TableLease();

  xbase::Table& operator*() const { return *table_; }
  xbase::Table* operator->() const { return table_; }
  // Whether the table is the run's own open (else this lease opened it).
  bool lent() const { return owned_ == nullptr; }

 private:
  friend class YearTables;
  void Release();

  xbase::Table* table_ = nullptr;
  std::unique_ptr<xbase::Table> owned_;
  uint32_t recno_ = 0;  // the lent table's record, put back at the end
};

class YearTables {
 public:
  // Every table opened by path from `year_dir` (file names: base + EV +
  // ".dbf", the case of the directory's entry whatever it is).
  YearTables(std::filesystem::path year_dir, std::string EV);
  // The tables the run holds open lent, the others from `year_dir`.
  YearTables(std::filesystem::path year_dir, std::string EV, xbase::Workspace& workspace);

  const std::filesystem::path& year_dir() const { return year_dir_; }

  // The table `base` + EV + ".dbf" ("fkszam" -> fkszam26.dbf).  kSharing
  // with "Más matatja!  " + path when another process holds it; kNotFound
  // when it is missing.
  Result<TableLease> Read(std::string_view base);

 private:
  std::filesystem::path year_dir_;
  std::string EV_;
  xbase::Workspace* workspace_ = nullptr;
};

// The run's company-year directory: HKOZ on the host, else the working
// directory (where start-up has moved).
std::filesystem::path YearDirectoryOf(const app::Run& run);

// The year's tables of a run: lent from its work areas, the others from
// YearDirectoryOf(run).
YearTables YearTablesOf(app::Run& run);

}  // namespace zv::store
