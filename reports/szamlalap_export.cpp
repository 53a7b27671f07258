// The account sheet's export table ("fl" + yymmdd + ".xls").
#include <algorithm>
#include <system_error>
#include <utility>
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

// beside_ is computed from the member place_, not from the moved-from parameter, which works
// because place_ is declared before beside_.
ExportTable::ExportTable(fs::path place) : place_(std::move(place)), beside_(BesideName(place_)) {}

// An unfinished table is abandoned and its side file removed, ignoring errors, so the file at
// place_ is touched only by a successful Finish.
ExportTable::~ExportTable() {
  if (finished_) return;
  if (table_) table_->Abandon();
  RemovePath(beside_).IgnoreError();
}

namespace {

// The fields in their order.
enum ExportField { kFOKSZAM, kFOKNEV, kELLENSZLA, kHONAP, kNAPLO, kBIZSZAM, kDATUM, kSZOVEG, kSZAMSZ, kTARTOZIK,
                   kKOVETEL, kEGYENLEG };

// Built once; the order must match ExportField, because Add indexes these definitions and offsets_
// by the enum value.
const std::vector<FieldDef>& ExportFields() {
  static const std::vector<FieldDef> fields = {
      {"FOKSZAM", Type::kChar, 8, 0},    {"FOKNEV", Type::kChar, 50, 0},   {"ELLENSZLA", Type::kChar, 8, 0},
      {"HONAP", Type::kChar, 2, 0},      {"NAPLO", Type::kChar, 1, 0},     {"BIZSZAM", Type::kChar, 6, 0},
      {"DATUM", Type::kDate, 8, 0},      {"SZOVEG", Type::kChar, 30, 0},   {"SZAMSZ", Type::kChar, 6, 0},
      {"TARTOZIK", Type::kNumeric, 11, 0}, {"KOVETEL", Type::kNumeric, 11, 0}, {"EGYENLEG", Type::kNumeric, 11, 0},
  };
  return fields;
}

}  // namespace

// Must run before Add. The record length is the furthest field end, starting from 1 so the
// deletion flag at offset 0 is always covered.
Status ExportTable::Create() {
  ZV_ASSIGN_OR_RETURN(table_, xbase::Table::Create(beside_, ExportFields()));
  size_t length = 1;  // the deletion flag
  for (const FieldDef& f : table_->fields()) {
    offsets_.push_back(static_cast<size_t>(f.offset));
    length = std::max(length, static_cast<size_t>(f.offset + f.width));
  }
  record_.assign(length, ' ');
  return Status::Ok();
}

// The record is made in place (texts cut or filled with blanks, the date as
// yyyymmdd, the figures as the field's text) and written whole; a figure
// that does not fit its field goes through Put, which says so.
Status ExportTable::Add(const SheetLine& line) {
  // The buffer is reused for every line, so it is blanked first; otherwise a short text would keep
  // the tail of the previous line's value.
  std::fill(record_.begin(), record_.end(), ' ');
  const std::vector<FieldDef>& fields = ExportFields();
  auto text = [&](ExportField f, std::string_view value) {
    const size_t width = static_cast<size_t>(fields[f].width);
    // Longer texts are cut to the width: a 60-character FOKNEV keeps its first 50. Shorter ones
    // leave the blanks behind them.
    record_.replace(offsets_[f], std::min(width, value.size()), value.substr(0, width));
  };
  text(kFOKSZAM, line.FOKSZAM);
  text(kFOKNEV, line.FOKNEV);
  text(kELLENSZLA, line.ELLENSZLA);
  text(kHONAP, line.HONAP);
  text(kNAPLO, line.NAPLO);
  text(kBIZSZAM, line.BIZSZAM);
  // An empty date leaves the field blank instead of writing a text.
  if (!line.DATUM.empty()) text(kDATUM, line.DATUM.Dtos());
  text(kSZOVEG, line.SZOVEG);
  text(kSZAMSZ, line.SZAMSZ);
  const std::pair<ExportField, Decimal> figures[] = {
      {kTARTOZIK, line.TARTOZIK.Round(0)}, {kKOVETEL, line.KOVETEL.Round(0)}, {kEGYENLEG, line.EGYENLEG.Round(0)}};
  // Once one figure fails to fit, put stays false and the short-circuit skips PutDbf for the rest.
  bool put = true;
  for (const auto& [f, value] : figures) {
    put = put && value.PutDbf(record_.data() + offsets_[f], fields[f].width, 0);
  }
  ZV_RETURN_IF_ERROR(table_->Append());
  ZV_RETURN_IF_ERROR(table_->PutRaw(record_));
  // When a figure did not fit, the three figures are put again through the table's Put, which
  // reports the overflow as an error.
  if (put) return Status::Ok();
  for (const auto& [f, value] : figures) ZV_RETURN_IF_ERROR(table_->Put(f, Value(value)));
  return Status::Ok();
}

// Sync, close and release come before the rename. finished_ is set only after the rename succeeds,
// so a failed rename leaves the destructor to remove the side file.
Status ExportTable::Finish() {
  ZV_RETURN_IF_ERROR(table_->Sync());
  ZV_RETURN_IF_ERROR(table_->Close());
  table_.reset();
  ZV_RETURN_IF_ERROR(RenameDurably(beside_, place_));
  finished_ = true;
  return Status::Ok();
}

}  // namespace zv::reports
