// The record editor itself: the form of the current table over its record
// image, the frame (KEP), the form run with the Esc box (READE); the
// registration of its operations and the entry keys.
#include "entry/editor.h"

#include <cstdlib>
#include <utility>

#include "app/errors.h"
#include "app/record_image.h"
#include "entry/accounts.h"
#include "entry/voucher_form.h"
#include "entry/voucher_rules.h"
#include "term/screen.h"
#include "ui/dialogs.h"
#include "ui/toolkit.h"
#include "util/cp852.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::entry {

// Only table numbers 1 and 2 have a form; any other number gives nullptr, which BuildForm reports
// as false, so StartForm shows "not working yet" and the operation ends.
std::unique_ptr<TableForm> FormFor(app::Run&, int ALLOMANY) {
  switch (ALLOMANY) {
    case 1: return MakeAccountForm();
    case 2: return MakeVoucherForm();
    default: return nullptr;
  }
}

Editor::Editor(app::Run& run, app::Operations& ops) : run_(run), ops_(ops), image_(run.vars) {}
Editor::~Editor() = default;

// An empty alias fails before the work areas are searched. A table that is not open, or that
// cannot be selected, gets the message run_.MATATJA followed by the alias.
bool Editor::SelectTable() {
  const std::string& alias = run_.table.AKTALL;
  if (alias.empty() || run_.ws->Find(alias) == nullptr || !run_.ws->Select(alias).ok()) {
    ALU(run_.screen, run_.MATATJA + alias);
    return false;
  }
  return true;
}

// Looks up the current table's work area and selects it by number. Blank and Load call it first so
// that INI and BEOLV, which take the whole workspace, act on the current table.
xbase::WorkArea& Editor::Area() {
  xbase::WorkArea* area = run_.ws->Find(run_.table.AKTALL);
  if (area == nullptr) app::Unexpected(NotFound(run_.table.AKTALL + " is not open"), run_.table.AKTALL);
  run_.ws->Select(area->number()).IgnoreError();
  return *area;
}

// Each call replaces both the table form and the Form. With no factory set, table_form_ becomes
// nullptr and nothing is built.
bool Editor::BuildForm() {
  table_form_ = form_factory_ ? form_factory_(run_, run_.table.ALLOMANY) : nullptr;
  if (!table_form_) return false;
  form_ = std::make_unique<Form>(run_.screen.SZING, "form " + run_.table.AKTALL);
  table_form_->Fields(*this, *form_);
  return true;
}

bool Editor::StartForm() {
  // PUBI runs before the form is built because the fields take their pointers from the image
  // variables it declares.
  Status declared = app::PUBI(*run_.ws, run_.vars);
  if (!declared.ok()) app::Unexpected(declared, run_.table.AKTALL, "PUBI");
  if (BuildForm()) return true;
  app::NotWorkingYet(run_);
  return false;
}

// Resets the record image with INI, then reloads image_ so the form shows the blank values.
void Editor::Blank() {
  Area();
  Status s = app::INI(*run_.ws, run_.vars);
  if (!s.ok()) app::Unexpected(s, run_.table.AKTALL, "INI");
  image_.Load();
}

// Reads the current record into the variables with BEOLV, then reloads image_ from them.
void Editor::Load() {
  Area();
  Status s = app::BEOLV(*run_.ws, run_.vars);
  if (!s.ok()) app::Unexpected(s, run_.table.AKTALL, "BEOLV");
  image_.Load();
}

void Editor::Show() {
  KEP();
  if (form_) form_->Display();
}

// Clears screen row MXS from column 0 to MXO in the SZINK colour, then writes the text there;
// Bottom("") only clears the row.
void Editor::Bottom(std::string_view text) {
  Screen& scr = Console::Get().screen();
  const ScreenSettings& s = run_.screen;
  scr.Fill({s.MXS, 0, s.MXS, s.MXO}, ' ', StdAttr(s.SZINK));
  scr.Put(s.MXS, 0, text, StdAttr(s.SZINK));
}

// For example, AKTIND "fokszam " gives "XFOKSZAM".
std::string Editor::KeyVariable() const { return "X" + Upper(AllTrim(run_.table.AKTIND)); }

// The width comes from the variable's current text. With a current value of 5 characters, "123"
// becomes "123  " and "1234567" becomes "12345". A variable with empty or missing text takes the
// value unchanged.
void Editor::SetText(std::string_view name, std::string_view value) {
  const std::string current = image_.TextOf(name);
  const int width = static_cast<int>(current.size());
  image_.Set(name, xbase::Value(width > 0 ? PadRight(Left(value, width), width) : std::string(value)));
}

// JAR1 is set from AKTNEV before INFO draws the title line. The frame spans rows 1 to MXS-1, and
// the table form's labels are drawn inside it.
void Editor::KEP() {
  Screen& scr = Console::Get().screen();
  const ScreenSettings& s = run_.screen;
  scr.Clear(StdAttr(s.SZINK));
  run_.table.JAR1 = run_.table.AKTNEV;
  INFO(s, {run_.table.JAR1, run_.table.JAR2, run_.MUEV, run_.HO, run_.CN});
  const Attr frame = StdAttr(s.SZINKERET);
  scr.Box({1, 0, s.MXS - 1, s.MXO}, kFrameSingle, frame);
  if (table_form_) table_form_->Labels(*this);
  if (!WorkFile()) return;
  // The line being edited and the number of lines, on the frame.
  xbase::WorkArea* work = run_.ws->Find(run_.table.AKTALL);
  // A missing area or table shows a count of 0. The serial takes 5 characters plus "/" starting at
  // MXO-12, and the count takes 5 characters at MXO-6, giving for example "   12/   40".
  const uint32_t lines = work != nullptr && work->table() != nullptr ? work->table()->RecCount() : 0;
  scr.Put(1, s.MXO - 12, PadLeft(image_.TextOf("XSORSZ"), 5) + "/", frame);
  scr.Put(1, s.MXO - 6, PadLeft(std::to_string(lines), 5), frame);
  // The consolidation tally of the voucher.
  const app::EntryState& st = state();
  // The tally appears at row 16, column 36, only while XXT or XXK is nonzero.
  if (!st.XXT.IsZero() || !st.XXK.IsZero()) {
    scr.Put(16, 36, TallyText(st.XXFK, st.XXT, st.XXK), StdAttr(s.SZININF));
  }
}

bool Editor::READE(int start) {
  for (;;) {
    // The reset makes only an FVANE account creation during this pass restart the form.
    resume_field_.reset();
    ReadOptions options;
    options.start = start;
    // The one-shot account entry of FVANE runs without the box.
    if (state().ESZKEP) options.on_esc = [] { return KIKI(); };
    FormResult r = form_->Read(options);
    // updated_ is only ever set here, never cleared; Modify clears it before each READE.
    if (r.updated) updated_ = true;
    if (resume_field_) {
      start = *resume_field_;
      continue;
    }
    // Any exit other than Esc (and the Esc box's own answer) returns false, so the caller goes on
    // to confirm and store.
    return r.how == FormExit::kEsc;
  }
}

void RegisterEditorOperations(app::Operations& ops) {
  // Each call builds a fresh Editor, so last_line_, criteria_ and the form do not outlive one
  // operation.
  ops.Register("FELVITEL", [](app::Run& run, app::Operations& o, std::string_view argument) {
    Editor editor(run, o);
    return editor.FELVITEL(argument);
  });
  ops.Register("KERESES", [](app::Run& run, app::Operations& o, std::string_view argument) {
    Editor editor(run, o);
    return editor.KERESES(argument);
  });
}

void BindEntryKeys(app::Run& run) {
  HotKeys& keys = Console::Get().hot_keys();
  // run is captured by reference, so it must outlive the bindings. The key assigns run.entry.F9 as
  // it stands when pressed, and only when a field is targeted.
  keys.Bind(key::F(9), "F9", [&run](HotKeyContext& ctx) {
    if (ctx.target != nullptr) ctx.target->Assign(run.entry.F9);
  });
  keys.Bind(key::F(10), "F10", [&run](HotKeyContext& ctx) {
    if (ctx.target != nullptr) ctx.target->Assign(run.entry.F10);
  });
}

bool LeftUpward() { return Console::Get().last_key().code == key::kUp; }

}  // namespace zv::entry
