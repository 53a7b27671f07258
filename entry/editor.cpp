#include "entry/editor.h"

#include "entry/accounts.h"
#include "entry/voucher_form.h"

namespace zv::entry {

std::unique_ptr<TableForm> FormFor(app::Run&, int ALLOMANY) {
  switch (ALLOMANY) {
    case 1: return MakeAccountForm();
    case 2: return MakeVoucherForm();
    default: return nullptr;
  }
}

Editor::Editor(app::Run& run, app::Operations& ops) : run_(run), ops_(ops), image_(run.vars) {}
Editor::~Editor() = default;

bool Editor::FELVITEL(std::string_view) { return true; }
bool Editor::KERESES(std::string_view) { return false; }
void Editor::KEP() {}
bool Editor::FVANE(std::string_view, int) { return true; }

void RegisterEditorOperations(app::Operations&) {}
void BindEntryKeys(app::Run&) {}

bool LeftUpward() { return Console::Get().last_key().code == key::kUp; }

}  // namespace zv::entry
