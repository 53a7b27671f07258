#include "entry/entry.h"

#include "entry/accounts.h"
#include "entry/editor.h"
#include "entry/help.h"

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
  BindHelpKeys(run);
}

}  // namespace zv::entry
