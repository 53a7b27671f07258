// The account sheet's export table ("fl" + yymmdd + ".xls").
#include <system_error>
#include <vector>

#include "reports/szamlalap_internal.h"
#include "util/durable_file.h"
#include "util/os_file.h"
#include "xbase/dbf_format.h"

namespace zv::reports {

namespace fs = std::filesystem;
using xbase::FieldDef;
using xbase::Type;
using xbase::Value;

ExportTable::ExportTable(fs::path place) : place_(std::move(place)), beside_(BesideName(place_)) {}

ExportTable::~ExportTable() {
  if (finished_) return;
  if (table_) table_->Abandon();
  RemovePath(beside_).IgnoreError();
}

Status ExportTable::Create() {
  const std::vector<FieldDef> fields = {
      {"FOKSZAM", Type::kChar, 8, 0},    {"FOKNEV", Type::kChar, 50, 0},   {"ELLENSZLA", Type::kChar, 8, 0},
      {"HONAP", Type::kChar, 2, 0},      {"NAPLO", Type::kChar, 1, 0},     {"BIZSZAM", Type::kChar, 6, 0},
      {"DATUM", Type::kDate, 8, 0},      {"SZOVEG", Type::kChar, 30, 0},   {"SZAMSZ", Type::kChar, 6, 0},
      {"TARTOZIK", Type::kNumeric, 11, 0}, {"KOVETEL", Type::kNumeric, 11, 0}, {"EGYENLEG", Type::kNumeric, 11, 0},
  };
  ZV_ASSIGN_OR_RETURN(table_, xbase::Table::Create(beside_, fields));
  return Status::Ok();
}

Status ExportTable::Add(const SheetLine& line, bool first_of_account) {
  ZV_RETURN_IF_ERROR(table_->Append());
  ZV_RETURN_IF_ERROR(table_->Put("FOKSZAM", Value(line.FOKSZAM)));
  if (first_of_account) ZV_RETURN_IF_ERROR(table_->Put("FOKNEV", Value(line.FOKNEV)));
  ZV_RETURN_IF_ERROR(table_->Put("ELLENSZLA", Value(line.ELLENSZLA)));
  ZV_RETURN_IF_ERROR(table_->Put("HONAP", Value(line.HONAP)));
  ZV_RETURN_IF_ERROR(table_->Put("NAPLO", Value(line.NAPLO)));
  ZV_RETURN_IF_ERROR(table_->Put("BIZSZAM", Value(line.BIZSZAM)));
  ZV_RETURN_IF_ERROR(table_->Put("DATUM", Value(line.DATUM)));
  ZV_RETURN_IF_ERROR(table_->Put("SZOVEG", Value(line.SZOVEG)));
  ZV_RETURN_IF_ERROR(table_->Put("SZAMSZ", Value(line.SZAMSZ)));
  ZV_RETURN_IF_ERROR(table_->Put("TARTOZIK", Value(line.TARTOZIK.Round(0))));
  ZV_RETURN_IF_ERROR(table_->Put("KOVETEL", Value(line.KOVETEL.Round(0))));
  return table_->Put("EGYENLEG", Value(line.EGYENLEG.Round(0)));
}

Status ExportTable::Finish() {
  ZV_RETURN_IF_ERROR(table_->Sync());
  ZV_RETURN_IF_ERROR(table_->Close());
  table_.reset();
  ZV_RETURN_IF_ERROR(RenameDurably(beside_, place_));
  finished_ = true;
  return Status::Ok();
}

}  // namespace zv::reports
