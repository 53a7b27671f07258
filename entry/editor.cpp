#include "entry/editor.h"

#include <cstdlib>
#include <utility>

#include "app/errors.h"
#include "app/journals.h"
#include "app/record_image.h"
#include "app/serials.h"
#include "app/settings.h"
#include "entry/accounts.h"
#include "entry/voucher_form.h"
#include "entry/voucher_pending.h"
#include "entry/voucher_rules.h"
#include "term/screen.h"
#include "ui/dialogs.h"
#include "ui/toolkit.h"
#include "util/cp852.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::entry {
namespace {

std::string VarText(const app::Variables& vars, std::string_view name) {
  const xbase::Value* v = vars.Find(name);
  return v != nullptr && v->is_char() ? v->str() : std::string();
}

Decimal VarNumber(const app::Variables& vars, std::string_view name) {
  const xbase::Value* v = vars.Find(name);
  return v != nullptr && v->is_numeric() ? v->num() : Decimal();
}

using app::SerialValue;

std::string FieldText(const xbase::Table& table, std::string_view field) {
  Result<xbase::Value> v = table.Get(field);
  return v.ok() && v->is_char() ? v->str() : std::string();
}

// The header fields a continued voucher takes from the line stored last.
constexpr const char* kHeaderFields[] = {
    "BIZSZAM", "SZAMSZ", "HOSSZUSZ", "KOR",    "ELOZMSZ", "HONAP",    "BANKKISZ", "NAPLO",
    "DATUM",   "SZOVEG", "JELL",     "EGYSEG", "BERUH",   "TELJDAT",  "KIBDAT",   "ESEDAT",
    "VSZNEV",  "VADOSZAM", "SZT",    "AFAHO",  "BT",      "REND",
};

// Accounts whose lines keep them on the next line of an invoice: the
// customer, supplier, bank and cash groups.
bool PartnerSide(const app::Run& run, std::string_view account) {
  for (char journal : {'5', '6', '1', '2'}) {
    if (app::InKnba(app::KnbaOf(run, journal), account)) return true;
  }
  return false;
}

// The line names a partner in free text that the partner-name list does
// not hold yet.
bool NewPartnerName(const app::Variables& vars) {
  const std::string VSZNEV = VarText(vars, "XVSZNEV");
  if (AllTrim(VSZNEV).empty()) return false;
  const std::vector<std::string>* list = vars.FindList("KVSZNEV");
  if (list == nullptr) return true;
  for (const std::string& element : *list) {
    if (StartsWith(element, VSZNEV)) return false;
  }
  return true;
}

bool PostingsOn(const app::Variables& vars) { return SerialValue(VarText(vars, "XTSORSZ")) > 0; }

}  // namespace

std::unique_ptr<TableForm> FormFor(app::Run&, int ALLOMANY) {
  switch (ALLOMANY) {
    case 1: return MakeAccountForm();
    case 2: return MakeVoucherForm();
    default: return nullptr;
  }
}

// ---------------------------------------------------------------------------
// Search criteria

std::vector<Criterion> SearchCriteria(const xbase::Table& table, const app::Variables& vars) {
  std::vector<Criterion> out;
  for (const xbase::FieldDef& f : table.fields()) {
    const std::string name = Upper(AllTrim(f.name));
    const xbase::Value* v = vars.Find("X" + name);
    if (v == nullptr) continue;
    if (f.type == xbase::Type::kChar && v->is_char()) {
      const std::string criterion = Upper(RTrim(v->str()));
      if (!criterion.empty()) out.push_back({name, Criterion::Kind::kPrefix, criterion});
    } else if (f.type == xbase::Type::kDate && v->is_date() && !v->date().empty()) {
      out.push_back({name, Criterion::Kind::kDateEquals, *v});
    }
  }
  return out;
}

Result<bool> MeetsCriteria(const xbase::Table& table, const std::vector<Criterion>& criteria) {
  for (const Criterion& c : criteria) {
    ZV_ASSIGN_OR_RETURN(xbase::Value v, table.Get(c.field));
    if (c.kind == Criterion::Kind::kPrefix) {
      if (!v.is_char() || !StartsWith(Upper(v.str()), c.value.str())) return false;
    } else if (!v.is_date() || v.date() != c.value.date()) {
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Line serial numbers

std::string NextSerial(app::Run& run, xbase::WorkArea& work, std::string* posted_missing) {
  const app::YearSerial last = app::HighestSerialOfYear(run, work);
  if (!last.posted_missing.empty()) {
    if (posted_missing != nullptr) *posted_missing = last.posted_missing;
    // Nothing to go by: a number that stands out.
    if (last.highest == 0) return "77777";
  }
  return app::SerialText(last.highest + 1);
}

Result<bool> AppendWorkLine(app::Run& run, xbase::Waiter& waiter, std::string* serial,
                            std::string* posted_missing) {
  xbase::WorkArea* work = run.ws->Find("fkforw");
  if (work == nullptr) return NotFound("the work file fkforw is not open");
  ZV_RETURN_IF_ERROR(run.ws->Select("fkforw"));
  // The table lock keeps every other append out until the new line carries
  // its number.
  ZV_ASSIGN_OR_RETURN(bool locked, xbase::FILLOCK(*run.ws, 5, waiter));
  if (!locked) return false;
  const std::string sorsz = NextSerial(run, *work, posted_missing);
  Result<bool> added = xbase::ADDREC(*run.ws, 5, waiter);
  if (!added.ok() || !*added) {
    work->table()->UnlockAll().IgnoreError();
    return added;
  }
  run.vars.Set("XSORSZ", sorsz);
  Status written = app::CSERE(*run.ws, run.vars, &run.MUPD);
  Status unlocked = work->table()->UnlockAll();
  ZV_RETURN_IF_ERROR(written);
  ZV_RETURN_IF_ERROR(unlocked);
  if (serial != nullptr) *serial = sorsz;
  return true;
}

// ---------------------------------------------------------------------------
// Carry-over

bool CarryOver(app::Run& run, const app::Variables& vars) {
  app::EntryState& st = run.entry;
  const std::string FOKSZAM = VarText(vars, "XFOKSZAM");
  const std::string ELLENSZLA = VarText(vars, "XELLENSZLA");
  const std::string SZT = VarText(vars, "XSZT");
  const std::string AFAKULCS = VarText(vars, "XAFAKULCS");
  const std::string VON = VarText(vars, "XVON");
  const std::string JELL = VarText(vars, "XJELL");
  // 1. What F9 and F10 type.
  st.F9 = AllTrim(FOKSZAM);
  st.F10 = AllTrim(ELLENSZLA);
  // 2.
  st.ZFOKSZAM.clear();
  st.ZELLENSZLA.clear();
  st.ZVSZFOKSZ.clear();
  st.ZAFAKULCS = "  ";
  st.ZBSE = "   ";
  st.ZBSM = "   ";
  // 3. An invoice line keeps its partner (or bank, cash) account; after a
  // split into base and VAT the other side is the VAT account.
  if (!AllTrim(SZT).empty()) {
    const std::string vat_account = StartsWith(SZT, "S") ? run.settings.KVIAFA : run.settings.KBFAFA;
    if (PartnerSide(run, FOKSZAM)) {
      st.ZFOKSZAM = FOKSZAM;
      if (st.AFATETEL) st.ZELLENSZLA = vat_account;
    } else if (PartnerSide(run, ELLENSZLA)) {
      st.ZELLENSZLA = ELLENSZLA;
      if (st.AFATETEL) st.ZFOKSZAM = vat_account;
    }
    if (st.AFATETEL && app::VatRate(AFAKULCS) > 0) {
      st.ZAFAKULCS = AFAKULCS;
      st.ZBSE = VarText(vars, "XBSE");
      st.ZBSM = VarText(vars, "XBSM");
    }
  }
  // 4.
  st.AFATETEL = false;
  st.ZERTEK = st.WERTEK;
  st.WERTEK = Decimal();
  // 5. The consolidation mark and the tally of its account.
  st.ZVON = PadRight(VON, 1);
  if (!AllTrim(VON).empty()) {
    const bool on_account = VON == "F";
    st.XXFK = on_account ? FOKSZAM : ELLENSZLA;
    if (on_account) {
      st.ZFOKSZAM = FOKSZAM;
    } else {
      st.ZELLENSZLA = ELLENSZLA;
    }
    const Decimal ERTEK = VarNumber(vars, "XERTEK");
    const bool debited = (on_account && JELL == "T") || (!on_account && JELL == "K");
    const bool credited = (on_account && JELL == "K") || (!on_account && JELL == "T");
    if (debited) st.XXT += ERTEK;
    if (credited) st.XXK += ERTEK;
  }
  // 6.
  st.ZVSZFOKSZ = VarText(vars, "XVSZFOKSZ");
  if (run.company.DEVES) st.ZDARF = VarNumber(vars, "XDARF");
  return NewPartnerName(vars);
}

// ---------------------------------------------------------------------------
// The editor

Editor::Editor(app::Run& run, app::Operations& ops) : run_(run), ops_(ops), image_(run.vars) {}
Editor::~Editor() = default;

bool Editor::SelectTable() {
  const std::string& alias = run_.table.AKTALL;
  if (alias.empty() || run_.ws->Find(alias) == nullptr || !run_.ws->Select(alias).ok()) {
    ALU(run_.screen, run_.MATATJA + alias);
    return false;
  }
  return true;
}

xbase::WorkArea& Editor::Area() {
  xbase::WorkArea* area = run_.ws->Find(run_.table.AKTALL);
  if (area == nullptr) app::Unexpected(NotFound(run_.table.AKTALL + " is not open"), run_.table.AKTALL);
  run_.ws->Select(area->number()).IgnoreError();
  return *area;
}

bool Editor::BuildForm() {
  table_form_ = form_factory_ ? form_factory_(run_, run_.table.ALLOMANY) : nullptr;
  if (!table_form_) return false;
  form_ = std::make_unique<Form>(run_.screen.SZING, "form " + run_.table.AKTALL);
  table_form_->Fields(*this, *form_);
  return true;
}

void Editor::Blank() {
  Area();
  Status s = app::INI(*run_.ws, run_.vars);
  if (!s.ok()) app::Unexpected(s, run_.table.AKTALL, "INI");
  image_.Load();
}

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

void Editor::Bottom(std::string_view text) {
  Screen& scr = Console::Get().screen();
  const ScreenSettings& s = run_.screen;
  scr.Fill({s.MXS, 0, s.MXS, s.MXO}, ' ', StdAttr(s.SZINK));
  scr.Put(s.MXS, 0, text, StdAttr(s.SZINK));
}

std::string Editor::KeyVariable() const { return "X" + Upper(AllTrim(run_.table.AKTIND)); }

void Editor::SetText(std::string_view name, std::string_view value) {
  const std::string current = image_.TextOf(name);
  const int width = static_cast<int>(current.size());
  image_.Set(name, xbase::Value(width > 0 ? PadRight(Left(value, width), width) : std::string(value)));
}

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
  const uint32_t lines = work != nullptr && work->table() != nullptr ? work->table()->RecCount() : 0;
  scr.Put(1, s.MXO - 12, PadLeft(image_.TextOf("XSORSZ"), 5) + "/", frame);
  scr.Put(1, s.MXO - 6, PadLeft(std::to_string(lines), 5), frame);
  // The consolidation tally of the voucher.
  const app::EntryState& st = state();
  if (!st.XXT.IsZero() || !st.XXK.IsZero()) {
    scr.Put(16, 36, TallyText(st.XXFK, st.XXT, st.XXK), StdAttr(s.SZININF));
  }
}

bool Editor::READE(int start) {
  for (;;) {
    resume_field_.reset();
    ReadOptions options;
    options.start = start;
    // The one-shot account entry of FVANE runs without the box.
    if (state().ESZKEP) options.on_esc = [] { return KIKI(); };
    FormResult r = form_->Read(options);
    if (r.updated) updated_ = true;
    if (resume_field_) {
      start = *resume_field_;
      continue;
    }
    return r.how == FormExit::kEsc;
  }
}

// ---------------------------------------------------------------------------
// FELVITEL

Editor::Choice Editor::EntryMenu() {
  const ScreenSettings& s = run_.screen;
  int MFEL = 0;
  if (!AllTrim(image_.TextOf(KeyVariable())).empty()) {
    // The previous attempt was answered "Nem": the same image again.
    MFEL = 1;
    ALKERD(s, 0, "", {Hu("Módosítás"), Hu("Vissza a menühöz")}, MFEL);
    return MFEL == 1 ? Choice::kModify : Choice::kBack;
  }
  if (WorkFile() && state().VOLT) {
    MFEL = 2;
    ALKERD(s, 0, "", {Hu("Uj bizonylat"), Hu("Bizonylat folytatása"), Hu("Vissza a menühöz")}, MFEL);
    if (MFEL == 1) return Choice::kNewVoucher;
    return MFEL == 2 ? Choice::kContinue : Choice::kBack;
  }
  MFEL = 2;
  ALKERD(s, 0, "", {Hu("Felvitel"), Hu("Vissza a menühöz")}, MFEL);
  return MFEL == 1 ? Choice::kEntry : Choice::kBack;
}

void Editor::ContinueVoucher() {
  for (const auto& [name, value] : last_line_) image_.Set("X" + name, value);
  const app::EntryState& st = state();
  image_.Set("XERTEK", xbase::Value(st.ZERTEK));
  SetText("XFOKSZAM", st.ZFOKSZAM);
  SetText("XELLENSZLA", st.ZELLENSZLA);
  SetText("XVON", st.ZVON);
  SetText("XAFAKULCS", st.ZAFAKULCS);
  SetText("XBSE", st.ZBSE);
  SetText("XBSM", st.ZBSM);
  SetText("XVSZFOKSZ", st.ZVSZFOKSZ);
  if (run_.company.DEVES) image_.Set("XDARF", xbase::Value(st.ZDARF));
}

void Editor::NewVoucher() {
  app::EntryState& st = state();
  st.XXFK.clear();
  st.XXT = Decimal();
  st.XXK = Decimal();
  st.ZVON = " ";
  st.AFATETEL = false;
}

void Editor::ProposeSerial() {
  std::string missing;
  const std::string serial = NextSerial(run_, Area(), &missing);
  if (!missing.empty()) ALU(run_.screen, run_.MATATJA + missing + Hu(" Nem jó a sorszám"));
  SetText("XSORSZ", serial);
}

bool Editor::StoreNew() {
  image_.Store();
  Area();
  if (WorkFile()) {
    std::string serial;
    std::string missing;
    Result<bool> stored = AppendWorkLine(run_, waiter(), &serial, &missing);
    if (!stored.ok()) app::Unexpected(stored.status(), run_.table.AKTALL);
    if (!missing.empty()) ALU(run_.screen, run_.MATATJA + missing + Hu(" Nem jó a sorszám"));
    if (!*stored) {
      ALU(run_.screen, run_.MATATJA + Hu("Nem tárolódott!"));
      return false;
    }
    image_.Set("XSORSZ", xbase::Value(serial));
    last_line_.clear();
    for (const char* name : kHeaderFields) {
      if (const xbase::Value* v = run_.vars.Find(std::string("X") + name)) last_line_.emplace_back(name, *v);
    }
    return true;
  }
  Result<bool> added = xbase::ADDREC(*run_.ws, 5, waiter());
  if (!added.ok()) app::Unexpected(added.status(), run_.table.AKTALL);
  if (!*added) {
    ALU(run_.screen, run_.MATATJA + Hu("Nem tárolódott!"));
    return false;
  }
  Status s = app::CSERE(*run_.ws, run_.vars, &run_.MUPD);
  if (s.ok()) s = Area().table()->UnlockAll();
  if (!s.ok()) app::Unexpected(s, run_.table.AKTALL, "CSERE");
  return true;
}

void Editor::ItemsTableStop() {
  if (!pending::ItemsTableStopWanted(run_)) return;
  // An input of no width in the corner: the next key shows the table.
  Form stop(run_.screen.SZING, "BIZTETKI");
  std::string nothing;
  stop.Text(run_.screen.MXS, run_.screen.MXO, "BIZTETKI", &nothing).Valid([this](Form&, FormField&) {
    return BIZTETKI();
  });
  stop.Read({.esc_ends = true});
}

bool Editor::BIZTETKI() {
  // The voucher items table of the current voucher is drawn here (outside
  // search mode), without waiting in it.  Until the items table exists the
  // stop shows nothing more.
  return true;
}

void Editor::AddPartnerName() {
  // The partner-name list only helps typing; the line is stored whether or
  // not the name could be added to it.
  UJVSZNEV(run_, image_.TextOf("XVSZNEV"), image_.TextOf("XVADOSZAM")).IgnoreError();
}

bool Editor::FELVITEL(std::string_view key) {
  app::OperationScope scope("FELVITEL");
  if (!SelectTable()) return true;
  Status declared = app::PUBI(*run_.ws, run_.vars);
  if (!declared.ok()) app::Unexpected(declared, run_.table.AKTALL, "PUBI");
  if (!BuildForm()) {
    app::NotWorkingYet(run_);
    return true;
  }
  app::EntryState& st = state();
  run_.table.JAR2 = Hu("Felvitel");
  st.FELVITEL = true;
  st.MODOS = false;
  st.VOLT = false;
  const bool eszkep_before = st.ESZKEP;
  last_line_.clear();
  Blank();
  bool one_shot = !key.empty();
  if (one_shot) {
    SetText(KeyVariable(), key);
    st.ESZKEP = false;
  }
  for (;;) {
    Show();
    // 2. The one-shot entry chooses " Felvitel " itself.
    const Choice choice = one_shot ? Choice::kEntry : EntryMenu();
    if (choice == Choice::kBack) break;
    if (WorkFile() && choice != Choice::kModify) {
      // 3.
      if (choice == Choice::kContinue) {
        ContinueVoucher();
      } else {
        NewVoucher();
      }
      // 4.
      ProposeSerial();
    }
    // 5.
    if (WorkFile() && AllTrim(image_.TextOf("XHONAP")).empty()) SetText("XHONAP", run_.HO);
    Show();
    Bottom(Hu("Adat bevitele ..."));
    const bool left = READE();
    one_shot = false;
    if (left) break;
    // 6.
    if (!JOKER(run_.screen)) continue;
    st.VOLT = true;
    if (WorkFile()) {
      image_.Store();
      if (CarryOver(run_, run_.vars)) AddPartnerName();
    }
    const bool stored = StoreNew();
    if (stored && WorkFile()) ItemsTableStop();
    Blank();
    // 7.
    Console::Get().ClearKeys();
  }
  // 8.
  st.FELVITEL = false;
  st.XXFK.clear();
  st.XXT = Decimal();
  st.XXK = Decimal();
  st.ESZKEP = eszkep_before;
  return true;
}

// ---------------------------------------------------------------------------
// KERESES

bool Editor::Scan(bool forward, bool from_current) {
  xbase::WorkArea& a = Area();
  const uint32_t start = a.recno();
  auto meets = [&] {
    Result<bool> m = MeetsCriteria(*a.table(), criteria_);
    if (!m.ok()) app::Unexpected(m.status(), run_.table.AKTALL);
    return *m;
  };
  auto check = [&](const Status& s) {
    if (!s.ok()) app::Unexpected(s, run_.table.AKTALL);
  };
  if (forward) {
    check(from_current ? a.Skip(1) : a.GoTop());
    for (; !a.Eof(); check(a.Skip(1))) {
      if (meets()) return true;
    }
  } else {
    check(a.Skip(-1));
    while (!a.Bof()) {
      if (meets()) return true;
      check(a.Skip(-1));
    }
  }
  if (from_current) check(a.GoTo(start));
  return false;
}

void Editor::DisplayPass() {
  // Every field runs once, so that the names and balances the fields show
  // beside themselves appear.
  Console& con = Console::Get();
  con.PushKeys(std::vector<Key>(static_cast<size_t>(run_.screen.PGEDB), Key(key::kEnter)));
  form_->Read();
  con.ClearKeys();
}

void Editor::Modify() {
  app::EntryState& st = state();
  run_.table.JAR2 = Hu("Módosítás");
  Show();
  DisplayPass();
  st.MODOS = true;
  for (;;) {
    updated_ = false;
    if (READE()) break;  // Esc: nothing is stored
    if (run_.table.ALLOMANY == 1) {
      if (updated_) run_.vars.Set("UPDAT", true);
      if (PostingsOn(run_.vars)) ALU(run_.screen, Hu("Ezt már nem célszerű módosítani!!!"));
    }
    if (!JOKER(run_.screen)) continue;
    image_.Store();
    xbase::WorkArea& a = Area();
    Result<bool> locked = xbase::RECLOCK(*run_.ws, 5, waiter());
    if (!locked.ok()) app::Unexpected(locked.status(), run_.table.AKTALL);
    if (!*locked) {
      ALU(run_.screen, run_.MATATJA + Hu("Marad a régi!"));
    } else {
      Status s = app::CSERE(*run_.ws, run_.vars, &run_.MUPD);
      if (s.ok()) s = a.table()->UnlockAll();
      if (!s.ok()) app::Unexpected(s, run_.table.AKTALL, "CSERE");
      if (WorkFile()) {
        ItemsTableStop();
        if (NewPartnerName(run_.vars)) AddPartnerName();
      }
    }
    break;
  }
  st.MODOS = false;
  run_.table.JAR2 = Hu("Keresés");
}

bool Editor::Delete() {
  int MFEL = 2;
  INEM(run_.screen, Hu("Biztosan törölni akarja"), MFEL);
  // An account with postings stays whatever the answer.
  if (MFEL != 1 || (run_.table.ALLOMANY == 1 && PostingsOn(run_.vars))) return true;
  Bottom(Hu("Türelem..."));
  xbase::WorkArea& a = Area();
  xbase::Table& t = *a.table();
  Result<bool> locked = xbase::RECLOCK(*run_.ws, 5, waiter());
  if (!locked.ok()) app::Unexpected(locked.status(), run_.table.AKTALL);
  if (!*locked) {
    ALU(run_.screen, run_.MATATSZ);
    return true;
  }
  const uint32_t deleted = a.recno();
  Status s = t.Delete();
  if (s.ok()) s = t.Commit();
  if (s.ok()) s = t.UnlockAll();
  if (!s.ok()) app::Unexpected(s, run_.table.AKTALL, "DELETE");
  // A deleted account leaves the account lists when the search ends.
  if (run_.table.ALLOMANY == 1) run_.vars.Set("UPDAT", true);
  // The record now at the same position: the next one, or the one before
  // when the deleted record was the last.
  auto check = [&](const Status& st) {
    if (!st.ok()) app::Unexpected(st, run_.table.AKTALL);
  };
  check(a.Skip(1));
  if (a.Eof()) {
    check(a.GoTo(deleted));
    check(a.Skip(-1));
    // Nothing visible before it either: no record is left.
    if (a.Bof() && (a.Eof() || a.Deleted() || a.recno() == deleted)) check(a.GoTo(t.RecCount() + 1));
  }
  uint32_t shown = a.Eof() ? 0 : a.recno();
  if (!run_.HALO && t.exclusive()) {
    // A single workstation packs at once; the record shown moves down by
    // the deleted records before it.
    uint32_t before = 0;
    for (uint32_t r = 1; r < shown; ++r) {
      check(t.Go(r));
      if (t.Deleted()) ++before;
    }
    check(t.Pack());
    shown -= before;
    check(shown > 0 ? a.GoTo(shown) : a.GoBottom());
    if (shown == 0 && !a.Eof()) check(a.GoTo(t.RecCount() + 1));
  }
  if (a.Eof()) {
    Blank();
    Show();
    return false;
  }
  return true;
}

bool Editor::KERESES(std::string_view voucher) {
  app::OperationScope scope("KERESES");
  if (!SelectTable()) return false;
  xbase::WorkArea& a = Area();
  if (Status s = a.GoTop(); !s.ok()) app::Unexpected(s, run_.table.AKTALL);
  if (a.Eof()) {
    ALU(run_.screen, Hu("Üres az állomány."));
    return false;
  }
  Status declared = app::PUBI(*run_.ws, run_.vars);
  if (!declared.ok()) app::Unexpected(declared, run_.table.AKTALL, "PUBI");
  if (!BuildForm()) {
    app::NotWorkingYet(run_);
    return true;
  }
  app::EntryState& st = state();
  run_.table.JAR2 = Hu("Keresés");
  run_.vars.Set("UPDAT", false);
  st.MODOS = false;
  const bool by_voucher = !voucher.empty();
  bool first = true;
  Blank();
  for (;;) {
    // 2.
    Show();
    if (by_voucher) {
      if (!first) break;
    } else {
      int MFEL = 1;
      ALKERD(run_.screen, 0, "", {Hu("Keresés"), Hu("Vissza")}, MFEL);
      if (MFEL != 1) break;
    }
    // 3.
    Blank();
    if (WorkFile()) {
      if (by_voucher) {
        const int width = static_cast<int>(image_.TextOf("XBIZSZAM").size());
        SetText("XBIZSZAM", PadLeft(AllTrim(voucher), width));
      }
      SetText("XHONAP", run_.HO);
    }
    st.KERES = true;
    Show();
    Bottom(Hu("Keresendö adatok bevitele ..."));
    Console& con = Console::Get();
    if (by_voucher) con.PushKeys(std::vector<Key>(static_cast<size_t>(run_.screen.PGEDB), Key(key::kEnter)));
    const FormResult criteria = form_->Read();
    con.ClearKeys();
    st.KERES = false;
    const bool straight_to_modify = by_voucher && first;
    first = false;
    if (criteria.how == FormExit::kEsc) {
      Blank();
      continue;
    }
    // 4.
    image_.Store();
    criteria_ = SearchCriteria(*Area().table(), run_.vars);
    // 5.
    Bottom(Hu("Keresés ..."));
    Console::Get().Refresh();
    if (!Scan(true, false)) {
      // 6.
      ALU(run_.screen, Hu("Nincs ilyen rekord ") + (WorkFile() ? Hu("ebben a hónapban ") : "") + "!");
      Blank();
      continue;
    }
    // 7.
    bool modify_now = straight_to_modify;
    for (;;) {
      Load();
      Show();
      DisplayPass();
      int MFEL = 1;
      if (modify_now) {
        MFEL = 3;
        modify_now = false;
      } else {
        ALKERD(run_.screen, 0, "", {Hu("Következő"), Hu("Előző"), Hu("Módosítás"), Hu("Törlés"), Hu("Vissza")}, MFEL);
      }
      if (MFEL == 1) {
        if (!Scan(true, true)) ALU(run_.screen, Hu("Nincs több ilyen következő rekord!"));
      } else if (MFEL == 2) {
        if (!Scan(false, true)) ALU(run_.screen, Hu("Nincs több ilyen előző rekord!"));
      } else if (MFEL == 3) {
        Modify();
      } else if (MFEL == 4) {
        if (run_.table.ALLOMANY == 5) break;  // journal codes are not deleted here
        if (!Delete()) break;
      } else {
        break;
      }
    }
    Blank();
  }
  return true;
}

// ---------------------------------------------------------------------------
// FVANE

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
  } else if (FieldText(*accounts->table(), "FKTIP") == "O") {
    // 5.
    ALU(run_.screen, Hu("Összevonásra kijelölt főkönyvi szám !"));
    accepted = false;
  }
  // 7.
  run_.ws->Select(caller).IgnoreError();
  return accepted;
}

// ---------------------------------------------------------------------------
// Registration and keys

void RegisterEditorOperations(app::Operations& ops) {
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
  keys.Bind(key::F(9), "F9", [&run](HotKeyContext& ctx) {
    if (ctx.target != nullptr) ctx.target->Assign(run.entry.F9);
  });
  keys.Bind(key::F(10), "F10", [&run](HotKeyContext& ctx) {
    if (ctx.target != nullptr) ctx.target->Assign(run.entry.F10);
  });
}

bool LeftUpward() { return Console::Get().last_key().code == key::kUp; }

}  // namespace zv::entry
