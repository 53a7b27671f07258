#include "entry/entry.h"

#include "entry/accounts.h"
#include "entry/editor.h"

namespace zv::entry {

void RegisterEntryOperations(app::Operations& ops) {
  RegisterEditorOperations(ops);
  RegisterAccountOperations(ops);
}

void StartEntry(app::Run& run) {
  FOKSZAMBE(run).IgnoreError();
  VSZNEVBE(run).IgnoreError();
  BindEntryKeys(run);
}

}  // namespace zv::entry
