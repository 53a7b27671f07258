// FELVITEL: the entry of new records by the record editor; on the work file
// the voucher's lines one after the other.
#include "entry/editor.h"

#include <string>
#include <vector>

#include "app/errors.h"
#include "app/record_image.h"
#include "entry/accounts.h"
#include "entry/voucher_pending.h"
#include "ui/toolkit.h"
#include "util/cp852.h"
#include "util/text.h"

namespace zv::entry {
namespace {

// The header fields a continued voucher takes from the line stored last.
constexpr const char* kHeaderFields[] = {
    "BIZSZAM", "SZAMSZ", "HOSSZUSZ", "KOR",    "ELOZMSZ", "HONAP",    "BANKKISZ", "NAPLO",
    "DATUM",   "SZOVEG", "JELL",     "EGYSEG", "BERUH",   "TELJDAT",  "KIBDAT",   "ESEDAT",
    "VSZNEV",  "VADOSZAM", "SZT",    "AFAHO",  "BT",      "REND",
};

}  // namespace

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
  if (!StartForm()) return true;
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

}  // namespace zv::entry
