#include "app/menu_loop.h"

#include "app/menu_tree.h"
#include "app/run.h"
#include "term/console.h"
#include "ui/menu.h"
#include "ui/toolkit.h"

namespace zv::app {
namespace {

void SetTable(Run& run, const TableSpec& spec) {
  if (spec.ALLOMANY == 0) return;
  run.table = ContextOf(run, spec);
  // The table's work area becomes the selected one when it is open.
  if (!spec.AKTALL.empty() && run.ws->Find(spec.AKTALL) != nullptr) run.ws->Select(spec.AKTALL).IgnoreError();
}

// Runs a chosen item.  False when the menu it was chosen from is to be
// left (a check before the item failed).
bool RunItem(Run& run, Operations& ops, const MenuItemSpec& item) {
  if (!Holds(run, item.runs_when)) {
    if (!item.refused.empty()) ALU(run.screen, MenuText(run, item.refused));
    return true;
  }
  if (!item.opens.empty()) {
    SetTable(run, item.table);
    RunMenu(run, ops, item.opens);
    return true;
  }
  if (item.operation.empty()) return true;
  if (!ops.Ready(item.operation)) {
    NotWorkingYet(run);
    return true;
  }
  SetTable(run, item.table);
  if (!item.JAR2.empty()) run.table.JAR2 = MenuText(run, item.JAR2);
  if (!item.before.empty() && !ops.Call(run, item.before)) return false;
  ops.Call(run, item.operation, item.argument);
  return true;
}

int BackRow(const BuiltMenu& menu) {
  for (size_t i = 0; i < menu.rows.size(); ++i) {
    if (menu.rows[i]->operation == kBack) return static_cast<int>(i) + 1;
  }
  return 1;
}

}  // namespace

void ComputeFormFieldCounts(Run& run) {
  const CompanySwitches& c = run.company;
  int fokmes = 6;
  if (c.PBIZ) ++fokmes;
  if (run.settings.KRDHK == "I") ++fokmes;
  if (!c.NSZAML) fokmes += run.MUEV > "2013" ? 3 : 2;
  if (c.EGYSES) ++fokmes;
  int vfokme = fokmes + 13;
  if (run.MUEV < "2020") ++vfokme;
  if (!c.EGYSZ || c.MGI) ++vfokme;
  if (c.MGI) ++vfokme;
  if (c.DEVES) vfokme += 2;
  if (const xbase::Value* rbs = run.vars.Find("XRBS"); rbs != nullptr && rbs->is_char()) {
    if (rbs->str() == " " || rbs->str() == "I") ++vfokme;
  }
  run.FOKMES = fokmes;
  run.VFOKME = vfokme;
}

void RunMenu(Run& run, Operations& ops, std::string_view id) {
  const MenuSpec* spec = FindMenu(id);
  if (spec == nullptr || spec->level < 2) return;
  if (spec->closed_to_rights0 && run.JOGSZ == "0") return;
  SetTable(run, spec->table);
  MenuState& st = run.menu;
  const int level = spec->level;
  int choice = spec->start;
  for (;;) {
    if (id == "FORG") ComputeFormFieldCounts(run);
    BuiltMenu menu = BuildMenu(run, id);
    st.MTOMB = menu.items;
    int& MENU = level == 2 ? st.MENU1 : st.MENU2;
    MENU = choice;
    TMENUZ(run.screen, st, level, MENU, spec->left, spec->right);
    choice = MENU;
    // Esc, or a row that does not exist, goes back a level.
    if (choice <= 0 || choice > static_cast<int>(menu.rows.size())) return;
    const MenuItemSpec& item = *menu.rows[static_cast<size_t>(choice - 1)];
    if (item.operation == kBack) return;
    const bool stay = RunItem(run, ops, item);
    Console::Get().screen().Restore(level == 2 ? st.SC2 : st.SC3);
    if (!stay) return;
    if (spec->back_after_op && item.opens.empty()) choice = BackRow(menu);
  }
}

void RunMainMenu(Run& run, Operations& ops) {
  MenuState& st = run.menu;
  for (;;) {
    BuiltMenu top = BuildMenu(run, kTopMenu);
    const int choice = TopBar(run.screen, st, top.items);
    if (choice <= 0 || choice > static_cast<int>(top.rows.size())) return;
    const MenuItemSpec& item = *top.rows[static_cast<size_t>(choice - 1)];
    if (item.operation == kLeave) return;
    RunItem(run, ops, item);
    Console::Get().screen().Restore(st.SC1);
  }
}

}  // namespace zv::app
