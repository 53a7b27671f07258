// HELP and VSZNEVSOR: what F1 and Shift+F2 offer on a field, the keys taken
// away and given back around them, the screen and cursor restored, and the
// value chosen typed into the field.
#include "entry/help.h"

#include <algorithm>

#include "entry/help_internal.h"
#include "entry/voucher_pending.h"
#include "term/screen.h"
#include "ui/toolkit.h"
#include "util/cp852.h"
#include "util/text.h"

namespace zv::entry {

using help_internal::HelpChoice;
using help_internal::HelpField;

namespace {

// The entries of a comma-separated field list ("fokszam,ellenszla,").
bool InFieldList(std::string_view list, std::string_view key) {
  const std::string wanted = Lower(key);
  size_t at = 0;
  while (at < list.size()) {
    size_t comma = list.find(',', at);
    if (comma == std::string_view::npos) comma = list.size();
    if (list.substr(at, comma - at) == wanted) return true;
    at = comma + 1;
  }
  return false;
}

bool AccountLike(std::string_view key) {
  for (std::string_view k : {"FOKSZAM", "ELLENSZLA", "KTGNEM", "VSZFOKSZ", "KRFOKSZ", "DKFOKSZ"}) {
    if (key == k) return true;
  }
  return false;
}

// The name without its "X" or "Q" ("XF78" -> "F78").
std::string Bare(std::string_view field) {
  std::string name = Upper(field);
  if (!name.empty() && (name[0] == 'X' || name[0] == 'Q')) name.erase(0, 1);
  return name;
}

HelpField HelpFieldOf(EditTarget& target) {
  HelpField f;
  f.name = Upper(target.VariableName());
  f.key = HelpKey(f.name);
  f.target = &target;
  f.value = target.Text();
  f.row = target.Row();
  return f;
}

// The keys no help may run into, taken away while it runs.
std::vector<KeyCode> KeysOffDuringHelp() {
  return {key::kEsc, key::kF1, key::kShift | key::F(2), key::Ctrl('W'), key::kPgUp, key::kPgDn};
}

// The choice given to the field: the companions are set and shown, the
// status row written, and the value typed as keys.
void Apply(const app::Run& run, const HelpChoice& choice, EditTarget* target) {
  Console& con = Console::Get();
  if (target != nullptr) {
    for (const auto& [variable, text] : choice.companions) target->SetFieldText(variable, text);
  }
  if (!choice.status.empty()) {
    Screen& scr = con.screen();
    const Attr a = StdAttr(run.screen.SZINK);
    scr.Fill({run.screen.MXS, 0, run.screen.MXS, run.screen.MXO}, ' ', a);
    scr.Put(run.screen.MXS, 0, choice.status, a);
  }
  if (choice.typed && target != nullptr) {
    con.PushKey(key::kHome);
    for (int i = 0; i < target->Width(); ++i) con.PushKey(key::kDel);
    con.PushText(*choice.typed);
  }
}

// What the help saves and gives back around its work.
class HelpFrame {
 public:
  HelpFrame()
      : con_(Console::Get()),
        keys_(con_.hot_keys(), KeysOffDuringHelp()),
        saved_(con_.screen().SaveAll()),
        shape_(con_.screen().cursor_shape()),
        row_(con_.screen().cursor_row()),
        col_(con_.screen().cursor_col()) {
    con_.screen().SetCursorShape(CursorShape::kHidden);
  }
  ~HelpFrame() { Restore(); }
  HelpFrame(const HelpFrame&) = delete;
  HelpFrame& operator=(const HelpFrame&) = delete;

  void Restore() {
    if (restored_) return;
    restored_ = true;
    Screen& scr = con_.screen();
    scr.Restore(saved_);
    scr.SetCursorShape(shape_);
    scr.SetCursor(row_, col_);
  }

 private:
  Console& con_;
  HotKeys::Suspend keys_;
  SavedRegion saved_;
  CursorShape shape_;
  int row_;
  int col_;
  bool restored_ = false;
};

// Runs one help in the frame and gives its choice to the field.
template <typename Fn>
void InFrame(const app::Run& run, EditTarget* target, Fn&& help) {
  std::optional<HelpChoice> choice;
  {
    HelpFrame frame;
    choice = help();
    frame.Restore();
  }
  if (choice) Apply(run, *choice, target);
}

}  // namespace

namespace help_internal {

std::string HelpField::Other(const app::Run& run, std::string_view variable) const {
  if (target != nullptr) {
    if (Upper(target->VariableName()) == variable) return target->Text();
    if (std::optional<std::string> t = target->FieldText(variable)) return *t;
  }
  const xbase::Value* v = run.vars.Find(variable);
  if (v == nullptr) return {};
  if (v->is_char()) return v->str();
  if (v->is_date()) return v->date().empty() ? std::string(8, ' ') : v->date().Dtos();
  return {};
}

std::string EntryValue(std::string_view entry, size_t from, int width) {
  if (from >= entry.size()) return {};
  return AllTrim(Left(entry.substr(from), std::max(width, 0)));
}

bool PartnerGroup(const app::Run& run, std::string_view account) {
  const std::string group = Left(AllTrim(account), 3);
  if (group.size() < 3) return false;
  for (size_t journal : {size_t{5}, size_t{6}}) {
    if (journal < run.KNBA.size() && run.KNBA[journal].find(group + ",") != std::string::npos) return true;
  }
  return false;
}

}  // namespace help_internal

std::string HelpKey(std::string_view field) {
  std::string key = Bare(field);
  if (!key.empty() && key.back() >= '0' && key.back() <= '9') key.pop_back();
  return key;
}

HelpKind HelpKindOf(const app::Run& run, std::string_view field) {
  const std::string name = Upper(field);
  const std::string key = HelpKey(name);
  const std::string bare = Bare(name);
  const bool variable = !name.empty() && (name[0] == 'X' || name[0] == 'Q');
  if (variable && InFieldList(run.TOMBOS, key)) return AccountLike(key) ? HelpKind::kAccountList : HelpKind::kCodeList;
  if (InFieldList(run.DBEDITES, key)) return HelpKind::kTable;
  const bool from2013 = run.MUEV >= std::string_view("2013");
  const bool from2020 = run.MUEV >= std::string_view("2020");
  if (variable && key == "ERTEK" && from2013) return HelpKind::kAmount;
  if (key == "ELOZMSZ" && from2020 && run.table.ALLOMANY == 2) return HelpKind::kPreviousInvoices;
  if (bare == "F78") return HelpKind::kReverseCharge;
  if (key == "MERALG") return HelpKind::kMeralg;
  if (key == "MALGKIV") return HelpKind::kMalgkiv;
  if (bare == "TKIEGMF" || bare == "TERFELF" || bare == "TKVIZSF" || bare == "FXN") return HelpKind::kFiles;
  return HelpKind::kKeyHelp;
}

void HELP(app::Run& run, std::string_view procedure, EditTarget* target) {
  using namespace help_internal;
  if (target == nullptr) {
    // No field: whatever waits in `procedure` (a menu, a choice bar, a
    // list) is answered by the menus' line of help.
    (void)procedure;
    InFrame(run, nullptr, [&]() -> std::optional<HelpChoice> {
      MenuHelp(run);
      return std::nullopt;
    });
    return;
  }
  const HelpField field = HelpFieldOf(*target);
  const HelpKind kind = HelpKindOf(run, field.name);
  // The invoice editors run on the field themselves (their own screens and
  // keys); until they are built they answer false and the key help shows.
  bool handled = false;
  switch (kind) {
    case HelpKind::kAmount: handled = pending::GrossNetSplit(run, *target); break;
    case HelpKind::kPreviousInvoices: handled = pending::PreviousInvoiceList(run, *target); break;
    case HelpKind::kReverseCharge: handled = pending::ReverseChargeSheets(run, *target); break;
    default: break;
  }
  if (handled) return;
  InFrame(run, target, [&]() -> std::optional<HelpChoice> {
    switch (kind) {
      case HelpKind::kCodeList: return CodeListHelp(run, field, /*accounts=*/false);
      case HelpKind::kAccountList: return CodeListHelp(run, field, /*accounts=*/true);
      case HelpKind::kTable: return TableHelp(run, field);
      case HelpKind::kFiles: return FileListHelp(run, field);
      case HelpKind::kMeralg: MeralgHelp(run); return std::nullopt;
      case HelpKind::kMalgkiv: MalgkivHelp(run); return std::nullopt;
      default: KeyHelp(run); return std::nullopt;
    }
  });
}

void VSZNEVSOR(app::Run& run, EditTarget* target) {
  if (target == nullptr) return;
  const HelpField field = HelpFieldOf(*target);
  const std::string bare = Bare(field.name);
  if (bare != "FOKSZAM" && bare != "ELLENSZLA" && bare != "VSZFOKSZ") return;
  InFrame(run, target, [&] { return help_internal::PartnerListHelp(run, field); });
}

void BindHelpKeys(app::Run& run) {
  HotKeys& keys = Console::Get().hot_keys();
  keys.Bind(key::kF1, "HELP", [&run](HotKeyContext& ctx) { HELP(run, ctx.waiting_in, ctx.target); });
  keys.Bind(key::kShift | key::F(2), "VSZNEVSOR", [&run](HotKeyContext& ctx) { VSZNEVSOR(run, ctx.target); });
}

}  // namespace zv::entry
