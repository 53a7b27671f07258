#include "entry/entry.h"

#include "entry/accounts.h"
#include "entry/editor.h"

namespace zv::entry {

void RegisterEntryOperations(app::Operations& ops) {
  RegisterEditorOperations(ops);
  RegisterAccountOperations(ops);
}

void StartEntry(app::Run& run, app::Operations& ops) {
  FOKSZAMBE(run).IgnoreError();
  // The posted lines not opening ends the program with their message.
  ops.Call(run, "VSZNEVBE");
  BindEntryKeys(run);
}

}  // namespace zv::entry
