// FVANE: the account check of an account field, with the one-shot entry of
// a missing account in a nested editor.
#include "entry/editor.h"

#include <string>
#include <utility>
#include <vector>

#include "app/errors.h"
#include "entry/accounts.h"
#include "term/screen.h"
#include "ui/dialogs.h"
#include "ui/toolkit.h"
#include "util/cp852.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::entry {

void Editor::CreateAccount(const std::string& account) {
  Screen& scr = Console::Get().screen();
  const SavedRegion screen = scr.SaveAll();
  // The outer image stays in memory while the account entry uses the
  // image variables (both tables have FOKSZAM, for one).
  image_.Store();
  std::vector<std::pair<std::string, xbase::Value>> kept;
  if (xbase::Table* outer = Area().table()) {
    for (const xbase::FieldDef& f : outer->fields()) {
      const std::string name = "X" + Upper(AllTrim(f.name));
      if (const xbase::Value* v = run_.vars.Find(name)) kept.emplace_back(name, *v);
    }
  }
  const app::TableContext context = run_.table;
  const app::EntryState entry = run_.entry;
  const int area = run_.ws->selected();

  run_.table.ALLOMANY = 1;
  run_.table.AKTALL = "fkszam";
  run_.table.AKTNEV = Hu("Főkönyvi számok");
  run_.table.AKTIND = "fokszam";
  {
    Editor nested(run_, ops_);
    nested.set_form_factory(form_factory_);
    nested.set_waiter(waiter_);
    nested.FELVITEL(account);
  }
  // The account lists know the new account; a failure leaves them as they
  // were and the account is still found by the check.
  FOKSZAMBE(run_).IgnoreError();

  for (auto& [name, value] : kept) run_.vars.Set(name, std::move(value));
  run_.table = context;
  run_.entry = entry;
  run_.ws->Select(area).IgnoreError();
  image_.Load();
  scr.Restore(screen);
  Bottom("");  // the question that led here is answered
}

bool Editor::FVANE(std::string_view var, int field) {
  const std::string name = Upper(var);
  const std::string value = image_.TextOf(name);
  // 1.
  if (LeftUpward() || state().KERES) return true;
  if ((name == "XKTGNEM" || name == "XVSZFOKSZ") && AllTrim(value).empty()) return true;
  // 2.
  if (AllTrim(value).empty()) {
    int MFEL = 2;
    INEM(run_.screen, Hu("Üres főkönyvi szám! Ezt akarja"), MFEL);
    return MFEL == 1;
  }
  // 3.
  const int caller = run_.ws->selected();
  xbase::WorkArea* accounts = run_.ws->Find("fkszam");
  if (accounts == nullptr) {
    ALU(run_.screen, run_.MATATJA + "fkszam");
    return false;
  }
  Result<bool> found = accounts->Seek(xbase::Value(PadRight(value, 8)), /*exact=*/true);
  if (!found.ok()) app::Unexpected(found.status(), "fkszam");
  bool accepted = true;
  if (!*found) {
    // 4.
    int MFEL = 2;
    INEM(run_.screen, Hu("Nincs ilyen ") + Hu("főkönyvi szám") + Hu("!   Új felvitel a törzsbe"), MFEL);
    if (MFEL == 1) {
      CreateAccount(AllTrim(value));
      // The form runs again from this field, the typed image kept.
      resume_field_ = field;
      if (form_) form_->EndRead();
    }
    accepted = false;
  } else if (accounts->table()->Text("FKTIP") == "O") {
    // 5.
    ALU(run_.screen, Hu("Összevonásra kijelölt főkönyvi szám !"));
    accepted = false;
  }
  // 7.
  run_.ws->Select(caller).IgnoreError();
  return accepted;
}

}  // namespace zv::entry
