#include "app/value_lists.h"

#include <algorithm>
#include <initializer_list>

#include "app/run.h"
#include "util/cp852.h"
#include "util/text.h"

namespace zv::app {
namespace {

std::vector<std::string> List(std::initializer_list<std::string_view> utf8) {
  std::vector<std::string> out;
  out.reserve(utf8.size());
  for (std::string_view s : utf8) out.push_back(Cp852Literal(s));
  return out;
}

// The widest pick list that fits at column 2 of the 80-column screen inside
// its frame; first elements that set the width of a list are padded to at
// most this (the comparability list shows the same width).
constexpr int kPickWidth = 75;

// Pads the first element to the width of the longest, within kPickWidth.
void PadFirstToWidest(std::vector<std::string>& list) {
  size_t widest = 0;
  for (const std::string& s : list) widest = std::max(widest, s.size());
  int width = static_cast<int>(std::min(widest, static_cast<size_t>(kPickWidth)));
  if (!list.empty() && static_cast<int>(list[0].size()) < width) list[0] = PadRight(list[0], width);
}

struct TariffCode {
  std::string_view code;
  std::string_view description;
};

// Goods under domestic reverse charge, by customs tariff code.
constexpr TariffCode kVtsz[] = {
    {"1001", "Búza és kétszeres"},
    {"1002", "Rozs"},
    {"1004", "Zab"},
    {"1003", "Árpa"},
    {"1005", "Kukorica"},
    {"10089010", "Triticale"},
    {"120600", "Napraforgó-mag, törve is"},
    {"1205", "Repce- vagy olajrepcemag, törve is"},
    {"1201", "Szójabab, törve is"},
    {"7208", "(7208)Síkhengerelt..."},
    {"7209", "(7209)Síkhengerelt..."},
    {"7210", "(7210)Síkhengerelt..."},
    {"7211", "(7211)Síkhengerelt..."},
    {"7212", "(7212)Síkhengerelt..."},
    {"7213", "Melegen hengerelt rúd vasból vagy ötvözetlen acélból,..."},
    {"7214", "Más rúd vasból vagy ötvözetlen acélból, kovácsolva..."},
    {"7215", "Más rúd vasból vagy ötvözetlen acélból"},
    {"7216", "Szögvas, idomvas és szelvény vasból vagy nem ötvözött acélból"},
    {"7217", "Huzal vasból vagy ötvözetlen acélból"},
    {"7304-ből", "Varrat nélküli cső és üreges profil vasból vagy nem ötvözött acé..."},
    {"7306-ból", "Más cső és üreges profil vasból vagy nem ötvözött acélból (pl..."},
    {"731420", "Rács, sodronyfonat, és kerítésfonat a keresztezéseknél hegeszt..."},
};

std::vector<std::string> KvtszList() {
  std::vector<std::string> out;
  for (const TariffCode& t : kVtsz) {
    out.push_back(PadRight(Cp852Literal(t.code), 9) + Cp852Literal(t.description));
  }
  // The first element sets the width of the pick list.
  out[0] = PadRight(out[0], 71);
  return out;
}

}  // namespace

int FindInValueList(const std::vector<std::string>& list, std::string_view value) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (StartsWith(list[i], value)) return static_cast<int>(i);
  }
  return -1;
}

bool InValueList(const std::vector<std::string>& list, std::string_view value) {
  return FindInValueList(list, value) >= 0;
}

std::vector<std::string> KnaploList(bool elktgn) {
  std::vector<std::string> out = List({
      "0  Nyitó       N ",
      "1  Bank        B ",
      "2  Pénztár     P ",
      "3  Vegyes      V ",
      "4 -Költségnem -K ",
      "5  Kimenő      O ",
      "6  Bejövő      I ",
      "7  Záró        Z ",
  });
  if (elktgn) {
    out.push_back(Cp852Literal("8 -Ktghely    -H "));
    out.push_back(Cp852Literal("9 -Ktgviselő  -S "));
  }
  return out;
}

int KndbFor(bool elktgn) { return elktgn ? 10 : 8; }

std::string TombosFor(std::string_view muev) {
  std::string out =
      "fokszam,ellenszla,ktgnem,vszfoksz,dkfoksz,krfoksz,jell,szt,naplo,vsznev,ef,fktip,von,bt,rend,rip,bf,erkim,"
      "alad,bse,bsm,agyak,tkl,eks,rdh,pes,kfar,eohas,bkmin,bktip,aktip,rbs,akasz,vtsz,dvz,dfk,kisa,kor,vmny,";
  if (muev >= std::string_view("2013")) out += "afakulcs,velo,";
  return out;
}

std::string DbeditesFor(bool egyses) {
  std::string out =
      "bizszam,gyuk,bankkisz,szamsz,sor,irszam,lirszam,virszam,birszam,kirszam,kozterj,lkozterj,vkozterj,bkozterj,"
      "kkozterj,hosszusz,darf,";
  if (egyses) out += "egyseg,";
  out += "sablonn,";
  return out;
}

void TOMBOK(Run& run) {
  Variables& v = run.vars;
  const std::string_view muev = run.MUEV;
  const bool elktgn = run.company.ELKTGN;

  v.SetList("KNAPLO", KnaploList(elktgn));
  run.KNDB = KndbFor(elktgn);

  v.SetList("KALAD", List({"FAL  fizetendő alap", "FAD  fizetendő adó", "LAL  levonható alap", "LAD  levonható adó"}));
  v.SetList("KAGYAK", List({"H    havi      ", "N    negyedéves", "E    éves"}));
  v.SetList("KBT", List({"   normál    ", "E  EVA alany ", "U  EU tag    ", "K  külföldi  ", "N  NATO      ",
                         "P  PHARE, .. ", "I  import    ", "S  s.beruház.", "T  támogatás ", "L  különleges",
                         "G  egyéb     "}));
  v.SetList("KVELO", List({"                            ", "TV teljes előleges végszámla", "VE végszámlán előleg"}));
  v.SetList("KREND", List({"   automatikus    ", "I  kézi párosítás "}));
  for (std::string_view name : {"KRDH", "KKFAR", "KPFES", "KAKASZ", "KKISA"}) {
    v.SetList(name, List({"   nem ", "I  igen"}));
  }
  for (std::string_view name : {"KRBS", "KBTMJ"}) {
    v.SetList(name, List({"   igen", "I  igen", "N  nem "}));
  }
  if (muev >= std::string_view("2021")) {
    v.SetList("KKOR", List({"  ", "KT"}));
  } else {
    v.SetList("KKOR", List({"  ", "K ", "KT"}));
  }
  v.SetList("KTKL", List({"   tömör", "T  tömör", "K  külön"}));
  v.SetList("KEKS", List({"   két sor", "K  kétsor", "E  egy sor"}));
  if (muev >= std::string_view("2006")) {
    v.SetList("KRIP", List({"                         ", "2   második áfa fk.szám  ", "V   EU szállító adóalap  "}));
  } else {
    // Before 2006 non-deductible VAT was still a posting variant of its own.
    v.SetList("KRIP", List({"                         ", "2   második áfa fk.szám  ", "NV  nem visszaigényelhetö",
                            "V   EU szállító adóalap  "}));
  }
  v.SetList("KFKTIP", List({"    Tételes   ", "O   Összevont "}));
  v.SetList("KJELL", List({"T   Tartozik ", "K   Követel  "}));
  v.SetList("KVON", List({"    Nem összevont      ", "F   Főkönyvi számra    ", "E   Ellenszámla számra "}));
  v.SetList("KEF", List({"E   Eszközök          ", "F   Források          ", "K   Eredménykimutatás "}));
  v.SetList("KSZT", List({"S   Szállító        ", "SS  Szállitó stornó ", "V   Vevö            ", "VS  Vevö stornó     "}));
  v.SetList("KBF", List({"01  éves beszámoló                   ", "02  egyszerűsített éves beszámoló",
                         "03  sajátos egyszerűsített éves besz.", "00  régi"}));
  v.SetList("KERKIM", List({"OA  összköltség eljárással A típus     ", "OB  összköltség eljárással B típus     ",
                            "FA  forgalom költség eljárással A típus", "FB  forgalom költség eljárással B típus"}));
  v.SetList("KEOHAS",
            List({"I   Az Sztv. szerinti összehasonlíthatóság biztosított.                    ",
                  "N   Az Sztv. szerinti összehasonlíthatóság nem biztosított. Ennek oka a kiegészítő mellékletben "
                  "kerül részletezésre.",
                  "U   Nincsenek, újonnan alakult vállalkozás."}));
  std::vector<std::string> kbkmin;
  if (muev >= std::string_view("2016")) {
    kbkmin = List({"T   Társaság törvényes képviseletét ellátó személy",
                   "K   Megbízás alapján eljáró könyvvizsgáló, könyvelő",
                   "A   Munkaviszonyban álló képviseleti jogosultsággal rendelkező nagykorú tag, vagy alkalmazott"});
  } else {
    kbkmin = List({"T   TÖRVÉNYES (SZERVEZETI) KÉPVISELŐ", "K   KÖNYVELŐ",
                   "S   SZÁMVITELI SZOLGÁLTATÁSRA JOGOSULT TÁRSASÁG MEGHATALMAZOTTJA"});
  }
  PadFirstToWidest(kbkmin);
  v.SetList("KBKMIN", std::move(kbkmin));
  v.SetList("KBKTIP", List({"J   Beszámoló aláírására jogosult első személlyel megegyező", "M   Magyarországi"}));
  v.SetList("KAKTIP", List({"J   Beszámoló aláírására jogosult első személlyel megegyező",
                            "B   Beadványt megküldő személlyel megegyező", "M   Magyarországi", "K   Külföldi"}));
  v.SetList("KVMNY", List({"                  ", "2   beírt 2. nyelv", "A   angol         ", "N   német         "}));
  v.SetList("KDVZ", List({"EUR", "GBP", "USD", "CHF"}));
  // The bank-import parameter tables the year change carries over.
  v.SetList("IBPAR", List({"K_OTPX", "K_OTPD", "K_RAID", "K_RAIT", "K_KHBD"}));
  v.SetList("KVTSZ", KvtszList());

  run.STNAMES = print::SavedLists();
  run.TOMBOS = TombosFor(muev);
  run.DBEDITES = DbeditesFor(run.company.EGYSES);
}

}  // namespace zv::app
