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
