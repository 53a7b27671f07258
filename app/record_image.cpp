#include "app/record_image.h"

#include <vector>

#include "xbase/dbf_format.h"

namespace zv::app {
namespace {

Result<xbase::Table*> SelectedTable(xbase::Workspace& ws) {
  xbase::Table* table = ws.Current().table();
  if (table == nullptr) return NotFound("no table is open in work area " + std::to_string(ws.selected()));
  return table;
}

std::string ImageName(const xbase::FieldDef& f) { return "X" + f.name; }

}  // namespace

Status PUBI(xbase::Workspace& ws, Variables& vars) {
  ZV_ASSIGN_OR_RETURN(xbase::Table * table, SelectedTable(ws));
  for (const xbase::FieldDef& f : table->fields()) {
    if (!vars.Has(ImageName(f))) vars.Set(ImageName(f), xbase::BlankValue(f));
  }
  return Status::Ok();
}

Status INI(xbase::Workspace& ws, Variables& vars) {
  ZV_ASSIGN_OR_RETURN(xbase::Table * table, SelectedTable(ws));
  for (const xbase::FieldDef& f : table->fields()) vars.Set(ImageName(f), xbase::BlankValue(f));
  return Status::Ok();
}

Status BEOLV(xbase::Workspace& ws, Variables& vars) {
  ZV_ASSIGN_OR_RETURN(xbase::Table * table, SelectedTable(ws));
  std::vector<xbase::Value> values;
  values.reserve(table->fields().size());
  for (int i = 0; i < table->field_count(); ++i) {
    ZV_ASSIGN_OR_RETURN(xbase::Value v, table->Get(i));
    values.push_back(std::move(v));
  }
  for (int i = 0; i < table->field_count(); ++i) {
    vars.Set(ImageName(table->field(i)), std::move(values[static_cast<size_t>(i)]));
  }
  return Status::Ok();
}

Status CSERE(xbase::Workspace& ws, const Variables& vars, std::string* mupd) {
  ZV_ASSIGN_OR_RETURN(xbase::Table * table, SelectedTable(ws));
  if (table->at_end()) return NotFound(table->name() + ": no current record to write");
  std::string record(table->RawRecord());
  for (const xbase::FieldDef& f : table->fields()) {
    const xbase::Value* v = vars.Find(ImageName(f));
    if (v == nullptr) return NotFound(table->name() + ": no variable " + ImageName(f));
    auto bytes = xbase::EncodeField(f, *v);
    if (!bytes.ok()) return bytes.status().WithContext(table->name() + " " + ImageName(f));
    record.replace(static_cast<size_t>(f.offset), static_cast<size_t>(f.width), *bytes);
  }
  ZV_RETURN_IF_ERROR(table->PutRaw(record));
  ZV_RETURN_IF_ERROR(table->Commit());
  const int area = ws.selected();
  if (mupd != nullptr && area >= 1 && area <= 9) {
    const char digit = static_cast<char>('0' + area);
    if (mupd->find(digit) == std::string::npos) mupd->push_back(digit);
  }
  return Status::Ok();
}

}  // namespace zv::app
