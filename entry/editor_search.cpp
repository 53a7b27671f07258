// KERESES: the search of the record editor, by the criteria typed into the
// record image, with the record menu (next, previous, modify, delete).
#include "entry/editor.h"

#include <string>
#include <vector>

#include "app/errors.h"
#include "app/record_image.h"
#include "app/serials.h"
#include "entry/editor_internal.h"
#include "ui/dialogs.h"
#include "ui/toolkit.h"
#include "util/cp852.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::entry {

using editor_internal::NewPartnerName;

namespace {

using app::SerialValue;

// An account that has postings (its serial number of postings is set).
bool PostingsOn(const app::Variables& vars) { return SerialValue(vars.Text("XTSORSZ")) > 0; }

}  // namespace

// Walks the table's fields in order. A character field whose variable is right-trimmed and
// upper-cased to non-empty text becomes a prefix criterion; for example, XBIZSZAM "ab12  " gives
// "AB12". A date field with a non-empty date becomes an equality criterion. A variable whose type
// differs from its field's type is skipped.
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

// Criteria combine with AND, so an empty list matches every record. The field value is upper-cased
// but not trimmed, so the criterion "AB12" matches "AB123 ". A failed Get is returned as an error.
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

// Stops on the first matching record and leaves the area there. A forward scan starts at the top,
// or at the record after the current one when from_current is set. A backward scan always starts
// from the record before the current one. When nothing is found and from_current is set, the area
// goes back to the starting record; otherwise it stays at the end.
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
  // Enter is pushed PGEDB times; ClearKeys then drops any Enters the form did not consume.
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
    // Clearing updated_ on each pass makes UPDAT reflect only this run of the form.
    updated_ = false;
    if (READE()) break;  // Esc: nothing is stored
    if (run_.table.ALLOMANY == 1) {
      if (updated_) run_.vars.Set("UPDAT", true);
      // This is a warning only; the changes may still be confirmed and stored.
      if (PostingsOn(run_.vars)) ALU(run_.screen, Hu("Ezt már nem célszerű módosítani!!!"));
    }
    // A confirmation answered no runs the form again with the typed values.
    if (!JOKER(run_.screen)) continue;
    image_.Store();
    xbase::WorkArea& a = Area();
    // If the record lock is not obtained, the old record stays and nothing is written. Either way
    // the loop ends after this one attempt.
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
  // Skipping past the end moves back to the record before the deleted one. If that reaches the top
  // too, the area goes past the last record so that Eof holds.
  check(a.Skip(1));
  if (a.Eof()) {
    check(a.GoTo(deleted));
    check(a.Skip(-1));
    // Nothing visible before it either: no record is left.
    if (a.Bof() && (a.Eof() || a.Deleted() || a.recno() == deleted)) check(a.GoTo(t.RecCount() + 1));
  }
  uint32_t shown = a.Eof() ? 0 : a.recno();
  // For example, with shown 7 and records 3 and 5 deleted, shown becomes 5 after the pack. A shown
  // of 0 goes to the bottom and then past the end so that Eof holds.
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
  // With no record left, the image is blanked and the search returns to the criteria menu.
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
  // An empty table returns false before any form is built.
  if (a.Eof()) {
    ALU(run_.screen, Hu("Üres az állomány."));
    return false;
  }
  if (!StartForm()) return true;
  app::EntryState& st = state();
  run_.table.JAR2 = Hu("Keresés");
  // UPDAT starts false on each search; Modify and Delete of accounts set it.
  run_.vars.Set("UPDAT", false);
  st.MODOS = false;
  const bool by_voucher = !voucher.empty();
  bool first = true;
  Blank();
  for (;;) {
    // 2.
    Show();
    if (by_voucher) {
      // A voucher search makes one pass only; the second loop turn ends the search.
      if (!first) break;
    } else {
      int MFEL = 1;
      ALKERD(run_.screen, 0, "", {Hu("Keresés"), Hu("Vissza")}, MFEL);
      if (MFEL != 1) break;
    }
    // 3.
    Blank();
    // On the work file, HONAP is preset to the working month, so matches stay within that month. A
    // voucher number is right-aligned to the width of XBIZSZAM.
    if (WorkFile()) {
      if (by_voucher) {
        const int width = static_cast<int>(image_.TextOf("XBIZSZAM").size());
        SetText("XBIZSZAM", PadLeft(AllTrim(voucher), width));
      }
      SetText("XHONAP", run_.HO);
    }
    // While KERES is set, FVANE accepts any account value, so partial account criteria can be
    // typed.
    st.KERES = true;
    Show();
    Bottom(Hu("Keresendö adatok bevitele ..."));
    Console& con = Console::Get();
    // The pushed Enters take the form through the prefilled criteria without the user typing
    // anything.
    if (by_voucher) con.PushKeys(std::vector<Key>(static_cast<size_t>(run_.screen.PGEDB), Key(key::kEnter)));
    const FormResult criteria = form_->Read();
    con.ClearKeys();
    st.KERES = false;
    const bool straight_to_modify = by_voucher && first;
    first = false;
    // Esc blanks the image and returns to the menu; in voucher mode, the next turn then ends the
    // search.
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
        // Delete returning false means no record is left, so control returns to the criteria.
        if (!Delete()) break;
      } else {
        break;
      }
    }
    Blank();
  }
  return true;
}

}  // namespace zv::entry
