/*
 * Runs the four-page form that edits the company-constants record in its own work area. KONSTBE
 * opens the table with OpenKonst, loads the record into the run's variables (PUBI, then INI for an
 * empty table or BEOLV), and only then builds KonstForm, whose fields edit KonstImage's copies of
 * those variables. A loop shows a page and an action bar; "Javít" reads that page's fields, and
 * Esc while reading returns without writing anything. Leaving the bar goes to Save, which writes
 * the copies back into the run's variables only once the record is locked, writes the record,
 * derives the settings again and closes the area.
 */
#include "app/konstbe.h"

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/errors.h"
#include "app/operations.h"
#include "app/record_image.h"
#include "app/run.h"
#include "app/settings.h"
#include "app/startup.h"
#include "app/value_lists.h"
#include "app/waits.h"
#include "term/color.h"
#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/toolkit.h"
#include "util/cp852.h"
#include "util/text.h"

namespace zv::app {
namespace {

namespace fs = std::filesystem;

// The work area the constants table lives in; OpenKonst, Save and the Esc path in KONSTBE all
// select or close this same number.
constexpr int kKonstArea = 8;
// Number of form pages; ShowPage prints it as "n/4", and it bounds the "next page" action.
constexpr int kPages = 4;

// The copies of the constants' "X" variables that the form edits.  Each is
// taken from the run's variables when a field first asks for it; only
// variables of the right type are edited (a variable the table does not
// have gets no field).
class KonstImage {
 public:
  // Keeps a reference to the run's variables, so the image must not outlive them.
  explicit KonstImage(Variables& vars) : vars_(vars) {}

  // Returns a pointer into texts_ that stays valid while the map lives, because std::map never
  // moves its nodes on insert; the form keeps that pointer as the field's storage. Later calls for
  // the same name return the same copy, which is how TextOf sees the edits a field has made.
  // Returns nullptr for a missing or non-character variable.
  std::string* Text(const std::string& name) {
    if (auto it = texts_.find(name); it != texts_.end()) return &it->second;
    const xbase::Value* v = vars_.Find(name);
    if (v == nullptr || !v->is_char()) return nullptr;
    return &texts_.emplace(name, v->str()).first->second;
  }
  // Same scheme as Text for numeric variables; a variable of another type gets nullptr and no
  // field.
  Decimal* Number(const std::string& name) {
    if (auto it = numbers_.find(name); it != numbers_.end()) return &it->second;
    const xbase::Value* v = vars_.Find(name);
    if (v == nullptr || !v->is_numeric()) return nullptr;
    return &numbers_.emplace(name, v->num()).first->second;
  }
  // Same scheme as Text for date variables; DefaultStatementDates and the date fields share these
  // copies.
  Date* DateOf(const std::string& name) {
    if (auto it = dates_.find(name); it != dates_.end()) return &it->second;
    const xbase::Value* v = vars_.Find(name);
    if (v == nullptr || !v->is_date()) return nullptr;
    return &dates_.emplace(name, v->date()).first->second;
  }
  // The value of a text variable as the form has it now ("" when none).
  std::string TextOf(const std::string& name) {
    // Goes through Text, so asking for a name the form has no field for still creates its copy,
    // and WriteBack will write it.
    const std::string* t = Text(name);
    return t != nullptr ? *t : std::string();
  }

  // Puts the edited values into the run's variables.
  void WriteBack() const {
    // Only names that were asked for are in the maps, so only those variables are set; all other
    // run variables keep their loaded values.
    for (const auto& [name, value] : texts_) vars_.Set(name, value);
    for (const auto& [name, value] : numbers_) vars_.Set(name, value);
    for (const auto& [name, value] : dates_) vars_.Set(name, value);
  }

 private:
  Variables& vars_;
  // One map per type keyed by variable name, so each handed-out pointer keeps the type its field
  // expects.
  std::map<std::string, std::string> texts_;
  std::map<std::string, Decimal> numbers_;
  std::map<std::string, Date> dates_;
};

// A fixed text drawn by ShowPage on its page; `text` is already in code page 852, converted by Hu
// or built from such pieces.
struct PageLabel {
  int page;
  int row;
  int col;
  std::string text;    // code page 852
  std::string colour;  // empty: SZINK
};

// A field check that refuses the value.
using TextRule = std::function<bool(const std::string& value)>;

// Leaving a field backwards (Up, Shift+Tab) is never refused: the field
// before may be the one to correct.  Going on runs the checks again.
bool LeavingBack() {
  // Reads the key that ended the field from the console, so the answer only means something inside
  // a field's Valid callback.
  const KeyCode k = Console::Get().last_key().code;
  return k == key::kUp || k == (key::kShift | key::kTab);
}

// True when the trimmed value is one of `allowed` (blank written as " ").
TextRule OneOf(std::initializer_list<std::string_view> allowed) {
  // The allowed values are right-trimmed once, so " " becomes "" and matches a blank field of any
  // width. For example, OneOf({" ", "8"}) accepts "" and "8", and a value "8 " trims to "8" and
  // matches.
  std::vector<std::string> list;
  for (std::string_view a : allowed) list.push_back(RTrim(a));
  return [list](const std::string& value) {
    const std::string v = RTrim(value);
    for (const std::string& a : list) {
      if (a == v) return true;
    }
    return false;
  };
}

// The account exists in the chart of accounts (an empty one is accepted).
// The chart's current record stays where it was.
bool AccountExists(Run& run, const std::string& account) {
  // Only trailing blanks are removed; a value that is blank after that counts as an existing
  // account.
  const std::string wanted = RTrim(account);
  if (wanted.empty()) return true;
  // When no "fkszam" area is open, every account is accepted.
  xbase::WorkArea* chart = run.ws->Find("fkszam");
  if (chart == nullptr) return true;  // no chart to look in
  // The position is saved here and restored after the scan whether or not the account was found;
  // an error from that GoTo is ignored.
  const uint32_t recno = chart->recno();
  bool found = false;
  // Linear scan from the top that stops at Eof or on the first failed GoTop or Skip; a record
  // whose field cannot be read or is not character is just passed over.
  for (Status s = chart->GoTop(); s.ok() && !chart->Eof(); s = chart->Skip(1)) {
    Result<xbase::Value> v = chart->Get("FOKSZAM");
    if (v.ok() && v->is_char() && RTrim(v->str()) == wanted) {
      found = true;
      break;
    }
  }
  chart->GoTo(recno).IgnoreError();
  return found;
}

// Builds and holds the constants form: the image of the variables, the Form with its fields, and
// the page labels, which ShowPage draws because Form holds only fields. Build must run once before
// ShowPage or reading; a second call would add every label again.
class KonstForm {
 public:
  // Members are initialised in declaration order, so image_ is bound to run.vars before form_
  // exists.
  explicit KonstForm(Run& run) : run_(run), image_(run.vars), form_(run.screen.SZING, "KONSTBE") {}

  KonstImage& image() { return image_; }
  Form& form() { return form_; }

  void Build() {
    Page1();
    Page2();
    Page3();
    Page4();
  }

  // Step 2: a calendar business year gets the usual statement dates.
  void DefaultStatementDates() {
    // A non-blank XEUEK marks a business year that does not follow the calendar, so no statement
    // dates are filled in.
    if (!AllTrim(image_.TextOf("XEUEK")).empty()) return;
    // A MUEV that is not a number gives 0 here. For MUEV "2023" the lambda sets XMFNAP to
    // 2023-12-31, XBIKEZD to 2023-01-01 and XBIVEG to 2023-12-31; a date FromYmd rejects becomes
    // an empty Date.
    const int year = std::atoi(run_.MUEV.c_str());
    auto set = [&](const char* name, int month, int day) {
      Date* d = image_.DateOf(name);
      // Only empty dates are filled. A variable that is missing or not a date gets nothing, and
      // because the date fields point at these same copies, they show the defaults.
      if (d != nullptr && d->empty()) *d = Date::FromYmd(year, month, day).value_or(Date());
    };
    set("XMFNAP", 12, 31);
    set("XBIKEZD", 1, 1);
    set("XBIVEG", 12, 31);
  }

  // Step 4: the page with its frame, labels and the fields' values.
  void ShowPage(int page) {
    // Redraws the whole screen: clear, the INFO line from JAR1 and JAR2 set by KONSTBE, the frame,
    // then this page's labels and field values.
    Screen& scr = Console::Get().screen();
    const ScreenSettings& s = run_.screen;
    scr.Clear(StdAttr(s.SZINURES));
    INFO(s, {run_.table.JAR1, run_.table.JAR2, run_.MUEV, run_.HO, run_.CN});
    const Attr frame = StdAttr(s.SZINKERET);
    scr.Box({1, 0, s.MXS - 1, s.MXO}, kFrameSingle, frame);
    // The page counter, e.g. "2/4", sits on the frame's top row near the right edge.
    scr.Put(1, s.MXO - 2, std::to_string(page) + "/" + std::to_string(kPages), frame);
    for (const PageLabel& l : labels_) {
      if (l.page == page) scr.Put(l.row, l.col, l.text, StdAttr(l.colour.empty() ? s.SZINK : l.colour));
    }
    // Page 3 also shows the OBR file name built from the current short company name.
    if (page == 3) ShowObrFile();
    form_.Display(page);
  }

 private:
  // UTF-8 text converted with Hu; an empty colour is resolved to SZINK only when the label is
  // drawn.
  void Label(int page, int row, int col, std::string_view utf8, std::string colour = {}) {
    labels_.push_back({page, row, col, Hu(utf8), std::move(colour)});
  }
  // For text already in code page 852, such as a Hu result joined with year strings.
  void Label852(int page, int row, int col, std::string text) {
    labels_.push_back({page, row, col, std::move(text), {}});
  }

  // Returns nullptr and adds no field when the variable is missing or not character, so callers
  // check before adding more checks. A given rule is wrapped so that leaving backwards skips it.
  FormField* Text(int page, int row, int col, const std::string& name, const std::string& picture = {},
                  TextRule rule = {}) {
    std::string* var = image_.Text(name);
    if (var == nullptr) return nullptr;
    FormField& f = form_.Text(row, col, name, var, picture).OnPage(page);
    if (rule) {
      f.Valid([rule](Form&, FormField& field) { return LeavingBack() || rule(*field.text()); });
    }
    return &f;
  }
  // Adds the chart-of-accounts check, which shows the message through ALU and keeps the cursor in
  // the field; a refused account can still be left backwards.
  FormField* Account(int page, int row, int col, const std::string& name, const std::string& picture = {}) {
    FormField* f = Text(page, row, col, name, picture);
    if (f != nullptr) {
      f->Valid([this](Form&, FormField& field) {
        if (LeavingBack() || AccountExists(run_, *field.text())) return true;
        ALU(run_.screen, Hu("Nincs ilyen ") + Hu("főkönyvi szám") + " !");
        return false;
      });
    }
    return f;
  }
  // The rule sees the field's number as ToInt returns it, not the full Decimal.
  FormField* Number(int page, int row, int col, const std::string& name, const std::string& picture,
                    std::function<bool(int64_t)> rule = {}) {
    Decimal* var = image_.Number(name);
    if (var == nullptr) return nullptr;
    FormField& f = form_.Number(row, col, name, var, picture).OnPage(page);
    if (rule) {
      f.Valid([rule](Form&, FormField& field) { return LeavingBack() || rule(field.number()->ToInt()); });
    }
    return &f;
  }
  // Date fields get no check beyond what the Form's date field does.
  FormField* DateAt(int page, int row, int col, const std::string& name) {
    Date* var = image_.DateOf(name);
    if (var == nullptr) return nullptr;
    return &form_.DateField(row, col, name, var).OnPage(page);
  }

  // Empty, or a code of the value list `list`.
  TextRule InList(const char* list) {
    // The list is looked up each time the check runs, not when the field is built. A value blank
    // after trimming is always accepted; a missing list refuses every other value.
    return [this, list](const std::string& value) {
      if (AllTrim(value).empty()) return true;
      const std::vector<std::string>* l = run_.vars.FindList(list);
      return l != nullptr && InValueList(*l, RTrim(value));
    };
  }

  // A plain string comparison, which orders four-digit years correctly; for example MUEV "2016"
  // makes From("2016") true and From("2021") false.
  bool From(const char* year) const { return run_.MUEV >= std::string_view(year); }

  void Page1() {
    const CompanySwitches& c = run_.company;
    const PictureTemplates& p = run_.pictures;
    if (!c.EGYSZ && !c.ELKTGN) Label(1, 1, 2, "Elsödleges 6-7", "w/n");
    if (c.ELKTGN) Label(1, 1, 2, "Elsödleges 5", "w/n");
    // A company with EGYSZ gets no transfer-account fields at all.
    if (c.EGYSZ) {
      Label(1, 3, 2, "Egyszerűsített (nincs 6-7)", "w/n");
    } else {
      const TextRule blank_or_8 = OneOf({" ", "8"});
      if (c.ELKTGN) {
        Label(1, 3, 2, "Átvezetési fk.szám költséghely:");
        Label(1, 3, 55, "ktg.viselö:");
        Account(1, 3, 35, "XKTGVE1", p.P8);
        Account(1, 3, 67, "XKTGVE2", p.P8);
        // One-digit field that takes only blank or "8".
        Text(1, 3, 76, "XOT", "9", blank_or_8);
      } else {
        Label(1, 3, 2, "Átvezetési fk.szám költségnem:");
        Account(1, 3, 35, "XKTGVE1", p.P8);
        Text(1, 3, 44, "XHH", "9", blank_or_8);
      }
    }
    if (c.NSZAML) Label(1, 4, 2, "Nincs számla, áfa kezelés.", "w/n");
    Label(1, 5, 2, "Áfa főkönyvi számla   fizetendő:            levonható:");
    Account(1, 5, 35, "XBFAFA", p.P8);
    Account(1, 5, 57, "XVIAFA", p.P8);
    // The further VAT accounts are account groups: three digits each.
    Label(1, 6, 2, "Egyéb áfa főkönyvi számlaszámok:");
    Text(1, 6, 35, "XAFASZ1", "999");
    Text(1, 6, 38, "XAFASZ2", "999");
    Text(1, 6, 41, "XAFASZ3", "999");

    Label(1, 8, 2, "Áfa bevallás gyakorisága:");
    Label(1, 8, 46, "áfa bevallás sor rögzítése:");
    // Blank, or a code from the value list KAGYAK.
    Text(1, 8, 35, "XAGYAK", "!", InList("KAGYAK"));
    // "N" (no return rows recorded) only when no VAT return is made.
    const TextRule rbs = OneOf({" ", "I", "N"});
    // Reads XAGYAK through the image, so it sees the value just typed on this page: "N" is refused
    // while XAGYAK is non-blank.
    Text(1, 8, 74, "XRBS", "!", [this, rbs](const std::string& v) {
      if (!rbs(v)) return false;
      return RTrim(v) != "N" || AllTrim(image_.TextOf("XAGYAK")).empty();
    });

    Label(1, 9, 2, "áfa bev. évközi indulás hó:");
    if (!From("2015")) Label(1, 9, 46, "áfa bev. göngyölített ker.:");
    Text(1, 9, 30, "XBIEV", p.P4);
    // A blank month is accepted. Otherwise the untrimmed text must be two characters between "01"
    // and "12" as strings, so "07" passes and "13" fails.
    Text(1, 9, 35, "XBIHO", "##", [](const std::string& v) {
      const std::string t = AllTrim(v);
      if (t.empty()) return true;
      return v.size() == 2 && v >= "01" && v <= "12";
    });

    const TextRule yes_blank = OneOf({" ", "I"});
    Label(1, 10, 2, "Kompenz. feláras felvásárlás:");
    Label(1, 10, 46, "Pénzforgalmi elszámolás:");
    Text(1, 10, 35, "XKFAR", "!", yes_blank);
    Text(1, 10, 74, "XPFES", "!", yes_blank);
    Label(1, 11, 46, "Rögzítés dátuma:");
    Text(1, 11, 64, "XRDH", "!", yes_blank);
    Label(1, 12, 2, "Folyószámlán összevont tételek:");
    Label(1, 12, 46, "Számlalap Tömör/Külön lap:");
    Text(1, 12, 35, "XFOSSZ", "!", OneOf({" ", "I", "N"}));
    Text(1, 12, 74, "XTKL", "!", OneOf({" ", "T", "K"}));
    Label(1, 13, 46, "            Egy/Két soros:");
    Text(1, 13, 74, "XEKS", "!", OneOf({" ", "E", "K"}));
    Label(1, 14, 2, "Eltérö üzleti év kezdő hónapja:");
    Label(1, 14, 46, "Bizonylat tételek táblázat:");
    // "  " trims to "", so the accepted values are blank, "05", "06" and "07".
    Text(1, 14, 34, "XEUEK", "##", OneOf({"  ", "05", "06", "07"}));
    Text(1, 14, 74, "XBTMJ", "!", OneOf({" ", "I", "N"}));

    Label(1, 16, 2, "Hosszú vevő számlaszámból bizonylatszám képzés pozíciók:");
    // Six two-digit positions, three columns apart, for XBP1 to XBP6, each refused from 24 upward.
    const int bp_cols[] = {59, 62, 65, 68, 71, 74};
    for (int i = 0; i < 6; ++i) {
      Number(1, 16, bp_cols[i], "XBP" + std::to_string(i + 1), p.P2, [](int64_t v) { return v < 24; });
    }

    Label(1, 18, 2, "Vevő fk.szám hossza:");
    Label(1, 18, 27, "Árbevétel belf:");
    Label(1, 18, 59, "külf:");
    // The customer account length must be 3 to 8.
    Number(1, 18, 23, "XVFKH", "9", [](int64_t v) { return v >= 3 && v <= 8; });
    Text(1, 18, 43, "XELLENSZLA1", p.P8);
    Text(1, 18, 65, "XELLENSZLA2", p.P8);
    Label(1, 20, 2, "Készpénz, utánvét kiegyenlítés kerekítése a számlára fk.száma:");
    Text(1, 20, 65, "XKRFOKSZ", p.P8);

    Label(1, 22, 2, "Devizák  1:      2:      3:      4:");
    Label(1, 22, 46, "Árf.számítás FIFO/Mérlegelt:");
    Text(1, 22, 14, "XDVZ1", "!!!", InList("KDVZ"));
    // Without VALUTAS, XDVZ2 to XDVZ4 and XAFM get no fields, and their variables are not written
    // back.
    if (run_.settings.VALUTAS) {
      // A currency needs the one before it; emptying that one later leaves
      // this one as it is.
      auto after = [this](const char* previous) {
        // Blank is accepted. Otherwise the previous currency must be non-blank in the image and
        // the value must be in KDVZ; XDVZ2 below uses the plain list check only.
        return [this, previous](const std::string& v) {
          if (AllTrim(v).empty()) return true;
          if (AllTrim(image_.TextOf(previous)).empty()) return false;
          const std::vector<std::string>* l = run_.vars.FindList("KDVZ");
          return l != nullptr && InValueList(*l, RTrim(v));
        };
      };
      Text(1, 22, 22, "XDVZ2", "!!!", InList("KDVZ"));
      Text(1, 22, 30, "XDVZ3", "!!!", after("XDVZ2"));
      Text(1, 22, 38, "XDVZ4", "!!!", after("XDVZ3"));
      Text(1, 22, 75, "XAFM", "!", OneOf({" ", "F", "M"}));
    }
    if (From("2021")) {
      Label(1, 24, 2, "OSS Áfa főkönyvi szám:");
      Text(1, 24, 25, "XOSSAFAFK", p.P8);
    }
  }

  // The address fields of one row pair: postcode and settlement on `row`,
  // street and the rest on the next row.
  void Address(int page, int row, const std::string& prefix, const std::string& postcode_picture,
               const std::string& settlement_picture) {
    // Variable names are "X" + prefix + part. For example, prefix "L" gives XLIRSZAM, XLHELYSEG,
    // XLUTCA and so on, and the empty prefix gives XIRSZAM.
    Label(page, row, 45, "közter.jelleg  ház  ép lép em. aj.");
    Text(page, row, 12, "X" + prefix + "IRSZAM", postcode_picture);
    Text(page, row, 18, "X" + prefix + "HELYSEG", settlement_picture);
    Text(page, row + 1, 18, "X" + prefix + "UTCA");
    Text(page, row + 1, 45, "X" + prefix + "KOZTERJ", "@S14");
    const char* rest[] = {"HAZSZAM", "EPUL", "LEP", "EMELET", "AJTO"};
    // House number, building, stairway, floor and door at columns 60, 64, 68, 72 and 76 of the
    // second row.
    for (int i = 0; i < 5; ++i) Text(page, row + 1, 60 + 4 * i, "X" + prefix + rest[i], "@S3");
  }

  void Page2() {
    const PictureTemplates& p = run_.pictures;
    Label(2, 2, 2, "Cégnév:");
    Text(2, 2, 10, "XCNEVT", "@S69");
    Label(2, 4, 2, "Cégjegyzékszám:");
    Text(2, 4, 18, "XCEGJEGYZ", "@R 99-99-999999");
    Label(2, 4, 45, "KSH szám:");
    Text(2, 4, 59, "XKSHSZAM", "@R 99999999-9999-999-99");
    Label(2, 5, 45, "Alapítás d.:");
    DateAt(2, 5, 59, "XALAPDAT");
    Label(2, 6, 2, "Adószám:");
    Text(2, 6, 18, "XADOSZAM", p.PADO);
    Label(2, 6, 45, "Adóazonosító:");
    Text(2, 6, 59, "XADOAZON", p.P10);
    Label(2, 8, 2, "Székhely:");
    Address(2, 8, "", p.P4, "@S25");
    Label(2, 12, 2, "Lev. cím:");
    Address(2, 12, "L", p.P4, "@S25");
    Label(2, 15, 45, "köz. adószám:");
    Text(2, 15, 59, "XAKASZ", "!", OneOf({" ", "I"}));
    Label(2, 15, 64, "adóalanyi cs:");
    Text(2, 15, 78, "XCSAA", "9", OneOf({" ", "1", "2", "3", "4"}));
    Label(2, 17, 2, "ügyintézö neve:");
    Text(2, 17, 18, "XUGYINT", "@S24");
    Label(2, 17, 45, "telefonszáma:");
    Text(2, 17, 59, "XUGYTEL");
    Label(2, 19, 2, "Bankszámlaszám:");
    Text(2, 19, 18, "XBANKSZLA", p.PBSZ);
    Label(2, 21, 2, "Bank neve:");
    Text(2, 21, 18, "XBANKNEV");
  }

  // Uses the image's current XCNEVR, so the name follows edits that are not yet saved.
  void ShowObrFile() {
    Screen& scr = Console::Get().screen();
    const std::string name = ObrFileName(image_.TextOf("XCNEVR"), run_.MUEV);
    // The line is cleared up to the frame first: the name may have become shorter.
    scr.Fill({16, 17, 16, run_.screen.MXO - 1}, ' ', StdAttr(run_.screen.SZINK));
    // Drawn on row 16 beside the "OBR fájl:" label that Page3 places there.
    scr.Put(16, 17, name, StdAttr(run_.screen.SZINTABLA));
  }

  void Page3() {
    const PictureTemplates& p = run_.pictures;
    Label(3, 3, 2, "Beszámoló típusa:");
    // From 2016 the report type may only be "02" or "00"; earlier years also take "01" and "03".
    if (From("2016")) {
      Text(3, 3, 20, "XBF", "99", OneOf({"02", "00"}));
    } else {
      Text(3, 3, 20, "XBF", "99", OneOf({"02", "00", "01", "03"}));
    }
    Label(3, 3, 35, "Mérleg típus:");
    // With a single allowed value, a blank field is refused too.
    Text(3, 3, 49, "XMERLT", "!", OneOf({"A"}));
    Label(3, 3, 55, "Eredménykimutatás:");
    Text(3, 3, 74, "XERKIM", "!!", OneOf({"OA"}));
    Label(3, 5, 2, "Mérlegfordulónap:");
    DateAt(3, 5, 20, "XMFNAP");
    Label(3, 5, 35, "Besz.időszak:");
    DateAt(3, 5, 49, "XBIKEZD");
    Label(3, 5, 59, "-");
    DateAt(3, 5, 60, "XBIVEG");
    Label(3, 7, 2, "Beszám.elfogad.:");
    DateAt(3, 7, 20, "XBELFOG");
    Label(3, 7, 35, "Határozat sz:");
    Text(3, 7, 49, "XHATSZAM");
    if (From("2016")) {
      Label(3, 9, 2, "Nyilatkoz.dátum:");
      DateAt(3, 9, 20, "XNYILD");
      Label(3, 9, 35, "Előző év összehasonlítás:");
      Text(3, 9, 61, "XEOHAS", "!", OneOf({" ", "U", "I", "N"}));
      Label(3, 11, 2, "Könyvvizsg. köt:");
      Text(3, 11, 20, "XKVIK", "!", OneOf({" ", "N", "I"}));
      if (run_.company.KETNYELV) {
        Label(3, 11, 35, "Választott másik nyelv:");
        Text(3, 11, 59, "XVMNY", "!", OneOf({" ", "2", "A", "N"}));
      }
    }
    const int year = std::atoi(run_.MUEV.c_str());
    // Built as 852 text because MUEV and ELEV are joined after the Hu conversion. For MUEV "2023"
    // the third column is headed "2021" (year - 2).
    Label852(3, 13, 2,
             Hu("Létszám  ") + run_.MUEV + ":       " + run_.ELEV + ":       " + std::to_string(year - 2) + ":");
    Number(3, 13, 17, "XAKLET", p.P3);
    Number(3, 13, 29, "XELLET", p.P3);
    Number(3, 13, 41, "XEELET", p.P3);
    Label(3, 15, 2, "Rövid cégnév:");
    if (FormField* f = Text(3, 15, 17, "XCNEVR")) {
      // Always accepts; its only effect is to redraw the OBR file name when the short name field
      // is left.
      f->Valid([this](Form&, FormField&) {
        ShowObrFile();
        return true;
      });
    }
    Label(3, 16, 2, "OBR fájl:");
    Label(3, 17, 2, "Kiegészítő melléklet pdf:");
    Text(3, 18, 2, "XTKIEGMF");
    Label(3, 19, 2, "Eredményfelhasználás pdf:");
    Text(3, 20, 2, "XTERFELF");
    Label(3, 21, 2, "Könyvizsgálói jelent pdf:");
    Text(3, 22, 2, "XTKVIZSF");
  }

  // One person of the annual report: the name (and from 2016 the two given
  // names) on `row`, the address on the two rows below the name's.
  void Person(int row, const std::string& name, const std::string& given, int address_row,
              const std::string& prefix) {
    // For example, Person(3, "VEZNEV", "VEZUNEV", 4, "V") uses XVEZNEV, then XVEZUNEV1 and
    // XVEZUNEV2 from 2016, and the address XVIRSZAM to XVAJTO on rows 4 and 5.
    Text(4, row, 18, "X" + name, "@S26");
    if (From("2016")) {
      Text(4, row, 45, "X" + given + "1");
      Text(4, row, 60, "X" + given + "2");
    }
    Label(4, address_row, 2, "Lakóhely:");
    Address(4, address_row, prefix, run_.pictures.P5, "@S26");
  }

  void Page4() {
    const PictureTemplates& p = run_.pictures;
    if (From("2016")) {
      Label(4, 2, 18, "vezetéknév");
      Label(4, 2, 45, "utónév 1");
      Label(4, 2, 60, "utónév 2");
    }
    Label(4, 2, 2, "Beszámoló");
    Label(4, 3, 2, "aláíró:");
    Person(3, "VEZNEV", "VEZUNEV", 4, "V");
    Label(4, 6, 2, "       ország:");
    Text(4, 6, 18, "XVORSZAG", "@S20");
    Label(4, 7, 2, " adóazonosító:");
    Text(4, 7, 18, "XVADOAZON", p.P10);

    Label(4, 9, 2, "Be. megküldö:");
    Person(9, "BKNEV", "BKUNEV", 10, "B");
    Label(4, 12, 2, " adóazonosító:");
    Text(4, 12, 18, "XBADOAZON", p.P10);
    Label(4, 12, 34, "képv.tip:");
    Text(4, 12, 45, "XBKTIP", "!");
    Label(4, 12, 60, "képv.min:");
    Text(4, 12, 70, "XBKMIN", "!");

    Label(4, 14, 2, "Könyvelő:");
    Person(14, "AKNEV", "AKUNEV", 15, "A");
    Label(4, 17, 2, " regiszt.sz:");
    Text(4, 17, 18, "XAREGISZT");
    Label(4, 17, 34, "könyv. t:");
    Text(4, 17, 45, "XAKTIP", "!");

    Label(4, 19, 2, "Könyvizsgáló:");
    Person(19, "KVNEV", "KVUNEV", 20, "K");
    Label(4, 22, 2, " regiszt.sz:");
    Text(4, 22, 18, "XKREGISZT");
  }

  Run& run_;
  KonstImage image_;
  Form form_;
  // Every page's labels in one list; ShowPage picks those whose page matches.
  std::vector<PageLabel> labels_;
};

// What each action-bar choice means, since the bar's options change from page to page.
enum class BarAction { kEdit, kPrevious, kNext, kOn };

// Opens the constants table in its work area; ends the program when another
// workstation keeps it.
void OpenKonst(Run& run, const std::string& path, xbase::Waiter* waiter) {
  Result<fs::path> host = run.paths.Map(path);
  if (!host.ok()) Unexpected(host.status(), path);
  Status sel = run.ws->Select(kKonstArea);
  if (!sel.ok()) Unexpected(sel, path);
  // NETUSE opens the table under the alias "konst" in the area just selected. A false result means
  // it could not be opened, which is reported with the path and then ends the program through
  // HQUIT.
  Result<bool> opened = xbase::NETUSE(*run.ws, *host, "konst", run.HALO, 5, WaiterOf(waiter));
  if (!opened.ok()) Unexpected(opened.status(), path);
  if (!*opened) {
    ALU(run.screen, run.MATATJA + path);
    HQUIT(run, false, waiter);
  }
}

// The product's VAT codes for BEALLIT; nothing when they cannot be read.
std::optional<std::vector<AfaKodRecord>> ReadVatCodes(Run& run) {
  // The product's AFAKOD.dbf under GYOKER, opened read-only; a missing file, a failed open or a
  // failed read each gives nullopt.
  Result<fs::path> host = run.paths.Map(run.GYOKER + "\\AFAKOD.dbf");
  std::error_code ec;
  if (!host.ok() || !fs::exists(*host, ec)) return std::nullopt;
  Result<std::unique_ptr<xbase::Table>> table = xbase::Table::Open(*host, {.read_only = true});
  if (!table.ok()) return std::nullopt;
  Result<std::vector<AfaKodRecord>> records = ReadAfakod(**table);
  (*table)->Close().IgnoreError();
  if (!records.ok()) return std::nullopt;
  return *records;
}

// Step 6: the record written under its lock, the settings derived again,
// the table closed and the chart of accounts selected.
void Save(Run& run, const KonstImage& image, const std::string& path, xbase::Waiter* waiter) {
  // Selects the constants area again, so that ADDREC or RECLOCK and CSERE act on the constants
  // table.
  Status sel = run.ws->Select(kKonstArea);
  if (!sel.ok()) Unexpected(sel, path);
  xbase::WorkArea& area = run.ws->Current();
  // A table without its record gets one.
  const bool empty = area.RecCount() == 0;
  // An empty table gets a new record from ADDREC; otherwise RECLOCK locks the current record.
  Result<bool> locked = empty ? xbase::ADDREC(*run.ws, 5, WaiterOf(waiter)) : xbase::RECLOCK(*run.ws, 5, WaiterOf(waiter));
  if (!locked.ok()) Unexpected(locked.status(), path);
  if (*locked) {
    // The edited copies go into the run's variables first, because CSERE writes the record from
    // run.vars.
    image.WriteBack();
    Status written = CSERE(*run.ws, run.vars, &run.MUPD);
    if (!written.ok()) Unexpected(written, path);
    Status unlocked = area.table()->UnlockAll();
    if (!unlocked.ok()) Unexpected(unlocked, path);
  } else {
    // Without the lock the image is dropped, so the run's variables keep the values loaded from
    // the record.
    ALU(run.screen, run.MATATJA + Hu("Marad a régi!"));
  }
  // The VAT-code tables are kept when the product's codes cannot be read.
  std::optional<std::vector<AfaKodRecord>> afakod = ReadVatCodes(run);
  const VatCodeTables vat_before = run.vat;
  // When the codes could not be read, BEALLIT gets an empty list and the VAT tables are put back
  // afterwards; its status is ignored.
  BEALLIT(run, afakod ? *afakod : std::vector<AfaKodRecord>{}).IgnoreError();
  if (!afakod) run.vat = vat_before;
  run.ws->CloseArea(kKonstArea).IgnoreError();
  // The chart of accounts becomes the current area when it is open.
  if (run.ws->Find("fkszam") != nullptr) run.ws->Select("fkszam").IgnoreError();
}

}  // namespace

// For example, CNEVR "Abc Kft." with MUEV "2023" gives "Abc_Kft_2023.obr", and an empty CNEVR
// gives "_2023.obr".
std::string ObrFileName(std::string_view CNEVR, std::string_view MUEV) {
  std::string name;
  for (char c : AllTrim(CNEVR)) {
    if (c == '"' || c == '.') continue;
    name.push_back(c == ' ' ? '_' : c);
  }
  return name + "_" + std::string(MUEV) + ".obr";
}

bool KONSTBE(Run& run, xbase::Waiter* waiter) {
  OperationScope operation("KONSTBE");
  // The area selected on entry, restored on Esc when no chart of accounts is open.
  const int previous = run.ws->selected();
  const std::string path = run.HKOZ + "konst" + run.EV + ".dbf";
  // 1. The table and its record.
  OpenKonst(run, path, waiter);
  xbase::WorkArea& area = run.ws->Current();
  // The steps run in order and stop at the first error, which goes to Unexpected. INI is used when
  // the table has no record (Eof right after GoTop), BEOLV otherwise.
  Status loaded = area.GoTop();
  if (loaded.ok()) loaded = PUBI(*run.ws, run.vars);
  if (loaded.ok()) loaded = area.Eof() ? INI(*run.ws, run.vars) : BEOLV(*run.ws, run.vars);
  if (!loaded.ok()) Unexpected(loaded, path);

  // Built after the load so each field's copy takes the loaded value.
  KonstForm form(run);
  form.Build();
  // 2.
  form.DefaultStatementDates();
  // 3.
  run.table.JAR1 = run.table.AKTNEV.empty() ? Hu("Konstansok") : run.table.AKTNEV;
  run.table.JAR2 = Hu("Módosítás");

  int page = 1;
  for (;;) {
    form.ShowPage(page);
    // 5. The action bar.
    std::vector<std::string> options{Hu("Javít")};
    std::vector<BarAction> actions{BarAction::kEdit};
    if (page > 1) {
      options.push_back(Hu("Előző kép"));
      actions.push_back(BarAction::kPrevious);
    }
    if (page < kPages) {
      options.push_back(Hu("Következő kép"));
      actions.push_back(BarAction::kNext);
    }
    options.push_back(Hu("Tovább"));
    actions.push_back(BarAction::kOn);
    int MFEL = 1;
    ALKERD(run.screen, 0, "", options, MFEL);
    // Any choice outside the bar ends the loop the same way as "Tovább", so the record is saved.
    if (MFEL < 1 || MFEL > static_cast<int>(actions.size())) break;
    const BarAction action = actions[static_cast<size_t>(MFEL - 1)];
    if (action == BarAction::kOn) break;
    if (action == BarAction::kPrevious) {
      --page;
      continue;
    }
    if (action == BarAction::kNext) {
      ++page;
      continue;
    }
    Screen& scr = Console::Get().screen();
    // The bottom row is cleared before the status text, which may be shorter than what was there.
    scr.Fill({run.screen.MXS, 0, run.screen.MXS, run.screen.MXO}, ' ', StdAttr(run.screen.SZINK));
    scr.Put(run.screen.MXS, 0, Hu("Adat módosítása ..."), StdAttr(run.screen.SZINK));
    // Only an Esc confirmed through KIKI returns kEsc; any other end of reading goes back to the
    // bar on the same page.
    FormResult r = form.form().Read({.page = page, .on_esc = [] { return KIKI(); }});
    if (r.how == FormExit::kEsc) {
      // Back to the menu: nothing is written.
      run.ws->CloseArea(kKonstArea).IgnoreError();
      if (run.ws->Find("fkszam") != nullptr) {
        run.ws->Select("fkszam").IgnoreError();
      } else {
        run.ws->Select(previous).IgnoreError();
      }
      return true;
    }
  }
  // 6.
  Save(run, form.image(), path, waiter);
  return true;
}

void RegisterKonstbe(Operations& ops) {
  // The operation's argument is not used, and the waiter is the default null one.
  ops.Register("KONSTBE", [](Run& run, Operations&, std::string_view) { return KONSTBE(run); });
}

}  // namespace zv::app
