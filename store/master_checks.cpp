/*
 * Two form field checks that look a value up in an order and refuse it with a message on the
 * message row. IDXJO seeks in the selected work area and compares the record it lands on with the
 * record being edited. It then moves the pointer back, so the form stays on its record. TORZSJO
 * seeks in a named work area, may paint the found code's name, and puts the selection back before
 * returning.
 */
#include "store/master_checks.h"

#include <string>

#include "term/console.h"
#include "ui/toolkit.h"
#include "util/cp852.h"
#include "util/text.h"

namespace zv::store {

using app::Run;
using xbase::Value;
using xbase::WorkArea;

bool IDXJO(Run& run, const Value& key, bool KERES, bool FELVITEL) {
  StatusRow(run.screen, "");
  if (KERES) return true;
  // A blank character key is refused silently; the message row was already cleared above.
  if (key.is_char() && AllTrim(key.str()).empty()) return false;
  WorkArea& area = run.ws->Current();
  // When adding, RecCount()+1 matches no existing record, so any hit is a duplicate. When editing
  // record 5, a hit on record 5 is the record's own key and passes.
  const uint32_t compared = FELVITEL ? area.RecCount() + 1 : area.recno();
  Result<bool> found = area.Seek(key, /*exact=*/true);
  bool ok = true;
  if (found.ok() && *found && area.recno() != compared) {
    Message(run.screen, Hu("Ez már volt. Nem lehet újra felvinni !"));
    ok = false;
  }
  // The Seek moved the pointer, so it is restored: to the bottom when adding, otherwise to the
  // edited record.
  if (FELVITEL) {
    area.GoBottom().IgnoreError();
  } else {
    area.GoTo(compared).IgnoreError();
  }
  return ok;
}

bool TORZSJO(Run& run, std::string_view table, const Value& value, bool KERES, int row) {
  const bool codes = Lower(table) == "fkgyuk";
  if (KERES) return true;
  if (codes && value.is_char() && AllTrim(value.str()).empty()) return true;
  const std::string noun = Lower(table) == "fkszam" ? Hu("főkönyvi szám") : codes ? Hu("költségkód") : "micsoda";
  const int selected = run.ws->selected();
  WorkArea* area = run.ws->Find(table);
  bool found = false;
  if (area != nullptr) {
    Result<bool> sought = area->Seek(value, /*exact=*/true);
    found = sought.ok() && *sought;
  }
  if (!found) {
    Message(run.screen, Hu("Nincs ilyen ") + noun + " !");
  } else if (codes && row >= 0 && ConsoleUp()) {
    Result<Value> name = area->Get("GYUKNEV");
    if (name.ok() && name->is_char()) {
      Console::Get().screen().Put(row, 30, name->str(), StdAttr("bg"));
      Console::Get().Refresh();
    }
  }
  // The selection is put back to what it was on entry, whether or not the lookup succeeded.
  run.ws->Select(selected).IgnoreError();
  return found;
}

}  // namespace zv::store
