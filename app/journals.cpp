#include "app/journals.h"

#include <algorithm>

#include "app/run.h"
#include "app/value_lists.h"
#include "util/text.h"

namespace zv::app {

std::vector<std::string> BuildKnba(const std::vector<std::string>& knaplo, const std::vector<JournalRecord>& journals) {
  std::vector<std::string> knba(knaplo.size());
  for (const JournalRecord& j : journals) {
    // An empty code would begin every element; it belongs to no journal.
    if (j.NAPLO.empty()) continue;
    const int at = FindInValueList(knaplo, j.NAPLO);
    if (at < 0) continue;
    std::vector<std::string> groups;
    for (const std::string& g : j.GYF) {
      if (!AllTrim(g).empty()) groups.push_back(PadRight(g, 3) + ",");
    }
    std::sort(groups.begin(), groups.end());
    for (const std::string& g : groups) knba[static_cast<size_t>(at)] += g;
  }
  return knba;
}

void NGYBE(Run& run, const std::vector<JournalRecord>& journals) {
  const std::vector<std::string>* knaplo = run.vars.FindList("KNAPLO");
  if (knaplo != nullptr) {
    run.KNBA = BuildKnba(*knaplo, journals);
  } else {
    run.KNBA = BuildKnba(KnaploList(run.company.ELKTGN), journals);
  }
}

Result<std::vector<JournalRecord>> ReadJournals(xbase::Table& table) {
  const int naplo = table.FieldIndex("NAPLO");
  if (naplo < 0) return Corrupt(table.name() + ": no field NAPLO");
  int gyf[5];
  for (int k = 0; k < 5; ++k) gyf[k] = table.FieldIndex("GYF" + std::to_string(k + 1));
  std::vector<JournalRecord> out;
  const uint32_t count = table.RecCount();
  for (uint32_t r = 1; r <= count; ++r) {
    ZV_RETURN_IF_ERROR(table.Go(r));
    if (table.Deleted()) continue;
    JournalRecord j;
    ZV_ASSIGN_OR_RETURN(xbase::Value code, table.Get(naplo));
    if (code.is_char()) j.NAPLO = code.str();
    for (int k = 0; k < 5; ++k) {
      if (gyf[k] < 0) continue;
      ZV_ASSIGN_OR_RETURN(xbase::Value g, table.Get(gyf[k]));
      if (g.is_char()) j.GYF[static_cast<size_t>(k)] = g.str();
    }
    out.push_back(std::move(j));
  }
  return out;
}

Status NGYBE(Run& run, xbase::Workspace& ws) {
  xbase::WorkArea& area = ws.Current();
  xbase::Table* table = area.table();
  if (table == nullptr) return NotFound("no table is open in work area " + std::to_string(ws.selected()));
  const bool at_end = area.Eof();
  const uint32_t at = area.recno();
  auto journals = ReadJournals(*table);
  Status back = area.GoTo(at_end ? table->RecCount() + 1 : at);
  if (!journals.ok()) return journals.status();
  ZV_RETURN_IF_ERROR(back);
  NGYBE(run, *journals);
  return Status::Ok();
}

const std::string& KnbaOf(const Run& run, char naplo) {
  static const std::string kNone;
  if (naplo < '0' || naplo > '9') return kNone;
  const size_t at = static_cast<size_t>(naplo - '0');
  return at < run.KNBA.size() ? run.KNBA[at] : kNone;
}

bool InKnba(std::string_view knba, std::string_view account) {
  const std::string group = PadRight(Left(account, 3), 3);
  if (AllTrim(group).empty()) return false;
  for (size_t at = 0; at + 4 <= knba.size(); at += 4) {
    if (knba.substr(at, 3) == group && knba[at + 3] == ',') return true;
  }
  return false;
}

bool IsCustomerAccount(const Run& run, std::string_view account) { return InKnba(KnbaOf(run, '5'), account); }

bool IsSupplierAccount(const Run& run, std::string_view account) { return InKnba(KnbaOf(run, '6'), account); }

}  // namespace zv::app
