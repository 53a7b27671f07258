// The explanatory texts of the help: how the statement algorithms are
// written (MERALG, MALGKIV), the line of help of a menu, and the key help.
// A key closes each.
#include <vector>

#include "entry/help.h"
#include "entry/help_internal.h"
#include "term/screen.h"
#include "ui/toolkit.h"
#include "util/cp852.h"
#include "util/text.h"

namespace zv::entry {
namespace {

// Converts each UTF-8 literal with Hu and keeps the order, so the text tables below can be written
// readably while the screen gets Hu's output.
std::vector<std::string> Lines(std::initializer_list<std::string_view> utf8) {
  std::vector<std::string> out;
  for (std::string_view l : utf8) out.push_back(Hu(l));
  return out;
}

// A box over the whole width from row `top` to `bottom` in the help colour
// with `lines` from its second row, then a key.
void TextBox(const app::Run& run, int top, int bottom, const std::vector<std::string>& lines) {
  const ScreenSettings& s = run.screen;
  Screen& scr = Console::Get().screen();
  const Attr a = StdAttr(s.SZINHELP);
  // The box is filled with blanks before any text goes in, so a shorter help never shows what was
  // there before; columns 0 to MXO cover the whole width.
  scr.Box({top, 0, bottom, s.MXO}, kFrameSingle, a, ' ');
  int row = top + 1;
  // Lines start at column 1, just inside the left frame, one row each. Nothing here stops a list
  // longer than bottom - top - 1 from running over the lower frame, so each caller sizes its box
  // for its list.
  for (const std::string& l : lines) scr.Put(row++, 1, l, a);
  ScreenName name("HELP text");
  // Hot keys are switched off for this wait; the help stays up until a key is pressed, with the
  // screen name still in scope.
  Console::Get().WaitKey({.hot_keys = false});
}

}  // namespace

const std::vector<std::string>& KeyHelpLines() {
  // Built once, on the first call, by the lambda; every later call returns the same vector by
  // reference.
  static const std::vector<std::string> kLines = [] {
    std::vector<std::string> l = Lines({
        "     Adatfelvitelnél és kereséskor használható billentyük",
        "F2           Szövegkonstans választás",
        "F3 - F7      Szövegkonstansok",
        "F8           Számla dátumoknál a teljesítés dátuma",
        "F9           Előző főkönyvi szám",
        "F10          Előző ellenszla szám",
        "Shift F2     Vevő, szállító ABC sorrendben a fk.számoknál",
        "Alt F1       A bizonylat tételeinek böngészése",
        "Alt P        Pénztár egyenlege adott napon",
        "",
        "Alt C        Mező vágólapra másolás",
        "Alt V        Vágólap beszúrás a mezőbe",
        "Home         A kurzor a mező elejére áll",
        "End          A kurzor a mező végére áll ",
    });
    // The \x18 and \x19 bytes are joined on after Hu, so they reach the screen as they are and are
    // not passed through Hu.
    l.push_back("\x18" + Hu("            A kurzor az előző mezőre áll"));
    l.push_back("\x19" + Hu("            A kurzor a következő mezöre áll"));
    // The remaining keys are appended after those two rows so the list keeps its display order.
    for (const std::string& more : Lines({
             "PgDn         Befejezi a képernyő mezőinek beolvasását",
             "Ctrl/Y       Törlés a kurzortól a mező végéig",
             "Ctrl/U       Visszaadja a mező eredeti tartalmát",
             "Ins          Inzert mód be. Ismételt megnyomása felülírás mód",
             "Esc          Visszalépés menühöz",
         })) {
      l.push_back(more);
    }
    return l;
  }();
  return kLines;
}

namespace help_internal {

void KeyHelp(const app::Run& run) {
  const ScreenSettings& s = run.screen;
  Screen& scr = Console::Get().screen();
  const Attr a = StdAttr(s.SZINHELP);
  // A double frame from row 1 to MXS-1, inset two columns on each side, filled with blanks in the
  // help colour.
  scr.Box({1, 2, s.MXS - 1, s.MXO - 2}, kFrameDouble, a, ' ');
  scr.Fill({3, 3, 3, s.MXO - 3}, kChHLine, a);
  int row = 2;
  for (const std::string& l : KeyHelpLines()) {
    // An empty entry is not put but still uses a row, so the blank entry in the list shows as a
    // gap between the two groups of keys.
    if (!l.empty()) scr.Put(row, 8, l, a);
    ++row;
  }
  ScreenName name("HELP keys");
  Console::Get().WaitKey({.hot_keys = false});
}

void MeralgHelp(const app::Run& run) {
  // The profit-and-loss rows have their own first and ninth line and no
  // tenth.
  const bool profit_and_loss = run.table.ALLOMANY == 7;
  const std::vector<std::string> middle = Lines({
      "(Az összevonásra a sorszám szolgál. Az egysz.beszám. sor a kííráshoz van.)",
      "A számok elött  +  vagy  -  jel használandó.",
      "A teljes számlacsoportot vagy számlát (a további alábontások beletartozását)",
      "a számla utáni  *  jelzi.",
      "A számla elött a  T  tartozik, a  K  követel egyenleget jelent (az ellenkező",
      "egyenleg mínuszként halmozódik).",
  });
  // This closing line is shared by both variants and is always the last one shown.
  const std::string last = Hu("Az áttekinthetöség érdekében a + - jelek elött szóközök használhatók.");
  std::vector<std::string> lines;
  // Nine lines: the opening, the six shared lines, the # line and the closing line fill rows 13 to
  // 21 of a box from row 12 to 22.
  if (profit_and_loss) {
    lines.push_back(Hu("A fk. számlák illetve eredménykimutatás sorok összevonására van lehetöség."));
    lines.insert(lines.end(), middle.begin(), middle.end());
    lines.push_back(Hu("Az eredménykimutatás sorokat az összevonásnál a sorszám elötti  #  jelzi."));
    lines.push_back(last);
    TextBox(run, 12, 22, lines);
    return;
  }
  // Eleven lines (opening, six shared, three more, closing) fill rows 13 to 23, which is why this
  // box runs to row 24.
  lines.push_back(Hu("A számlák, számlacsoportok illetve mérlegsorok összevonására van lehetöség."));
  lines.insert(lines.end(), middle.begin(), middle.end());
  for (const std::string& l : Lines({
           "A  H csak ha tartozik egyenleg az eszköz, illetve csak ha követel egyenleg a",
           "forrás oldalon jelent. Zárójelben () az együtt kezelendö főkönyvi számok.",
           "A mérlegsorokat az összevonásnál a sorszám elötti  #  jelzi.",
       })) {
    lines.push_back(l);
  }
  lines.push_back(last);
  TextBox(run, 12, 24, lines);
}

void MalgkivHelp(const app::Run& run) {
  // Two lines on rows 13 and 14 of a box from row 12 to 15.
  TextBox(run, 12, 15,
          Lines({"Az algoritmusba beírt csoportokból kimaradó  konkrét főkönyvi számok  fel-",
                 "sorolása vesszövel elválasztva és a végén is vesszö."}));
}

void MenuHelp(const app::Run& run) {
  const ScreenSettings& s = run.screen;
  Screen& scr = Console::Get().screen();
  const Attr a = StdAttr(s.SZINHELP);
  // A three-row box at the bottom of the screen, from MXS-2 to MXS; the text goes on its middle
  // row.
  scr.Box({s.MXS - 2, 0, s.MXS, s.MXO}, kFrameSingle, a, ' ');
  const std::string text = Hu("Választás ") + "\x18" + " vagy " + "\x19" + Hu(" majd ENTER , vagy a menüpont száma");
  // Centred by byte count: for MXO 79 and a 50-byte text, (80 - 50) / 2 = 15. A text wider than
  // the screen gives a negative value, which the max clamps to column 1.
  scr.Put(s.MXS - 1, std::max((s.MXO + 1 - static_cast<int>(text.size())) / 2, 1), text, a);
  ScreenName name("HELP menu");
  Console::Get().WaitKey({.hot_keys = false});
}

}  // namespace help_internal
}  // namespace zv::entry
