#include "app/fkey.h"

#include <filesystem>
#include <string>

#include "app/errors.h"
#include "app/open_failure.h"
#include "app/operations.h"
#include "app/record_image.h"
#include "app/run.h"
#include "app/startup.h"
#include "app/waits.h"
#include "term/console.h"
#include "ui/form.h"
#include "ui/toolkit.h"
#include "util/cp852.h"
#include "util/text.h"

namespace zv::app {
namespace {

namespace fs = std::filesystem;

std::string FkeyPath(const Run& run) { return run.HKOZ + "fkey.dbf"; }

bool FkeyExists(const Run& run, fs::path* host) {
  Result<fs::path> p = run.paths.Map(FkeyPath(run));
  if (!p.ok()) return false;
  *host = *p;
  std::error_code ec;
  return fs::is_regular_file(*p, ec);
}

// Opens fkey in a free work area; false when another workstation kept it.
bool OpenFkey(Run& run, const fs::path& host, xbase::Waiter* waiter) {
  Status sel = run.ws->Select(0);
  if (!sel.ok()) Unexpected(sel, FkeyPath(run));
  Result<bool> opened = xbase::NETUSE(*run.ws, host, "fkey", run.HALO, 5, WaiterOf(waiter));
  if (!opened.ok()) Unexpected(opened.status(), FkeyPath(run));
  return *opened;
}

std::string Text(xbase::WorkArea& area, const std::string& field, const std::string& path) {
  Result<xbase::Value> v = area.Get(field);
  if (!v.ok()) Unexpected(v.status(), path, field);
  return v->is_char() ? v->str() : std::string();
}

}  // namespace

void FKEYBE(Run& run, xbase::Waiter* waiter) {
  fs::path host;
  if (!FkeyExists(run, &host)) return;
  OperationScope operation("FKEYBE");
  const int previous = run.ws->selected();
  if (!OpenFkey(run, host, waiter)) {
    ALU(run.screen, run.MATATJA + FkeyPath(run));
    HQUIT(run, false, waiter);
  }
  xbase::WorkArea& area = run.ws->Current();
  Status top = area.GoTop();
  if (!top.ok()) Unexpected(top, FkeyPath(run));
  std::string texts[5];
  if (!area.Eof()) {
    for (int i = 0; i < 5; ++i) texts[i] = AllTrim(Text(area, "F" + std::to_string(i + 3), FkeyPath(run)));
  }
  run.ws->Close().IgnoreError();
  run.ws->Select(previous).IgnoreError();
  HotKeys& keys = Console::Get().hot_keys();
  for (int i = 0; i < 5; ++i) {
    keys.Bind(key::F(i + 3), "FKEYBE", [text = texts[i]](HotKeyContext& ctx) {
      if (ctx.target != nullptr) ctx.console.PushText(text);
    });
  }
}

bool FKEYMOD(Run& run, xbase::Waiter* waiter) {
  OperationScope operation("FKEYMOD");
  Console& con = Console::Get();
  Screen& scr = con.screen();
  const ScreenSettings& s = run.screen;
  HotKeys::Suspend no_help(con.hot_keys(), {key::kF1});
  const SavedRegion saved = scr.SaveAll();
  const int previous = run.ws->selected();

  scr.Box({16, 41, 22, 78}, kFrameSingle, StdAttr(s.SZING), ' ');
  fs::path host;
  const bool exists = FkeyExists(run, &host);
  if (!exists || !OpenFkey(run, host, waiter)) {
    ALU(s, exists ? run.MATATJA + FkeyPath(run) : MissingFileMessage(FkeyPath(run)));
    run.ws->Select(previous).IgnoreError();
    scr.Restore(saved);
    return true;
  }
  const std::string path = FkeyPath(run);
  xbase::WorkArea& area = run.ws->Current();
  Status loaded = area.GoTop();
  if (loaded.ok()) loaded = PUBI(*run.ws, run.vars);
  if (loaded.ok()) loaded = area.Eof() ? INI(*run.ws, run.vars) : BEOLV(*run.ws, run.vars);
  if (!loaded.ok()) Unexpected(loaded, path);

  Form form(s.SZING, "FKEYMOD");
  for (int i = 0; i < 5; ++i) {
    const std::string key_name = "F" + std::to_string(i + 3);
    xbase::Value* var = run.vars.FindMutable("X" + key_name);
    if (var == nullptr || !var->is_char()) continue;
    scr.Put(17 + i, 43, key_name + ":", StdAttr(s.SZING));
    form.Text(17 + i, 47, "X" + key_name, &var->mutable_str(), "@S30");
  }
  form.Read();

  // F8 is always emptied.
  if (xbase::Value* f8 = run.vars.FindMutable("XF8"); f8 != nullptr && f8->is_char()) {
    f8->mutable_str().assign(f8->str().size(), ' ');
  }
  const bool empty = area.RecCount() == 0;
  Result<bool> locked = empty ? xbase::ADDREC(*run.ws, 5, WaiterOf(waiter)) : xbase::RECLOCK(*run.ws, 5, WaiterOf(waiter));
  if (!locked.ok()) Unexpected(locked.status(), path);
  if (*locked) {
    Status written = CSERE(*run.ws, run.vars, &run.MUPD);
    if (!written.ok()) Unexpected(written, path);
    Status unlocked = area.table()->UnlockAll();
    if (!unlocked.ok()) Unexpected(unlocked, path);
  } else {
    ALU(s, run.MATATJA + Cp852Literal("Marad a régi!"));
  }
  run.ws->Close().IgnoreError();
  run.ws->Select(previous).IgnoreError();
  FKEYBE(run, waiter);
  scr.Restore(saved);
  return true;
}

void RegisterFkey(Operations& ops) {
  ops.Register("FKEYMOD", [](Run& run, Operations&, std::string_view) { return FKEYMOD(run); });
}

}  // namespace zv::app
