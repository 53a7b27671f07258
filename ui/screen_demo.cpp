#include "ui/screen_demo.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "term/console.h"
#include "term/ncurses_console.h"
#include "ui/browse.h"
#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/menu.h"
#include "ui/picklist.h"
#include "ui/progress.h"
#include "ui/toolkit.h"
#include "ui/viewer.h"
#include "util/cp852.h"
#include "util/text.h"

namespace zv {
namespace {

// Source texts are UTF-8; the screen is code page 852.
std::string T(const char* utf8) { return Utf8ToCp852Lossy(utf8).value_or("?"); }

std::vector<MenuItem> Menu(std::initializer_list<std::tuple<const char*, bool, bool, const char*>> list) {
  size_t width = 0;
  for (const auto& [text, enabled, sub, hint] : list) width = std::max(width, T(text).size() + 2);
  std::vector<MenuItem> out;
  for (const auto& [text, enabled, sub, hint] : list) {
    std::string t = PadRight(" " + T(text), static_cast<int>(width) - 1) + (sub ? "\x10" : " ");
    out.push_back({t, enabled, T(hint)});
  }
  return out;
}

void MainScreen(const ScreenSettings& s) {
  Screen& scr = Console::Get().screen();
  KEPALAP(s, s.SZINALAP);
  scr.Box({0, 0, s.MXS - 1, s.MXO}, kFrameDouble, StdAttr(s.SZINALAP));
  scr.Put(s.MXS - 1, 1, "V5.23", StdAttr(s.SZINALAP));
  Attr title = StdAttr(s.ISZINK);
  scr.Fill({0, 0, 0, s.MXO}, ' ', title);
  scr.Put(0, 0, T("Zarevov 2024.03. Próba Péter"), title);
  std::string cn = T("Árvíztűrő Tükörfúrógép Kft.");
  scr.Put(0, (s.MXO + 1 - static_cast<int>(cn.size()) + 12) / 2, cn, title);
  scr.Put(0, s.MXO - 10, "2024.03.15", title);
}

// A voucher-line form in the system's colours, with the Esc box, the page
// keys and F2 typing a stored text.
void VoucherForm(const ScreenSettings& s) {
  Console& con = Console::Get();
  Screen& scr = con.screen();
  SavedRegion saved = scr.SaveAll();
  scr.Clear(StdAttr(s.SZINK));
  INFO(s, {"FORGALOM", "Felvitel", "2024", "03", T("Árvíztűrő Tükörfúrógép Kft.")});
  scr.Box({1, 0, s.MXS - 1, s.MXO}, kFrameSingle, StdAttr(s.SZINKERET));
  Attr label = StdAttr(s.SZINK);
  scr.Put(2, 2, T("Napló:"), label);
  scr.Put(2, 35, T("Hónap:"), label);
  scr.Put(4, 2, "Bizonylat:", label);
  scr.Put(4, 61, T("Dátum:"), label);
  scr.Put(6, 2, T("Megnevezés:"), label);
  scr.Put(8, 2, "Fk. szla :", label);
  scr.Put(10, 2, "Ellenszla:", label);
  scr.Put(14, 2, T("Összeg:"), label);
  scr.Put(17, 2, T("Adószám:"), label);
  scr.Put(s.MXS, 0, T("Adat bevitele ...   F1 napló  F2 szöveg  PgDn végig  Alt+P  Esc"), StdAttr(s.SZINK));
  std::string naplo = " ", honap = "03", biz(6, ' '), szoveg(30, ' '), jell = " ", fok(8, ' '), ell(8, ' ');
  std::string ado(11, ' ');
  Date datum = Date::FromYmd(2024, 3, 15).value_or(Date());
  Decimal ertek;
  Form f(s.SZING, "FELVITEL");
  f.Text(2, 9, "XNAPLO", &naplo).Valid([&](Form&, FormField&) {
    std::string name = naplo == "1" ? " Bank " : naplo == "3" ? " Vegyes " : naplo == " " ? "" : " ? ";
    scr.Put(2, 15, PadRight(name, 12), StdAttr(s.SZINTABLA));
    return naplo == " " || naplo == "1" || naplo == "3" || con.last_key().code == key::kUp;
  });
  f.Text(2, 42, "XHONAP", &honap, "##");
  f.Text(4, 15, "XBIZSZAM", &biz).Valid([](Form&, FormField& fld) { return JOBB(*fld.text()); });
  f.DateField(4, 68, "XDATUM", &datum);
  f.Text(6, 15, "XSZOVEG", &szoveg);
  f.Text(8, 13, "XJELL", &jell, "!").Valid([&](Form&, FormField&) {
    if (con.last_key().code == key::kUp) return true;
    if (jell != "T" && jell != "K") return false;
    scr.Put(10, 13, jell == "T" ? "K" : "T", StdAttr(s.SZINTABLA));
    return true;
  });
  f.Text(8, 15, "XFOKSZAM", &fok);
  f.Text(10, 15, "XELLENSZLA", &ell);
  f.Number(14, 10, "XERTEK", &ertek, "@KE 999,999,999,999");
  f.Text(17, 11, "XADOSZAM", &ado, "@R 99999999-9-99");
  HotKeys& hk = con.hot_keys();
  hk.Bind(key::F(2), "SZOVKONST", [](HotKeyContext& ctx) {
    if (ctx.target && ctx.target->Type() == 'C') ctx.target->Assign(T("Bankköltség március"));
  });
  // F1 on the journal field: a pick list whose choice is typed into it.
  hk.Bind(key::F(1), "HELP", [&s](HotKeyContext& ctx) {
    if (!ctx.target || ctx.target->VariableName() != "XNAPLO") return;
    Screen& sc = ctx.console.screen();
    SavedRegion under = sc.Save({3, 20, 12, 42});
    sc.Box({3, 20, 11, 40}, kFrameSingle, StdAttr(s.SZINHELP), ' ');
    BOXSHADOW(3, 20, 11, 40);
    std::vector<PickItem> items = {{T("0 Nyitó")}, {"1 Bank"}, {T("2 Pénztár")}, {"3 Vegyes"},
                                   {T("4 Költségnem"), false}, {T("5 Kimenő")}, {T("6 Bejövő")}};
    PickListOptions o;
    o.area = {4, 21, 10, 39};
    o.colour = s.SZINHELP;
    int chosen = PickList(items, o);
    sc.Restore(under);
    if (chosen) ctx.console.PushText(items[static_cast<size_t>(chosen - 1)].text.substr(0, 1));
  });
  for (;;) {
    ReadOptions o;
    o.on_esc = [] { return KIKI(); };
    FormResult r = f.Read(o);
    if (r.how == FormExit::kEsc) break;
    if (JOKER(s)) {
      ALU(s, T("Tárolva: ") + AllTrim(biz) + " " + ertek.ToString() + " Ft");
      break;
    }
  }
  hk.Unbind(key::F(2));
  hk.Unbind(key::F(1));
  scr.Restore(saved);
}

struct Line {
  std::string biz, datum, szoveg, fok, ell, ertek;
};

class LineSource : public RowSource {
 public:
  explicit LineSource(std::vector<Line>& rows) : rows_(rows) {}
  bool Empty() override { return rows_.empty(); }
  void GoTop() override { at_ = 0; }
  void GoBottom() override { at_ = rows_.empty() ? 0 : static_cast<int>(rows_.size()) - 1; }
  int Skip(int n) override {
    int to = std::clamp(at_ + n, 0, std::max(static_cast<int>(rows_.size()) - 1, 0));
    int moved = to - at_;
    at_ = to;
    return moved;
  }
  Line& row() { return rows_[static_cast<size_t>(at_)]; }

 private:
  std::vector<Line>& rows_;
  int at_ = 0;
};

void Grid(const ScreenSettings& s) {
  Console& con = Console::Get();
  Screen& scr = con.screen();
  SavedRegion saved = scr.SaveAll();
  std::vector<Line> rows;
  const char* texts[] = {"Bankköltség", "Árbevétel", "Szállítói kifizetés", "Bér átutalás", "Pénztár feltöltés"};
  for (int i = 1; i <= 40; ++i) {
    char biz[16], datum[16], ertek[24];
    std::snprintf(biz, sizeof biz, "OTP%03d", i);
    std::snprintf(datum, sizeof datum, "2024.03.%02d", (i % 28) + 1);
    std::snprintf(ertek, sizeof ertek, "%d", 1000 * i + 250);
    rows.push_back({biz, datum, PadRight(T(texts[i % 5]), 20), "384", i % 2 ? "5291" : "311", ertek});
  }
  LineSource src(rows);
  Attr a = StdAttr(s.SZINDBE);
  scr.Fill({3, 0, s.MXS - 1, s.MXO}, ' ', a);
  scr.Box({3, 0, s.MXS - 2, s.MXO}, kFrameDouble, a);
  scr.Fill({s.MXS, 0, s.MXS, s.MXO}, ' ', StdAttr(s.SZINK));
  scr.Put(s.MXS, 32, T("Esc  -  kilépés"), StdAttr(s.SZINK));
  auto amount = [&] { return Transform(*Decimal::Parse(src.row().ertek), "@E 999,999,999"); };
  BrowseGrid grid(src,
                  {{"BIZSZAM", 7, [&] { return src.row().biz; }},
                   {"DATUM", 10, [&] { return src.row().datum; }},
                   {"SZOVEG", 20, [&] { return src.row().szoveg; }},
                   {"FOKSZAM", 8, [&] { return src.row().fok; }},
                   {"ELLENSZLA", 9, [&] { return src.row().ell; }},
                   {"ERTEK", 11, amount}},
                  {4, 1, s.MXS - 3, s.MXO - 1}, s.SZINDBE);
  grid.Run([&](GridMode mode, int column, const Key& k, BrowseGrid& g) -> int {
    if (mode == GridMode::kIdle) return kGridContinue;
    if (k.code == key::kEsc) return kGridEnd;
    if (mode == GridMode::kBottom && column == 1) {
      int MFEL = 2;
      INEM(s, "Uj rekord", MFEL);
      if (MFEL == 1) {
        rows.push_back({"OTP" + std::to_string(rows.size() + 1), "2024.03.31", std::string(20, ' '), "", "", "0"});
        g.GoBottom();
      }
      scr.Fill({s.MXS, 0, s.MXS, s.MXO}, ' ', StdAttr(s.SZINK));
      return kGridRedraw;
    }
    if (mode == GridMode::kException && column == 3 && (k.code == key::kEnter || k.IsChar())) {
      if (k.IsChar()) con.PushKey(k);
      Form cell(s.ISZINK + "," + s.ISZINK, "cell");
      cell.Text(g.CellRow(), g.CellCol(3), "SZOVEG", &src.row().szoveg);
      scr.SetCursorShape(CursorShape::kNormal);
      cell.Read();
      con.PushKey(key::kRight);
      return kGridRedraw;
    }
    return kGridContinue;
  });
  scr.Restore(saved);
}

void Picks(const ScreenSettings& s) {
  Screen& scr = Console::Get().screen();
  SavedRegion saved = scr.SaveAll();
  std::vector<PickItem> items = {{T("0 Nyitó")},   {"1 Bank"},         {T("2 Pénztár")},     {"3 Vegyes"},
                                 {T("4 Költségnem"), false}, {T("5 Kimenő")}, {T("6 Bejövő")}, {T("7 Záró")},
                                 {"8 Ktghely", false},       {T("9 Ktgviselő"), false}};
  scr.Box({6, 30, 13, 50}, kFrameSingle, StdAttr(s.SZINHELP), ' ');
  BOXSHADOW(6, 30, 13, 50);
  PickListOptions o;
  o.area = {7, 31, 12, 49};
  o.colour = s.SZINHELP;
  int chosen = PickList(items, o);
  scr.Restore(saved);
  if (chosen) ALU(s, T("Választott: ") + items[static_cast<size_t>(chosen - 1)].text);
}

void Progress(const ScreenSettings& s) {
  {
    IndexProgressBox box(s, T("Forgalom indexelése"), 3000);
    for (int i = 0; i < 30; ++i) {
      box.Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
  }
  ProgressBarView bar(s);
  bar.Open(" Irogatok ...");
  for (int i = 1; i <= 51; ++i) {
    bar.Fill(i);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  bar.Close();
}

void Viewer(const ScreenSettings& s) {
  std::string prn = "\x1BP\x0F";
  for (int page = 1; page <= 3; ++page) {
    if (page > 1) prn += "\f\r";
    prn += T("FŐKÖNYV   Árvíztűrő Tükörfúrógép Kft.") + "                             Lapszám    " +
           std::to_string(page) + "\r\n";
    prn += T("                         Főkönyvi kivonat") + "\r\n";
    prn += std::string(80, static_cast<char>(kChHLine)) + "\r\n";
    for (int i = 1; i <= 50; ++i) {
      char line[120];
      std::snprintf(line, sizeof line, "%03d%05d  Sz\xA0mla %-30d %15s %15s", page, i * 10, i, "1.234.567",
                    "89.012");
      prn += std::string(line) + "\r\n";
    }
  }
  prn += "\x12\x1BP\r\f\r";
  ViewLines(s, "kivona00.prn", PrintFileLines(prn));
}

void KeyTester(const ScreenSettings& s) {
  Console& con = Console::Get();
  Screen& scr = con.screen();
  SavedRegion saved = scr.SaveAll();
  Attr a = StdAttr(s.SZINHELP);
  scr.Box({5, 10, 15, 69}, kFrameDouble, a, ' ');
  scr.Put(5, 28, T(" Billentyűk, egér "), a);
  scr.Put(7, 12, T("Nyomjon billentyűt vagy kattintson; kétszer Esc: vége."), a);
  std::vector<std::string> seen;
  int escapes = 0;
  for (;;) {
    Key k = con.WaitKey({.accept_mouse = true, .hot_keys = false});
    escapes = k.code == key::kEsc ? escapes + 1 : 0;
    if (escapes == 2) break;
    seen.push_back(KeyName(k));
    if (seen.size() > 6) seen.erase(seen.begin());
    for (int i = 0; i < 6; ++i) {
      std::string t = i < static_cast<int>(seen.size()) ? T(seen[static_cast<size_t>(i)].c_str()) : "";
      scr.Put(8 + i, 14, PadRight(t, 50), i + 1 == static_cast<int>(seen.size()) ? StdAttr("bg+/b") : a);
    }
  }
  scr.Restore(saved);
}

}  // namespace

int RunScreenDemo(bool large_screen) {
  ScreenSettings s = ScreenSettings::For(large_screen, "1", "");
  Console& con = Console::Get();
  Status st = con.Install(MakeTerminalBackend(), s.MXS + 1, s.MXO + 1);
  if (!st.ok()) {
    std::fprintf(stderr, "zarevov: %s\n", st.message().c_str());
    return 1;
  }
  con.SetTitle("Korvant_F\x8Bk\x94nyv");
  BindPageKeys(s);
  // A hot key that works while menus and forms wait.
  con.hot_keys().Bind(key::Alt('P'), "PEGYEN", [&s](HotKeyContext& ctx) {
    SavedRegion row = ctx.console.screen().Save({s.MXS, 0, s.MXS, s.MXO});
    ALU(s, T("Alt+P: pénztár egyenleg (bemutató)") +
               (ctx.target ? T(", mező: ") + ctx.target->VariableName() : std::string()));
    ctx.console.screen().Restore(row);
  });
  MainScreen(s);
  MenuState m;
  const std::vector<MenuItem> top = {
      {T(" Törzsadatok "), true, T("Főkönyvi számok, napló gyűjtök, mérleg algoritmus, konstansok")},
      {T(" Forgalom "), true, T("Bizonylatok felvitele, keresése, számla listák, ÁFA...")},
      {T(" Könyvelés "), true, T("Könyvelés főkönyvi számlákra")},
      {T(" Kimutatások "), true, T("Számlalap, kivonat, kivonat összesítő, beszámoló")},
      {T(" Segédletek "), true, T("Listák nyomtatása, megtekintése, törlése, új év kezdés")},
      {T(" Vége "), true, ""}};
  for (;;) {
    int t = TopBar(s, m, top);
    if (t == 0 || t == 6) break;
    for (;;) {
      con.screen().Restore(m.SC1);
      int c = 0;
      switch (t) {
        case 1:
          m.MTOMB = Menu({{"1  Főkönyvi számok", true, true, ""},
                          {"2  Főkönyvi naplók", true, true, "Idősoros naplók kódja, besorlás"},
                          {"6  Gyűjtökódok", false, true, ""},
                          {"8  Billentyűpróba", true, false, "Billentyűk és egérkattintások kiírása"},
                          {"0  Előző menü", true, false, ""}});
          c = TMENUZ(s, m, 2, m.MENU1, arrow::kNothing, arrow::kNextTop);
          if (c == 1 || c == 2) {
            for (;;) {
              con.screen().Restore(m.SC2);
              m.MTOMB = Menu({{"1  Felvitel", true, false, ""},
                              {"2  Keresés, módosítás", true, false, ""},
                              {"3  Lista", true, false, ""},
                              {"0  Előző menü", true, false, ""}});
              int c3 = TMENUZ(s, m, 3, m.MENU2, arrow::kLeave, arrow::kLeave);
              if (c3 == 0 || c3 == 4) break;
              if (c3 == 1) VoucherForm(s);
              if (c3 == 2) Grid(s);
              if (c3 == 3) Viewer(s);
            }
          }
          if (c == 4) KeyTester(s);
          break;
        case 2:
          m.MTOMB = Menu({{"1  Felvitel", true, false, ""},
                          {"2  Keresés, módosítás", true, false, ""},
                          {"3  Bizonylat beolvasás", true, true, "Analitikából feladás, OSzA számlák, e-bank import"},
                          {"4  Lista, böngészés", true, false, "Böngészés (munka)"},
                          {"5  Pénztári bizonylatok", true, true, ""},
                          {"6  Számla áfa kimutatás", false, true, ""},
                          {"7  2465 áfa bevallás", false, true, ""},
                          {"8  Napló választás", true, false, "Választólista tiltott elemekkel"},
                          {"0  Előző menü", true, false, ""}});
          c = TMENUZ(s, m, 2, m.MENU1, arrow::kPrevTop, arrow::kNextTop);
          if (c == 1) VoucherForm(s);
          if (c == 4) Grid(s);
          if (c == 8) Picks(s);
          break;
        case 3:
          m.MTOMB = Menu({{"1  Főkönyvi számlákra könyvelés", true, false, "Indexelés és folyamatjelző"},
                          {"\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
                           "\xC4\xC4\xC4\xC4\xC4\xC4",
                           false, false, ""},
                          {"3  Könyvelés állomány kezelés", true, true, "Mentés, vissza"},
                          {"0  Előző menü", true, false, ""}});
          c = TMENUZ(s, m, 2, m.MENU1, arrow::kPrevTop, arrow::kNextTop);
          if (c == 1) Progress(s);
          break;
        case 4:
          m.MTOMB = Menu({{"1  Főkönyvi számlalap", true, false, ""},
                          {"2  Főkönyvi kivonat", true, false, "Nyomtatási fájl megtekintése"},
                          {"4  Egyéb kimutatások", true, true, "Főkönyvi számlák forgalma, adott havi naplók"},
                          {"0  Előző menü", true, false, ""}});
          c = TMENUZ(s, m, 2, m.MENU1, arrow::kPrevTop, arrow::kNextTop);
          if (c == 2) Viewer(s);
          if (c == 3) {
            con.screen().Restore(m.SC2);
            m.MTOMB = Menu({{"1  Főkönyvi számlák forgalma", true, false, ""},
                            {"2  Adott havi naplók", true, false, ""},
                            {"3  Terv - tény elemzés", true, false, ""},
                            {"0  Előző menü", true, false, ""}});
            TMENUZ(s, m, 3, m.MENU2, arrow::kLeave, arrow::kLeave);
          }
          break;
        case 5: {
          m.MTOMB = Menu({{"1  Listák kezelése", true, false, "Utoljára készült listák kezelése"},
                          {"2  Hibaüzenet", true, false, "Középre helyezett üzenet gombokkal"},
                          {"0  Előző menü", true, false, ""}});
          c = TMENUZ(s, m, 2, m.MENU1, arrow::kPrevTop, arrow::kNextTop);
          if (c == 1) Viewer(s);
          if (c == 2) {
            int b = MessageBox(s, {T("A nyomtató nem kész!")}, {T("Ujra próbálja"), T("Kilépés")});
            ALU(s, b == 1 ? T("Újra...") : b == 2 ? T("Kilépés") : "Esc");
          }
          break;
        }
        default: break;
      }
      if (c == 0 || c == m.MP()) break;
    }
    con.screen().Restore(m.SC1);
  }
  con.Shutdown();
  return 0;
}

}  // namespace zv
