/*
 * Builds the voucher-line entry screen: VoucherForm::Labels draws the fixed captions, and
 * VoucherForm::Fields adds the input fields through a Builder, each with an optional check (Valid)
 * and entry condition (When). The fields and captions that appear depend on the company switches
 * in app::Run, on the string MUEV compared with "2013", "2020" and "2021", and on screen width.
 * All checks share one Ctx, held by shared_ptr and captured by every lambda, so it outlives
 * Fields. Ctx maps each variable to its field index, so a check can rewrite another variable and
 * redraw its field. Checks mostly pass in search mode (KERES) or when the cursor moves back.
 */
#include "entry/voucher_form.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/business_months.h"
#include "app/run.h"
#include "app/value_lists.h"
#include "entry/voucher_pending.h"
#include "entry/voucher_rules.h"
#include "store/master_checks.h"
#include "term/color.h"
#include "ui/toolkit.h"
#include "util/cp852.h"
#include "util/picture.h"
#include "util/text.h"

namespace zv::entry {
namespace {

// Every write goes to the single console's screen, so positions are absolute screen coordinates.
Screen& Scr() { return Console::Get().screen(); }

// Text at a place of the form in one of the screen's colours, not waiting.
void PutText(int row, int col, std::string_view text, std::string_view colour) {
  Scr().Put(row, col, text, StdAttr(colour));
}

// ---------------------------------------------------------------------------
// What the run says about the form

bool YearFrom(const app::Run& run, std::string_view year) { return run.MUEV >= year; }
// YearFrom compares strings, so it is only correct for equal-length year texts: "2020" >= "2013"
// holds, and "2012" >= "2013" does not.
bool LargeScreen(const app::Run& run) { return run.screen.MXO >= 95; }

// VAT-return rows are recorded on the line (XRBS " " or "I").
bool ReturnRowsRecorded(const app::Run& run) {
  // The text is compared untrimmed, so a blank value of any other length fails.
  const std::string rbs = run.vars.Text("XRBS");
  return rbs == " " || rbs == "I";
}

// An OSS VAT account is set: the line has a country field.
bool OssAccountSet(const app::Run& run) { return !AllTrim(run.vars.Text("XOSSAFAFK")).empty(); }

// A missing list yields a shared empty vector, so callers never need a null check and simply find
// no entries.
const std::vector<std::string>& List(const app::Run& run, std::string_view name) {
  static const std::vector<std::string> kNone;
  const std::vector<std::string>* l = run.vars.FindList(name);
  return l != nullptr ? *l : kNone;
}

// A code field: blank, or a code of the list (a missing list takes only
// blank).
bool BlankOrInList(const app::Run& run, std::string_view list, std::string_view value) {
  // A blank or all-space value is accepted before the list is consulted, even when the list is
  // missing.
  if (AllTrim(value).empty()) return true;
  return app::InValueList(List(run, list), value);
}

// ---------------------------------------------------------------------------
// The chart of accounts

// What the form shows of an account beyond its name.
struct AccountFacts {
  // When false, the other members keep their defaults: empty texts and default Decimals.
  bool found = false;
  std::string PFE;
  std::string VADOSZAM;
  Decimal HALMTART;
  Decimal HALMKOV;
};

// Looks the account up in the chart (area "fkszam"); the chart stays on
// the record it was on.
AccountFacts LookUpAccount(app::Run& run, std::string_view account) {
  // An empty or all-space account returns a result with found false without touching the work
  // area.
  AccountFacts out;
  const std::string wanted = RTrim(account);
  if (wanted.empty()) return out;
  xbase::WorkArea* chart = run.ws->Find("fkszam");
  if (chart == nullptr || !chart->in_use()) return out;
  // The record number is saved so the chart's position is restored afterwards, whichever search
  // ran and whether or not it found the account.
  const uint32_t recno = chart->recno();
  Result<bool> found = false;
  // With an active index the key is padded to 8 characters for an exact seek; e.g. "381" is sought
  // as "381     ".
  if (chart->order_number() > 0) {
    found = chart->Seek(xbase::Value(PadRight(wanted, 8)), /*exact=*/true);
  } else {
    // Without an index the whole area is scanned, comparing right-trimmed FOKSZAM values;
    // non-character values never match.
    found = chart->Locate([&wanted](xbase::WorkArea& a) -> Result<bool> {
      ZV_ASSIGN_OR_RETURN(xbase::Value v, a.Get("FOKSZAM"));
      return v.is_char() && RTrim(v.str()) == wanted;
    });
  }
  // A failed search result is treated the same as not found.
  if (found.ok() && *found) {
    out.found = true;
    auto text = [&](const char* f) {
      Result<xbase::Value> v = chart->Get(f);
      // A field that cannot be read or has the wrong type gives an empty text or a default Decimal
      // rather than an error.
      return v.ok() && v->is_char() ? v->str() : std::string();
    };
    auto number = [&](const char* f) {
      Result<xbase::Value> v = chart->Get(f);
      return v.ok() && v->is_numeric() ? v->num() : Decimal();
    };
    out.PFE = text("PFE");
    out.VADOSZAM = text("VADOSZAM");
    out.HALMTART = number("HALMTART");
    out.HALMKOV = number("HALMKOV");
  }
  // Any error from restoring the position is ignored, and the facts already gathered are returned.
  chart->GoTo(recno).IgnoreError();
  return out;
}

// The name of an account from the account list KFOKSZAM (number, blank,
// name): characters 10-57 of its entry; "" when it is not there.
std::string AccountName(const app::Run& run, std::string_view account) {
  const std::string wanted = RTrim(account);
  if (wanted.empty()) return {};
  for (const std::string& entry : List(run, "KFOKSZAM")) {
    // Only the first 8 characters of an entry are compared, after right-trimming, so account
    // numbers longer than 8 characters never match.
    if (RTrim(Left(entry, 8)) == wanted) return Substr(entry, 10, 48);
  }
  return {};
}

// FKNEV: the account's name at (row, col) in the table colour, `width`
// characters (cut at the screen's last column).
void ShowAccountName(const app::Run& run, std::string_view account, int row, int col, int width) {
  // Width is clipped to the screen: with MXO 79 and col 24 the full 48 fits; with MXO 60 only 36
  // characters are written.
  width = std::min(width, run.screen.MXO - col);
  // The name is padded to the width, so a shorter name or an empty one clears what was shown
  // before.
  PutText(row, col, PadRight(AccountName(run, account), width), run.screen.SZINTABLA);
}

// ---------------------------------------------------------------------------
// The form's state shared by its checks

struct Ctx {
  // Set by Fields before any check can run; every accessor dereferences it.
  Editor* ed = nullptr;
  // The index of each field in the form, by its variable.
  std::map<std::string, int, std::less<>> at;

  app::Run& run() const { return ed->run(); }
  app::EntryState& st() const { return ed->state(); }
  std::string Text(std::string_view var) const { return ed->image().TextOf(var); }
  Decimal Number(std::string_view var) const { return ed->image().NumberOf(var); }
  // Writes a text variable and shows its field again.
  void SetText(Form& form, std::string_view var, const std::string& value) const {
    // A variable the image does not have is left alone, but Show still runs and does nothing,
    // since that variable has no field index.
    if (std::string* t = ed->image().Text(var)) *t = value;
    Show(form, var);
  }
  void SetNumber(Form& form, std::string_view var, Decimal value) const {
    if (Decimal* n = ed->image().Number(var)) *n = value;
    Show(form, var);
  }
  void Show(Form& form, std::string_view var) const {
    auto it = at.find(var);
    // Redraws only fields the Builder actually added; variables whose field was skipped because of
    // switches are silently ignored.
    if (it != at.end() && static_cast<size_t>(it->second) < form.size()) {
      form.DisplayField(form.field(static_cast<size_t>(it->second)));
    }
  }
  // Search criteria are typed, or the cursor goes back: most checks pass.
  bool Passing() const { return st().KERES || LeftUpward(); }
};

using CtxPtr = std::shared_ptr<const Ctx>;

// NAPKI: the journal's name at (2,15) in the list colour, and the label of
// the short invoice number at (5,24) ("kiegy.biz:" on a bank line: the
// number of the invoice it settles).
void NAPKI(const Ctx& c) {
  // The 12-character area is first cleared in the label colour, so a shorter or empty name leaves
  // no remnants.
  const app::Run& run = c.run();
  const std::string name = JournalName(List(run, "KNAPLO"), c.Text("XNAPLO"));
  PutText(2, 15, Replicate(" ", 12), run.screen.SZINK);
  if (!name.empty()) PutText(2, 15, " " + name + " ", run.screen.SZINLI);
  if (!run.company.NSZAML && YearFrom(run, "2013")) {
    // Only bank lines with XNAPLO "1" get the other caption; both captions are 10 characters, so
    // each fully overwrites the other.
    PutText(5, 24, RTrim(c.Text("XNAPLO")) == "1" ? "kiegy.biz:" : Hu("  szám:   "), run.screen.SZINK);
  }
}

// The side of the counter account, two rows below JELL.
void ShowOppositeSide(const Ctx& c) {
  const std::string jell = RTrim(c.Text("XJELL"));
  // Any value other than "T" or "K", including blank, shows a blank side.
  const std::string opposite = jell == "T" ? "K" : jell == "K" ? "T" : " ";
  PutText(10, 13, opposite, c.run().screen.SZINTABLA);
}

// The help on voucher numbers, shown over the form until a key is pressed.
void VoucherNumberHelp(const ScreenSettings& s) {
  Console& con = Console::Get();
  Screen& scr = con.screen();
  // The box spans from 17 rows above the screen bottom to the row above it, and from column 1 to
  // 78; the covered area is saved so it can be restored exactly.
  const Rect box{s.MXS - 17, 1, s.MXS - 1, 78};
  const SavedRegion saved = scr.Save(box);
  const Attr a = StdAttr(s.SZINHELP);
  scr.Box(box, kFrameSingle, a, ' ');
  static const char* const kLines[] = {
      "A bizonylat azonosító (szám) 6 karakter hosszon kitöltött és EGYEDI!",
      "  A napló szerint megkülönböztetéshez példák",
      "    Nyitó           NY0001",
      "    Bank:           OTP001, KHB001 ...  Ft  számla",
      "                    OTE001, KHE001 ...  Eur számla",
      "    Pénztár         P00001  Ft ",
      "                    PE0001  Eur",
      "    Bejövő számla   BE0001  beérkeztető azonosító",
      "    Kimenő számla   egyedi 6 karakteres (Korvant pr), KI0001, K00001",
      "                    Konstansoknál megadott szabály sz. a hosszú sz.számból",
      "    Vegyes          V00001 (bér_VB0001, tárgyi-VT00001)",
      "  A kezdőbetűk akár szövegkonstansokhoz is rendelhetők.",
  };
  int row = box.top + 1;
  for (const char* line : kLines) scr.Put(row++, box.left + 2, Hu(line), a);
  scr.Fill({row, box.left + 1, row, box.right - 1}, kChHLine, a);
  ++row;
  const std::string more = Hu("Tovább  -  nyomjon meg egy billentyűt");
  // The message is centred within 75 columns after the frame; e.g. a 37-character text starts at
  // column 2 + 19 = 21.
  scr.Put(row, box.left + 1 + (75 - static_cast<int>(more.size())) / 2, more, a);
  // The key that left the field is kept and restored after the wait, so the key that dismisses the
  // help does not replace it as the form's last key.
  const Key leaving = con.last_key();
  con.Beep(150, 330);
  {
    ScreenName name("BIZSZAM help");
    // Hot keys are disabled, so the keystroke only closes the help and triggers nothing else.
    con.WaitKey({.hot_keys = false});
  }
  con.set_last_key(leaving);
  scr.Restore(saved);
}

// ---------------------------------------------------------------------------
// Building the field list

class Builder {
 public:
  // The Builder holds the non-const Ctx so it can fill the index map; checks only receive the
  // const pointer.
  Builder(Editor& ed, Form& form, std::shared_ptr<Ctx> ctx) : ed_(ed), form_(form), ctx_(std::move(ctx)) {}

  FormField* Text(int row, int col, std::string_view var, std::string picture = {}) {
    std::string* v = ed_.image().Text(var);
    // A variable missing from the image yields no field and no map entry, and Add then ignores the
    // null pointer.
    if (v == nullptr) return nullptr;
    // The index is recorded before the field is appended, so it equals the new field's position in
    // the form.
    ctx_->at[std::string(var)] = static_cast<int>(form_.size());
    return &form_.Text(row, col, std::string(var), v, std::move(picture));
  }
  FormField* Number(int row, int col, std::string_view var, std::string picture) {
    Decimal* v = ed_.image().Number(var);
    if (v == nullptr) return nullptr;
    ctx_->at[std::string(var)] = static_cast<int>(form_.size());
    return &form_.Number(row, col, std::string(var), v, std::move(picture));
  }
  FormField* DateAt(int row, int col, std::string_view var) {
    Date* v = ed_.image().DateOf(var);
    if (v == nullptr) return nullptr;
    ctx_->at[std::string(var)] = static_cast<int>(form_.size());
    return &form_.DateField(row, col, std::string(var), v);
  }

  // A field with a check and an optional entry condition; nothing when
  // the image has no such variable.
  void Add(FormField* f, FieldCheck valid, FieldCheck when = {}) {
    if (f == nullptr) return;
    if (valid) f->Valid(std::move(valid));
    if (when) f->When(std::move(when));
  }

  // The index the next field gets.
  int Next() const { return static_cast<int>(form_.size()); }

 private:
  Editor& ed_;
  Form& form_;
  std::shared_ptr<Ctx> ctx_;
};

// A check that runs one of the rules not built yet, outside search mode.
FieldCheck Pending(CtxPtr c, bool (*rule)(Editor&, Form&)) {
  // The lambda copies the shared pointer, which keeps the Ctx alive for as long as the form holds
  // the check.
  return [c, rule](Form& form, FormField&) { return c->Passing() || rule(*c->ed, form); };
}

// The editor's account check of an account field (Up, search mode and an
// empty cost or partner account pass).  A missing account may be created
// on the spot; the editor then runs the form again from `index`.
bool AccountChecked(const Ctx& c, std::string_view var, int index) { return c.ed->FVANE(var, index); }

// Labels draws the captions and Fields adds the inputs; both test the same switches so each
// caption sits next to its field.
class VoucherForm : public TableForm {
 public:
  void Labels(Editor& ed) override;
  void Fields(Editor& ed, Form& form) override;

 private:
  void HeaderFields(Builder& b, const CtxPtr& c);
  void AccountFields(Builder& b, const CtxPtr& c);
  void AmountField(Builder& b, const CtxPtr& c);
  void InvoiceBlock(Builder& b, const CtxPtr& c);
  void InvoiceBlockBefore2013(Builder& b, const CtxPtr& c);
};

// Drawing only: no field is created here, and every caption uses the form-label colour.
void VoucherForm::Labels(Editor& ed) {
  const app::Run& run = ed.run();
  const ScreenSettings& s = run.screen;
  const app::CompanySwitches& co = run.company;
  auto label = [&](int row, int col, std::string_view utf8) { PutText(row, col, Hu(utf8), s.SZINK); };

  label(2, 2, "Napló:");
  label(2, 35, "Hónap:");
  if (co.PBIZ) label(2, 65, "Pj.szám:");
  if (run.settings.KRDHK == "I") label(3, 61, "rögz.:");
  label(4, 2, "Bizonylat:");
  // The invoice numbers sit here from 2013 (before, the invoice block
  // holds the invoice type), the correction fields from 2020.
  if (!co.NSZAML && YearFrom(run, "2013")) {
    label(4, 24, "Számla:");
    label(5, 26, "szám:");
    if (YearFrom(run, "2020")) {
      label(5, 47, "k:");
      label(5, 53, "előz:");
    }
  }
  label(4, 61, "Dátum:");
  label(6, 2, "Megnevezés:");
  if (co.EGYSES) PutText(6, 56, run.EGYSNEV + ":", s.SZINK);
  label(8, 2, "Fk. szla :");
  label(10, 2, "Ellenszla:");
  if (!co.EGYSZ) {
    label(11, 3, co.ELKTGN ? "Költségkód:" : "Költségnem:");
    if (co.MGI) label(11, 68, "gyűjtö:");
  }
  label(12, 2, "Összevonás:");
  if (OssAccountSet(run)) label(12, 24, "ország:");
  if (co.MGI) label(12, 29, "mennyi:");
  if (co.DEVES) {
    label(12, 46, "dev:");
    label(12, 66, "árf:");
  }
  label(14, 2, "Összeg:");

  // With NSZAML set, no invoice captions are drawn, matching Fields, which adds no invoice block
  // in that case.
  if (co.NSZAML) return;
  const Attr frame = StdAttr(s.SZINKERET);
  if (YearFrom(run, "2013")) {
    label(14, 27, "áfa:");
    if (ReturnRowsRecorded(run)) label(14, 39, "bevallás:");
    label(14, 57, "hó:");
    label(14, 65, YearFrom(run, "2020") ? "e:" : "pfe:");
    label(14, 72, "rend:");
    // From 2013 the invoice block has two text rows between separators on rows 17 and 20; before
    // 2013 it has three rows, so the lower separator is on row 21.
    Scr().Fill({17, 1, 17, s.MXO - 1}, kChHLine, frame);
    PutText(17, 1, Hu("Számla"), s.SZINKERET);
    label(18, 2, "V/Sz");
    label(18, 8, "teljesítés:");
    label(18, 31, "kibocsátás:");
    label(18, 54, "esedékes:");
    // The caption at column 79 only fits on screens at least 95 columns wide, the same condition
    // under which the XF78 field is added.
    if (run.settings.FORDOS && LargeScreen(run)) label(19, 79, "07-08:");
    label(19, 52, "adószám:");
    Scr().Fill({20, 1, 20, s.MXO - 1}, kChHLine, frame);
  } else {
    Scr().Fill({17, 1, 17, s.MXO - 1}, kChHLine, frame);
    PutText(17, 2, Hu("Számla, áfa"), s.SZINKERET);
    label(18, 2, "V/Sz:");
    label(18, 15, "áfa %:");
    if (run.settings.KFELR == "I") label(18, 30, "komp.felv:");
    label(18, 69, "áfa hó:");
    label(19, 2, "teljesítés:");
    label(19, 30, "kibocsátás:");
    label(19, 55, "esedékesség:");
    label(20, 2, "V/Sz neve:");
    label(20, 55, "tipus:");
    label(20, 72, "rend:");
    Scr().Fill({21, 1, 21, s.MXO - 1}, kChHLine, frame);
  }
}

void VoucherForm::Fields(Editor& ed, Form& form) {
  // The context is created per Fields call and filled while fields are added; the index map is
  // complete only after all sections have run.
  auto ctx = std::make_shared<Ctx>();
  ctx->ed = &ed;
  Builder b(ed, form, ctx);
  const CtxPtr c = ctx;
  const app::Run& run = ed.run();

  // Sections are added in screen order, top to bottom, so field indexes follow that order.
  HeaderFields(b, c);
  AccountFields(b, c);
  AmountField(b, c);
  if (!run.company.NSZAML) {
    if (YearFrom(run, "2013")) {
      InvoiceBlock(b, c);
    } else {
      InvoiceBlockBefore2013(b, c);
    }
  }
  if (pending::ItemsTableStopWanted(run)) {
    // An input of no width in the bottom-right corner: any key leaves it,
    // draws the items table and ends the form.
    static std::string no_width;
    // The string is static so the field's pointer stays valid after Fields returns; it is cleared
    // on every build.
    no_width.clear();
    FormField& stop = form.Text(run.screen.MXS, run.screen.MXO, "BIZTETKI", &no_width);
    stop.Valid([c](Form& f, FormField&) {
      // In search mode the items table is skipped, but the form still ends.
      if (!c->st().KERES) pending::BIZTETKI(*c->ed, f);
      f.EndRead();
      return true;
    });
  }
}

void VoucherForm::HeaderFields(Builder& b, const CtxPtr& c) {
  const app::Run& run = c->run();
  const app::CompanySwitches& co = run.company;
  const bool from2013 = YearFrom(run, "2013");

  b.Add(b.Text(2, 9, "XNAPLO"), [c](Form&, FormField& f) {
    // When moving back, the journal is not checked, but its name and the invoice-number caption
    // are still redrawn.
    if (!LeftUpward() && !JournalAccepted(List(c->run(), "KNAPLO"), *f.text())) return false;
    NAPKI(*c);
    return true;
  });
  b.Add(b.Text(2, 42, "XHONAP", "##"), [c](Form&, FormField& f) {
    if (c->Passing()) return true;
    const app::Run& r = c->run();
    // Month validity depends on VKHO and EUEV; a refusal shows the message built from the same two
    // values.
    if (app::MonthOfBusinessYear(*f.text(), r.VKHO, r.EUEV)) return true;
    ALU(r.screen, app::MonthRefusedMessage(r.VKHO, r.EUEV));
    return false;
  });
  if (co.PBIZ) b.Add(b.Text(2, 74, "XBANKKISZ"), {});
  if (run.settings.KRDHK == "I") b.Add(b.DateAt(3, 68, "XROGZDAT"), {});
  b.Add(b.Text(4, 15, "XBIZSZAM"), [c](Form&, FormField& f) {
    // JOBB is applied before the passing test, so it also acts during search and when moving back.
    JOBB(*f.text());
    if (c->Passing()) return true;
    const std::string number = AllTrim(*f.text());
    if (number.empty()) return false;
    const app::Run& r = c->run();
    // From 2020, while a new line is entered and not modified, a trimmed number shorter than 6
    // characters other than "v" shows the help; e.g. "12" shows it, yet the field is still
    // accepted.
    if (YearFrom(r, "2020") && c->st().FELVITEL && !c->st().MODOS && number.size() < 6 && number != "v") {
      VoucherNumberHelp(r.screen);
    }
    return true;
  });

  if (!co.NSZAML && from2013) {
    const bool from2020 = YearFrom(run, "2020");
    b.Add(b.Text(4, 32, "XSZT", "@!"), [c](Form& form, FormField& f) {
      if (LeftUpward()) return true;
      // The list check runs in search mode too; only the further invoice-type rules are skipped
      // there.
      if (!BlankOrInList(c->run(), "KSZT", *f.text())) return false;
      return c->st().KERES || pending::InvoiceTypeRules(*c->ed, form);
    });
    b.Add(b.Text(4, 35, "XHOSSZUSZ"), Pending(c, pending::LongInvoiceNumberRules));
    b.Add(b.Text(5, 35, "XSZAMSZ"), [c](Form& form, FormField& f) {
      JOBB(*f.text());
      return c->Passing() || pending::SettlementLookup(*c->ed, form);
    });
    if (from2020) {
      b.Add(b.Text(5, 50, "XKOR"), Pending(c, pending::CorrectionKindRules));
      // On narrow screens the picture "@S20" is used instead of none.
      b.Add(b.Text(5, 59, "XELOZMSZ", LargeScreen(run) ? "" : "@S20"), Pending(c, pending::PreviousInvoiceRules));
    }
  }

  // Outside search and backward moves an empty date is refused.
  b.Add(b.DateAt(4, 68, "XDATUM"), [c](Form&, FormField& f) { return c->Passing() || !f.date()->empty(); });
  b.Add(b.Text(6, 15, "XSZOVEG"), {});
  if (co.EGYSES) b.Add(b.Text(6, 63, "XEGYSEG"), {});
  b.Add(b.Text(8, 13, "XJELL", "!"), [c](Form&, FormField& f) {
    const std::string side = RTrim(*f.text());
    // In search mode or when moving back any side is accepted, but the opposite side is redrawn in
    // every case.
    if (!c->Passing() && side != "T" && side != "K") return false;
    ShowOppositeSide(*c);
    return true;
  });
}

void VoucherForm::AccountFields(Builder& b, const CtxPtr& c) {
  const app::Run& run = c->run();
  const app::CompanySwitches& co = run.company;

  // The index is taken before the field is added, so it is this field's own position, which the
  // account check needs.
  const int fokszam_at = b.Next();
  b.Add(b.Text(8, 15, "XFOKSZAM"), [c, fokszam_at](Form& form, FormField& f) {
    if (!AccountChecked(*c, "XFOKSZAM", fokszam_at)) return false;
    app::Run& r = c->run();
    const std::string account = *f.text();
    const int width = 48;
    ShowAccountName(r, account, 8, 24, width);
    const AccountFacts facts = LookUpAccount(r, account);
    // The marker needs three columns after the 48-character name, starting at column 72, so it is
    // drawn only when MXO is at least 75.
    if (24 + width + 3 <= r.screen.MXO) {
      Attr bright = StdAttr(r.screen.SZINTABLA) | 0x08;
      Scr().Put(8, 24 + width, facts.found && !AllTrim(facts.PFE).empty() ? "pfe" : "   ", bright);
    }
    // The closing proposal, while a line is being entered or modified.
    const bool editing = c->st().FELVITEL || c->st().MODOS;
    // A proposal is only sought for an account found in the chart and while editing, outside
    // search and backward moves; it overwrites XJELL and XERTEK and redraws both.
    if (!c->Passing() && editing && facts.found && WantsClosingProposal(c->Text("XNAPLO"), c->Text("XELLENSZLA"))) {
      if (auto p = ZARAJANL(facts.HALMTART, facts.HALMKOV)) {
        c->SetText(form, "XJELL", p->JELL);
        c->SetNumber(form, "XERTEK", p->ERTEK);
        ShowOppositeSide(*c);
      }
    }
    return true;
  });

  const int ellenszla_at = b.Next();
  b.Add(b.Text(10, 15, "XELLENSZLA"), [c, ellenszla_at](Form& form, FormField& f) {
    if (!AccountChecked(*c, "XELLENSZLA", ellenszla_at)) return false;
    app::Run& r = c->run();
    // The name is redrawn before the passing test, so it also updates during search and backward
    // moves.
    ShowAccountName(r, *f.text(), 10, 24, 48);
    if (c->Passing()) return true;
    const std::string fokszam = AllTrim(c->Text("XFOKSZAM"));
    const std::string ellenszla = AllTrim(*f.text());
    // A blank XNAPLO is filled in only when both accounts are present, and the journal caption is
    // then redrawn.
    if (AllTrim(c->Text("XNAPLO")).empty() && !fokszam.empty() && !ellenszla.empty()) {
      c->SetText(form, "XNAPLO", NAPTIP(r.KNBA, fokszam, ellenszla));
      NAPKI(*c);
    }
    // A blank side defaults to "T", and the opposite side becomes "K".
    if (AllTrim(c->Text("XJELL")).empty()) {
      c->SetText(form, "XJELL", "T");
      ShowOppositeSide(*c);
    }
    // The currency proposal's result decides whether the field is accepted.
    return pending::CurrencyProposal(*c->ed, form);
  });

  if (!co.EGYSZ) {
    const int ktgnem_at = b.Next();
    b.Add(b.Text(11, 17, "XKTGNEM"), [c, ktgnem_at](Form&, FormField& f) {
      if (!AccountChecked(*c, "XKTGNEM", ktgnem_at)) return false;
      app::Run& r = c->run();
      if (!c->Passing()) {
        const CostVerdict v = KTGN(c->Text("XFOKSZAM"), c->Text("XELLENSZLA"), *f.text(), r.company.ELKTGN,
                                   r.settings.HATHET, r.settings.OTOS);
        if (!v.accepted) return false;
        // A warning is shown, but the line is still accepted.
        if (!v.warning.empty()) ALU(r.screen, v.warning);
      }
      // The name stops before the collector-code label.
      ShowAccountName(r, *f.text(), 11, 26, r.company.MGI ? 41 : 48);
      return true;
    });
    if (co.MGI) {
      b.Add(b.Text(11, 76, "XGYUK", "@!"), [c](Form&, FormField& f) {
        // The master-record check always runs in non-search mode, even while searching.
        return LeftUpward() || store::TORZSJO(c->run(), "fkgyuk", xbase::Value(*f.text()), /*KERES=*/false);
      });
    }
  }

  b.Add(b.Text(12, 15, "XVON", "!"), [c](Form&, FormField& f) {
    if (c->Passing()) return true;
    // Within a voucher being entered the mark of the line before holds.
    const std::string before = c->st().FELVITEL ? c->st().ZVON : std::string();
    return ConsolidationMarkAccepted(*f.text(), before);
  });
  if (OssAccountSet(run)) b.Add(b.Text(12, 32, "XEUO", "!!"), {});
  if (co.MGI) b.Add(b.Number(12, 47, "XMGME", run.pictures.PZ7), {});
  if (co.DEVES) {
    b.Add(b.Text(12, 51, "XDVZ", "!!!"), [c](Form& form, FormField& f) {
      if (LeftUpward()) return true;
      if (!BlankOrInList(c->run(), "KDVZ", *f.text())) return false;
      return c->st().KERES || pending::CurrencyRules(*c->ed, form);
    });
    b.Add(b.Number(12, 55, "XDEVERT", run.pictures.PZ72), Pending(c, pending::CurrencyAmountRules));
    b.Add(b.Number(12, 71, "XDARF", run.pictures.PZ34), Pending(c, pending::ExchangeRateRules));
  }
}

void VoucherForm::AmountField(Builder& b, const CtxPtr& c) {
  const app::Run& run = c->run();
  b.Add(b.Number(14, 10, "XERTEK", run.pictures.PE122), [c](Form& form, FormField& f) {
    if (c->Passing()) return true;
    const app::Run& r = c->run();
    const app::EntryState& st = c->st();
    const Decimal amount = *f.number();
    // The zero-amount exception applies only in display passes, when neither entering nor
    // modifying, and only for companies with currency.
    if (amount.IsZero() && r.company.DEVES && !st.FELVITEL && !st.MODOS) {
      // The display pass of a search shows a currency-only line as it is,
      // unless it is a customer invoice with a rate.
      const bool customer_with_rate = RTrim(c->Text("XSZT")) == "V" && !c->Number("XDARF").IsZero();
      // A zero amount passes when the currency amount is non-zero, unless XSZT is "V" and a rate
      // is set; in that case it goes on to the range check.
      if (!c->Number("XDEVERT").IsZero() && !customer_with_rate) return true;
    }
    if (!AmountInRange(amount)) return false;
    // BOS: the consolidation tally with this line counted in.
    if (auto shown = BosTotals(st.XXFK, st.XXT, st.XXK, c->Text("XVON"), c->Text("XFOKSZAM"),
                               c->Text("XELLENSZLA"), c->Text("XJELL"), amount)) {
      PutText(16, 36, TallyText(st.XXFK, shown->debit, shown->credit), r.screen.SZININF);
    }
    // The amount-currency rules still run after the tally is shown, and they give the final
    // verdict.
    return pending::AmountCurrencyRules(*c->ed, form);
  });
}

void VoucherForm::InvoiceBlock(Builder& b, const CtxPtr& c) {
  const app::Run& run = c->run();
  const bool from2020 = YearFrom(run, "2020");
  const bool rows = ReturnRowsRecorded(run);

  b.Add(b.Text(14, 32, "XAFAKULCS", "@!"), Pending(c, pending::VatCodeRules));
  b.Add(b.Text(14, 35, "XALAD", "@!"), [c](Form& form, FormField& f) {
    if (c->Passing()) return true;
    // Unlike XSZT, the list check here is skipped in search mode.
    if (!BlankOrInList(c->run(), "KALAD", *f.text())) return false;
    return pending::BaseTaxMarkRules(*c->ed, form);
  });
  if (rows) {
    // Both return-row fields exist only when XRBS is " " or "I", matching the "bevallás:" caption.
    b.Add(b.Text(14, 49, "XBSE", "999"), [c](Form& form, FormField& f) {
      if (LeftUpward()) return true;
      if (!BlankOrInList(c->run(), "KBSE", *f.text())) return false;
      return c->st().KERES || pending::ReturnRowRules(*c->ed, form);
    });
    b.Add(b.Text(14, 53, "XBSM", "999"), [c](Form&, FormField& f) {
      return LeftUpward() || BlankOrInList(c->run(), "KBSM", *f.text());
    });
  }
  b.Add(b.Text(14, 61, "XAFAHO"), [c](Form&, FormField& f) {
    // A blank month is accepted; only a filled-in month is validated.
    if (c->Passing() || AllTrim(*f.text()).empty()) return true;
    return VatMonthAccepted(*f.text());
  });
  if (!from2020) {
    b.Add(b.Text(14, 70, "XPFE", "!"), [c](Form&, FormField& f) {
      // The value is compared untrimmed, so only a single space or "I" passes.
      return c->Passing() || *f.text() == " " || *f.text() == "I";
    });
  }
  if (YearFrom(run, "2021") && rows) {
    b.Add(
        b.Text(14, 68, "XVELO", "!!"),
        [c](Form&, FormField& f) { return c->Passing() || BlankOrInList(c->run(), "KVELO", *f.text()); },
        [c](Form&, FormField&) {
          const std::string naplo = RTrim(c->Text("XNAPLO"));
          return c->st().KERES || naplo == "2" || naplo == "6";
        });
  }
  b.Add(b.Text(14, 78, "XREND", "!"), Pending(c, pending::SettledMarkRules));

  // The invoice dates: only on invoice lines.
  const FieldCheck invoice_line = [c](Form&, FormField& f) {
    // These dates can be entered only when XSZT is filled and the pending rules want the field; in
    // search mode they are always open.
    return c->st().KERES || (!AllTrim(c->Text("XSZT")).empty() && pending::InvoiceFieldWanted(*c->ed, f.name()));
  };
  b.Add(b.DateAt(18, 19, "XTELJDAT"), Pending(c, pending::FulfilmentDateRules), invoice_line);
  b.Add(b.DateAt(18, 43, "XKIBDAT"), {}, invoice_line);
  b.Add(b.DateAt(18, 64, "XESEDAT"), {}, invoice_line);

  const FieldCheck wanted = [c](Form&, FormField& f) {
    return c->st().KERES || pending::InvoiceFieldWanted(*c->ed, f.name());
  };
  // XVSZFOKSZ is the first field added in either branch, so this index belongs to it.
  const int partner_at = b.Next();
  if (from2020) {
    b.Add(
        b.Text(19, 2, "XVSZFOKSZ"),
        [c, partner_at](Form&, FormField& f) {
          if (!AccountChecked(*c, "XVSZFOKSZ", partner_at)) return false;
          app::Run& r = c->run();
          ShowAccountName(r, *f.text(), 19, 11, 40);
          const AccountFacts facts = LookUpAccount(r, *f.text());
          // The tax number comes from the chart and is only displayed; padding to 14 characters
          // clears the previous value, and an unknown account shows blanks.
          PutText(19, 61, PadRight(facts.VADOSZAM, 14), r.screen.SZINTABLA);
          return true;
        },
        wanted);
    if (run.settings.FORDOS && LargeScreen(run)) {
      b.Add(b.Text(19, 86, "XF78"), Pending(c, pending::ReverseChargeRules));
    }
  } else {
    b.Add(
        b.Text(19, 2, "XVSZFOKSZ"),
        [c, partner_at](Form&, FormField&) { return AccountChecked(*c, "XVSZFOKSZ", partner_at); }, wanted);
    b.Add(b.Text(19, 11, "XVSZNEV"), {}, wanted);
    b.Add(b.Text(19, 61, "XVADOSZAM", "@!"), {}, wanted);
  }
}

void VoucherForm::InvoiceBlockBefore2013(Builder& b, const CtxPtr& c) {
  const app::Run& run = c->run();
  // Before 2013 the invoice type sits in the invoice block on row 18 rather than in the header.
  b.Add(b.Text(18, 9, "XSZT", "@!"), [c](Form& form, FormField& f) {
    if (LeftUpward()) return true;
    if (!BlankOrInList(c->run(), "KSZT", *f.text())) return false;
    return c->st().KERES || pending::InvoiceTypeRules(*c->ed, form);
  });
  b.Add(b.Text(18, 22, "XAFAKULCS", "@!"), Pending(c, pending::VatCodeRules));
  b.Add(b.Text(18, 26, "XRIP", "@!"), {});
  // The field exists only when KFELR is "I", matching its caption in Labels.
  if (run.settings.KFELR == "I") {
    b.Add(b.Text(18, 42, "XBERUH", "!"), [c](Form&, FormField& f) {
      return c->Passing() || *f.text() == " " || *f.text() == "I";
    });
  }
  b.Add(b.Text(18, 77, "XAFAHO"), {});
  const FieldCheck invoice_line = [c](Form&, FormField& f) {
    return c->st().KERES || (!AllTrim(c->Text("XSZT")).empty() && pending::InvoiceFieldWanted(*c->ed, f.name()));
  };
  b.Add(b.DateAt(19, 15, "XTELJDAT"), Pending(c, pending::FulfilmentDateRules), invoice_line);
  b.Add(b.DateAt(19, 42, "XKIBDAT"), {}, invoice_line);
  b.Add(b.DateAt(19, 69, "XESEDAT"), {}, invoice_line);
  const FieldCheck wanted = [c](Form&, FormField& f) {
    return c->st().KERES || pending::InvoiceFieldWanted(*c->ed, f.name());
  };
  b.Add(b.Text(20, 14, "XVSZNEV"), {}, wanted);
  b.Add(b.Text(20, 62, "XBT", "!"), {});
  b.Add(b.Text(20, 78, "XREND", "!"), Pending(c, pending::SettledMarkRules));
}

}  // namespace

// Returns a new form with no state; Fields builds fresh context each time it runs.
std::unique_ptr<TableForm> MakeVoucherForm() { return std::make_unique<VoucherForm>(); }

}  // namespace zv::entry
