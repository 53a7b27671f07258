#include "app/menu_tree.h"

#include <algorithm>
#include <array>

#include "app/run.h"
#include "util/cp852.h"
#include "util/text.h"

namespace zv::app {
namespace {

using C = MenuCond;
constexpr char N = arrow::kNothing;
constexpr char V = arrow::kLeave;
constexpr char B = arrow::kPrevTop;
constexpr char J = arrow::kNextTop;

// The tables name only what differs from the defaults of each member.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

// The menus.  Level 1 is the top bar.
constexpr MenuSpec kMenus[] = {
    {.id = "TOP", .title = "Főmenü", .level = 1, .start = 2},
    {.id = "TORZS", .title = "Törzsadatok", .left = N, .right = J, .closed_to_rights0 = true},
    {.id = "TABLA", .title = "Törzsadatok / táblák", .level = 3, .start = 2},
    {.id = "KONST", .title = "Törzsadatok / Konstansok, MNB", .level = 3},
    {.id = "SZOVEG", .title = "Törzsadatok / Szövegek, sablonok", .level = 3},
    {.id = "FORG",
     .title = "Forgalom",
     .left = B,
     .right = J,
     .closed_to_rights0 = true,
     .table = {2, "fkforw", "FORGALOM", "sorsz"}},
    {.id = "BEOLV", .title = "Forgalom / Bizonylat beolvasás", .level = 3},
    {.id = "LISTA", .title = "Forgalom / Lista, böngészés", .level = 3},
    {.id = "PENZTAR", .title = "Forgalom / Pénztári bizonylatok", .level = 3},
    {.id = "AFA", .title = "Forgalom / Számla áfa kimutatás", .level = 3, .start = 2},
    {.id = "BEVALL", .title = "Forgalom / áfa bevallás", .level = 3, .start = 2, .back_after_op = true},
    {.id = "EGYEB", .title = "Forgalom / Egyéb sz. kimutatás", .level = 3},
    {.id = "KONYV", .title = "Könyvelés", .left = B, .right = J, .closed_to_rights0 = true},
    {.id = "MENTES", .title = "Könyvelés / állomány kezelés", .level = 3},
    {.id = "KIMUT", .title = "Kimutatások", .left = B, .right = J},
    {.id = "EGYKIM", .title = "Kimutatások / Egyéb kimutatások", .level = 3},
    {.id = "BESZ", .title = "Kimutatások / Beszámoló", .level = 3},
    {.id = "SEGED", .title = "Segédletek", .left = B, .right = N, .closed_to_rights0 = true},
};

// The items, menu by menu, in the order they are shown.
constexpr MenuItemSpec kItems[] = {
    // The top bar.
    {.menu = "TOP", .text = " Törzsadatok ", .hint = "Főkönyvi számok, napló gyűjtök, mérleg algoritmus, konstansok",
     .opens = "TORZS"},
    {.menu = "TOP", .text = " Forgalom ", .hint = "Bizonylatok felvitele, keresése, számla listák, ÁFA...",
     .opens = "FORG"},
    {.menu = "TOP", .text = " Könyvelés ", .hint = "Könyvelés főkönyvi számlákra", .opens = "KONYV"},
    {.menu = "TOP", .text = " Kimutatások ", .hint = "Számlalap, kivonat, kivonat összesítő, beszámoló",
     .opens = "KIMUT"},
    {.menu = "TOP", .text = " Segédletek ", .hint = "Listák nyomtatása, megtekintése, törlése, új év kezdés",
     .opens = "SEGED"},
    {.menu = "TOP", .text = " Vége ", .operation = kLeave},

    // Törzsadatok.
    {.menu = "TORZS", .text = "1  Főkönyvi számok", .opens = "TABLA",
     .table = {1, "fkszam", "Főkönyvi számok", "fokszam"}},
    {.menu = "TORZS", .text = "2  Főkönyvi naplók", .hint = "Idősoros naplók kódja, besorlás", .opens = "TABLA",
     .table = {5, "fknagy", "Főkönyvi naplók", "naplo"}},
    {.menu = "TORZS", .text = "3  Mérleg algoritmus", .hint = "Mérleg algoritmus", .opens = "TABLA",
     .table = {6, "fkmerl", "Mérleg {KMERLT}", "sor", "rn"}},
    {.menu = "TORZS", .text = "4  Eredménykim. alg.", .hint = "Eredménykimutatás algoritmus", .opens = "TABLA",
     .table = {7, "fkerki", "Eredménykimutatás {KERKI}", "sor"}},
    {.menu = "TORZS", .text = "5  Konstansok, MNB",
     .hint = "Konstansok, cégadatok bevalláshoz; Banki import paraméter; MNB árfolyam", .opens = "KONST"},
    {.menu = "TORZS", .text = "6  {GYNV}kódok", .enabled = C::kGyuk, .opens = "TABLA",
     .table = {4, "fkgyuk", "{GYNV}kódok", "gyuk"}},
    {.menu = "TORZS", .text = "7  Szövegek, sablonok", .hint = "Szövegkonstans, F3-F7, Könyvelési sablon",
     .opens = "SZOVEG"},
    {.menu = "TORZS", .text = "8  Változások leírása", .operation = "VALTOZAS"},
    {.menu = "TORZS", .text = "0  Előző menü", .operation = kBack},

    // The menu of a master table; items 4-7 only for the chart of accounts.
    {.menu = "TABLA", .text = "1  Felvitel", .operation = "TABLA_FELVITEL", .runs_when = C::kNotJournals},
    {.menu = "TABLA", .text = "2  Keresés, módosítás", .operation = "TABLA_KERESES"},
    {.menu = "TABLA", .text = "3  Lista", .operation = "TABLA_LISTA"},
    {.menu = "TABLA", .text = "4  Nyitó adatok listája", .exists = C::kChartOfAccounts, .operation = "NYITOLISTA"},
    {.menu = "TABLA", .text = "5  Havi össz. nullázása", .exists = C::kChartOfAccounts, .operation = "HAVINULLAZ"},
    {.menu = "TABLA", .text = "6  Főkönyvi szám csere", .exists = C::kChartOfAccounts, .operation = "FKSZAMCSER"},
    {.menu = "TABLA", .text = "7  Automatikus nyitás",
     .hint = "Nyitás forgalom generálása előző évből m.sz. eredmény nélkül", .exists = C::kChartOfAccounts,
     .operation = "AUTONYITAS"},
    {.menu = "TABLA", .text = "0  Előző menü", .operation = kBack},

    {.menu = "KONST", .text = "1  Konstansok", .hint = "Cég, ÁFA bevallás, Online Beszámoló", .operation = "KONSTBE",
     .table = {8, "konst", "Konstansok", ""}},
    {.menu = "KONST", .text = "2  e-Bank import paraméter", .operation = "IMPBANK", .argument = "K"},
    {.menu = "KONST", .text = "3  Deviza árfolyamok", .enabled = C::kDeves, .operation = "MNBBONG",
     .table = {10, "mnb", "MNB árfolyam ", "adatum"}},
    {.menu = "KONST", .text = "4  MNB árfolyam beolvasás", .hint = "Teljes év betöltése az \\KORVANT\\REZUZUR\\MNB.CSV-ből",
     .enabled = C::kDeves, .operation = "MNBBEOLV"},
    {.menu = "KONST", .text = "0  Előző menü", .operation = kBack},

    {.menu = "SZOVEG", .text = "1  Szövegkonstans", .operation = "SZOVEGKONST"},
    {.menu = "SZOVEG", .text = "2  F3-F8", .operation = "FKEYMOD"},
    {.menu = "SZOVEG", .text = "3  Sablon", .operation = "SABLONBONG"},
    {.menu = "SZOVEG", .text = "0  Előző menü", .operation = kBack},

    // Forgalom: a separator line is drawn above item 6 by TMENUZ.
    {.menu = "FORG", .text = "1  Felvitel", .operation = "FELVITEL", .JAR2 = "Felvitel"},
    {.menu = "FORG", .text = "2  Keresés, módosítás", .operation = "KERESES", .JAR2 = "Keresés"},
    {.menu = "FORG", .text = "3  Bizonylat beolvasás", .hint = "Analitikából feladás, OSzA számlák, e-bank import, sablon",
     .opens = "BEOLV"},
    {.menu = "FORG", .text = "4  Lista, böngészés", .opens = "LISTA"},
    {.menu = "FORG", .text = "5  Pénztári bizonylatok", .opens = "PENZTAR", .runs_when = C::kPbiz},
    {.menu = "FORG", .text = "6  Számla áfa kimutatás", .enabled = C::kInvoices, .opens = "AFA"},
    {.menu = "FORG", .text = "7  {EV}65 áfa bevallás", .hint = "{EV}65, {EV}A60 áfa hó szerint",
     .enabled = C::kInvoicesFrom2013, .opens = "BEVALL"},
    {.menu = "FORG", .text = "8  Egyéb sz. kimutatás",
     .hint = "Kiegyenlítetlen számlák, sorszám ellenörzés, kisadózók forgalma", .enabled = C::kInvoices,
     .opens = "EGYEB"},
    {.menu = "FORG", .text = "0  Előző menü", .operation = kBack},

    {.menu = "BEOLV", .text = "1  Feladás analitikából", .hint = "Korvant: Bér, pénzügy, készlet, tárgyi eszköz feladás",
     .operation = "FELADAS", .before = "XSORSZ"},
    {.menu = "BEOLV", .text = "2  Átvét számláz,raktár", .hint = "Korvant: Számlázás, raktár számlák átvétele",
     .operation = "ATVETSZR", .before = "XSORSZ"},
    {.menu = "BEOLV", .text = "3  Kimenő OSzA számla", .hint = "NAV kimenő (vevő) számlák", .operation = "OSZA_OSAVEVO",
     .before = "XSORSZ"},
    {.menu = "BEOLV", .text = "4  Bejövő OSzA számla", .hint = "NAV bejövő (szállító) számlák", .operation = "OSZA_OSASZALL",
     .before = "XSORSZ"},
    {.menu = "BEOLV", .text = "5  e-Bank import", .hint = "Opció - {CKOZOS}{CKONYVTAR}\\BANKIMP\\{MUEV}",
     .operation = "IMPBANK", .argument = "I", .before = "XSORSZ"},
    {.menu = "BEOLV", .text = "6  AhEAsz számla be", .hint = "XML beolvasás AhEAsz-ból", .operation = "AHEASZXML"},
    {.menu = "BEOLV", .text = "7  Sablon", .operation = "SABLON"},
    {.menu = "BEOLV", .text = "0  Előző menü", .operation = kBack},

    {.menu = "LISTA", .text = "1  Forgalom (munka) lista", .operation = "NAPILISTA", .argument = "MUNKA"},
    {.menu = "LISTA", .text = "2  Forg. (könyvelt) lista", .operation = "NAPILISTA", .argument = "KONYVELT"},
    {.menu = "LISTA", .text = "3  Bizonylat", .operation = "KBIZNYOM"},
    {.menu = "LISTA", .text = "4  Böngészés (munka)", .operation = "BONGESZ", .argument = "MUNKA"},
    {.menu = "LISTA", .text = "5  Böngészés (könyvelt)", .operation = "BONGESZ", .argument = "KONYVELT"},
    {.menu = "LISTA", .text = "6  Devizaszámla, v.pénztár", .enabled = C::kValutas, .operation = "DEVIZABP"},
    {.menu = "LISTA", .text = "0  Előző menü", .operation = kBack},

    {.menu = "PENZTAR", .text = "1  Pénztárbizonylat", .operation = "PBIZNYOM"},
    {.menu = "PENZTAR", .text = "2  Pénztárjelentés", .operation = "PJELENT"},
    {.menu = "PENZTAR", .text = "3  Napi pénztár egyenleg", .operation = "NAPIEGYEN"},
    {.menu = "PENZTAR", .text = "4  Pb. sorszámok", .operation = "PBSORSZ"},
    {.menu = "PENZTAR", .text = "0  Előző menü", .operation = kBack},

    // The item number goes to AFALIST as FAHO.
    {.menu = "AFA", .text = "1  Forgalom hó szerint", .operation = "AFALIST", .argument = "1",
     .runs_when = C::kFrom2013, .refused = "De hol van a tavalyi hó?"},
    {.menu = "AFA", .text = "2  Az áfa hó szerint", .operation = "AFALIST", .argument = "2",
     .runs_when = C::kFrom2013, .refused = "De hol van a tavalyi hó?"},
    {.menu = "AFA", .text = "3  Forgalom hó, más áfa hó", .operation = "AFALIST", .argument = "3",
     .runs_when = C::kFrom2013, .refused = "De hol van a tavalyi hó?"},
    {.menu = "AFA", .text = "4  Az áfa hó, más forg. hó", .operation = "AFALIST", .argument = "4",
     .runs_when = C::kFrom2013, .refused = "De hol van a tavalyi hó?"},
    {.menu = "AFA", .text = "5  Ellenőrzés", .hint = "áfa: alap-AL, adó-AD", .enabled = C::kFrom2013,
     .operation = "AFAELL"},
    {.menu = "AFA", .text = "6  OSS lista", .enabled = C::kOssAccount, .operation = "OSSLISTA"},
    {.menu = "AFA", .text = "0  Előző menü", .operation = kBack},

    {.menu = "BEVALL", .text = "1  {EV}65 gyűjtés, XML", .hint = "Bevallás időszakra, XML, lista",
     .enabled = C::kAfabevs, .operation = "A65", .argument = "GYJTS"},
    {.menu = "BEVALL", .text = "2  {EV}65 matatás, XML", .hint = "Bevallás időszak rekord XML és lista",
     .enabled = C::kAfabevs, .operation = "A65"},
    {.menu = "BEVALL", .text = "3  {EV}65 csak lista", .hint = "Bevallás időszak rekord lista", .enabled = C::kAfabevs,
     .operation = "A65", .argument = "CSAKL"},
    {.menu = "BEVALL", .text = "4  {EV}65 halmoz.lista", .hint = "Időszakra halmozás és lista",
     .enabled = C::kAfabevs, .operation = "A65", .argument = "HALMLIS"},
    {.menu = "BEVALL", .text = "5  {EV}65 böngészés", .enabled = C::kAfabevs, .operation = "A65BONG"},
    {.menu = "BEVALL", .text = "6  {EV}A60 bevall. XML", .hint = "XML", .enabled = C::kAfabevs, .operation = "AA60"},
    {.menu = "BEVALL", .text = "0  Előző menü", .operation = kBack},

    {.menu = "EGYEB", .text = "1  Kiegyenlítetlen számlák", .operation = "PAROSIT"},
    {.menu = "EGYEB", .text = "2  Számlák sorszám ellenőrz.", .hint = "Tombolázás", .operation = "TOMBOLA"},
    {.menu = "EGYEB", .text = "3  Kisadózó szállító számlák", .enabled = C::kFrom2020, .operation = "KISASZ"},
    {.menu = "EGYEB", .text = "0  Előző menü", .operation = kBack},

    {.menu = "KONYV", .text = "1  Főkönyvi számlákra könyvelés", .operation = "KONYVEL"},
    {.menu = "KONYV", .text = "{SEP}"},
    {.menu = "KONYV", .text = "3  Könyvelés állomány kezelés", .hint = "Mentés, vissza", .opens = "MENTES"},
    {.menu = "KONYV", .text = "0  Előző menü", .operation = kBack},

    {.menu = "MENTES", .text = "1  Könyvelés előtti adatmentés", .hint = "Tárolás winchesterre", .operation = "LEMENTES"},
    {.menu = "MENTES", .text = "2  Könyv. előtti mentés vissza", .hint = "Visszatöltés winchesterről és kilépés",
     .operation = "VISSZA"},
    {.menu = "MENTES", .text = "3  Könyvelés felnyitása", .hint = "Az eddig könyvelt állományok felnyitása",
     .operation = "FELNYIT"},
    {.menu = "MENTES", .text = "0  Előző menü", .operation = kBack},

    {.menu = "KIMUT", .text = "1  Főkönyvi számlalap", .operation = "SZAMLALAP"},
    {.menu = "KIMUT", .text = "2  Főkönyvi kivonat", .operation = "KIVONAT"},
    {.menu = "KIMUT", .text = "3  Főkönyvi kivonat összesítő", .operation = "KIVOSSZ"},
    {.menu = "KIMUT", .text = "4  Egyéb kimutatások", .hint = "Főkönyvi számlák forgalma, adott havi naplók, terv - tény",
     .opens = "EGYKIM"},
    {.menu = "KIMUT", .text = "5  Beszámoló", .hint = "Eredménykimutatás, mérleg, {KEV}EB", .opens = "BESZ"},
    {.menu = "KIMUT", .text = "6  Audit XML", .hint = "Adatexport - főkönyvi tételek", .operation = "AUDITXML"},
    {.menu = "KIMUT", .text = "0  Előző menü", .operation = kBack},

    {.menu = "EGYKIM", .text = "1  Főkönyvi számlák forgalma", .operation = "SZAMLAFORG"},
    {.menu = "EGYKIM", .text = "2  Adott havi naplók", .operation = "AHNAPLOK"},
    {.menu = "EGYKIM", .text = "3  Terv - tény elemzés", .operation = "TERVTENY"},
    {.menu = "EGYKIM", .text = "4  Költségkódra gyűjtött lista", .enabled = C::kKtgnLista, .operation = "KTGNLISTA"},
    {.menu = "EGYKIM", .text = "5  Gyűjtökódra gyűjtött lista", .enabled = C::kMgi, .operation = "GYUKLISTA"},
    {.menu = "EGYKIM", .text = "0  Előző menü", .operation = kBack},

    {.menu = "BESZ", .text = "1  Eredménykimutatás", .operation = "MERLEG", .argument = "E"},
    {.menu = "BESZ", .text = "2  Mérleg", .operation = "MERLEG", .argument = "M"},
    {.menu = "BESZ", .text = "3  OBR .XML", .enabled = C::kUjmerls, .exists = C::kFrom2016, .operation = "OBR"},
    {.menu = "BESZ", .text = "3  {KEV}EB-{KBFAJ} XML", .enabled = C::kUjmerls, .exists = C::kBefore2016,
     .operation = "A12EB"},
    {.menu = "BESZ", .text = "0  Előző menü", .operation = kBack},

    // The utilities menu.
    {.menu = "SEGED", .text = "1  Listák kezelése", .hint = "Utoljára készült listák kezelése", .operation = "NYOMI",
     .marked = true},
    {.menu = "SEGED", .text = "2  Indexelés, karbantartás", .operation = "KARBANTART"},
    {.menu = "SEGED", .text = "3  Fk.szám, mérleg másolás", .hint = "Be- illetve kimásolás", .operation = "FKMASOL"},
    {.menu = "SEGED", .text = "4  Következő év kezdése", .operation = "UJEV"},
    {.menu = "SEGED", .text = "0  Előző  menü", .operation = kBack},
};

#pragma GCC diagnostic pop

bool YearFrom(const Run& run, std::string_view year) { return run.MUEV >= year; }

}  // namespace

std::span<const MenuSpec> MenuSpecs() { return kMenus; }
std::span<const MenuItemSpec> MenuItemSpecs() { return kItems; }

const MenuSpec* FindMenu(std::string_view id) {
  for (const MenuSpec& m : kMenus) {
    if (m.id == id) return &m;
  }
  return nullptr;
}

bool Holds(const Run& run, MenuCond cond) {
  const CompanySwitches& c = run.company;
  switch (cond) {
    case C::kAlways: return true;
    case C::kGyuk: return c.MGI || c.EGYSES;
    case C::kDeves: return c.DEVES;
    case C::kInvoices: return !c.NSZAML;
    case C::kInvoicesFrom2013: return !c.NSZAML && YearFrom(run, "2013");
    case C::kFrom2013: return YearFrom(run, "2013");
    case C::kFrom2016: return YearFrom(run, "2016");
    case C::kBefore2016: return !YearFrom(run, "2016");
    case C::kFrom2020: return YearFrom(run, "2020");
    case C::kOssAccount: return !AllTrim(run.vars.Text("XOSSAFAFK")).empty();
    case C::kAfabevs: return run.settings.AFABEVS;
    case C::kValutas: return run.settings.VALUTAS;
    case C::kKtgnLista: return !c.EGYSZ || c.MSZAMOS;
    case C::kMgi: return c.MGI;
    case C::kUjmerls: return run.settings.UJMERLS;
    case C::kPbiz: return c.PBIZ;
    case C::kChartOfAccounts: return run.table.ALLOMANY == 1;
    case C::kNotJournals: return run.table.ALLOMANY != 5;
  }
  return false;
}

std::string MenuText(const Run& run, std::string_view utf8) {
  std::string text = Cp852Literal(utf8);
  const std::pair<std::string_view, const std::string*> values[] = {
      {"{EV}", &run.EV},         {"{KEV}", &run.KEV},
      {"{MUEV}", &run.MUEV},     {"{GYNV}", &run.GYNV},
      {"{KBFAJ}", &run.settings.KBFAJ}, {"{KMERLT}", &run.settings.KMERLT},
      {"{KERKI}", &run.settings.KERKI}, {"{CKOZOS}", &run.CKOZOS},
      {"{CKONYVTAR}", &run.CKONYVTAR},
  };
  for (const auto& [name, value] : values) {
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value->size())) {
      text.replace(at, name.size(), *value);
    }
  }
  return text;
}

TableContext ContextOf(const Run& run, const TableSpec& spec) {
  TableContext t = run.table;
  t.ALLOMANY = spec.ALLOMANY;
  t.AKTALL = std::string(spec.AKTALL);
  t.AKTNEV = MenuText(run, spec.AKTNEV);
  t.AKTIND = std::string(!spec.AKTIND_2016.empty() && YearFrom(run, "2016") ? spec.AKTIND_2016 : spec.AKTIND);
  return t;
}

BuiltMenu BuildMenu(const Run& run, std::string_view id) {
  BuiltMenu built;
  built.spec = FindMenu(id);
  std::vector<std::string> texts;
  for (const MenuItemSpec& item : kItems) {
    if (item.menu != id || !Holds(run, item.exists)) continue;
    built.rows.push_back(&item);
    texts.push_back(item.text == "{SEP}" ? std::string() : MenuText(run, item.text));
  }
  const bool top = built.spec != nullptr && built.spec->level == 1;
  size_t width = 0;
  for (const std::string& t : texts) width = std::max(width, t.size());
  for (size_t i = 0; i < built.rows.size(); ++i) {
    const MenuItemSpec& item = *built.rows[i];
    MenuItem m;
    m.hint = MenuText(run, item.hint);
    m.enabled = Holds(run, item.enabled);
    if (top) {
      m.text = texts[i];
    } else if (item.text == "{SEP}") {
      // A line of the item's width that cannot be chosen.
      m.text = Replicate("\xC4", static_cast<int>(width) + 2);
      m.enabled = false;
    } else {
      const bool mark = !item.opens.empty() || item.marked;
      m.text = " " + PadRight(texts[i], static_cast<int>(width)) + (mark ? "\x10" : " ");
    }
    built.items.push_back(std::move(m));
  }
  return built;
}

}  // namespace zv::app
