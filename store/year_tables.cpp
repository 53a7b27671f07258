#include "store/year_tables.h"

#include <utility>

#include "app/run.h"
#include "util/cp852.h"
#include "util/os_file.h"
#include "util/path_mapper.h"
#include "xbase/workarea.h"

namespace zv::store {

namespace fs = std::filesystem;

TableLease::TableLease(TableLease&& other) noexcept
    : table_(std::exchange(other.table_, nullptr)), owned_(std::move(other.owned_)), recno_(other.recno_) {}

TableLease& TableLease::operator=(TableLease&& other) noexcept {
  if (this != &other) {
    Release();
    table_ = std::exchange(other.table_, nullptr);
    owned_ = std::move(other.owned_);
    recno_ = other.recno_;
  }
  return *this;
}

TableLease::~TableLease() { Release(); }

void TableLease::Release() {
  if (table_ == nullptr) return;
  if (owned_) {
    owned_->Close().IgnoreError();
    owned_.reset();
  } else if (recno_ != 0 && table_->recno() != recno_) {
    table_->Go(recno_).IgnoreError();
  }
  table_ = nullptr;
}

YearTables::YearTables(fs::path year_dir, std::string EV) : year_dir_(std::move(year_dir)), EV_(std::move(EV)) {}

YearTables::YearTables(fs::path year_dir, std::string EV, xbase::Workspace& workspace)
    : year_dir_(std::move(year_dir)), EV_(std::move(EV)), workspace_(&workspace) {}

Result<TableLease> YearTables::Read(std::string_view base) {
  const fs::path path = MatchCaseInsensitive(year_dir_, std::string(base) + EV_ + ".dbf");
  TableLease lease;
  if (workspace_ != nullptr) {
    if (xbase::WorkArea* area = workspace_->FindFile(path); area != nullptr) {
      lease.table_ = area->table();
      lease.recno_ = lease.table_->recno();
      return lease;
    }
  }
  Result<std::unique_ptr<xbase::Table>> opened = xbase::Table::Open(path, {.read_only = true});
  if (!opened.ok()) {
    const std::string shown = Utf8ToCp852BestEffort(path.string());
    if (opened.status().code() == Code::kSharing) return SharingViolation(Hu("Más matatja!  ") + shown);
    return opened.status().WithContext(shown);
  }
  lease.owned_ = std::move(*opened);
  lease.table_ = lease.owned_.get();
  return lease;
}

fs::path YearDirectoryOf(const app::Run& run) {
  if (!run.HKOZ.empty()) {
    Result<fs::path> dir = run.paths.Map(run.HKOZ);
    if (dir.ok()) return *dir;
  }
  return CurrentDirectory();
}

YearTables YearTablesOf(app::Run& run) {
  return YearTables(YearDirectoryOf(run), run.EV, *run.ws);
}

}  // namespace zv::store
