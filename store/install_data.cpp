// The installation data that is small enough to read in the source: VAT
// codes, street types, the standard chart of accounts and the journals.
// Texts are UTF-8 here; the installer converts them to code page 852.
// The postcode list is data/IRSZAM.csv (see LoadPostcodes).
#include "store/install.h"

#include "util/cp852.h"

namespace zv::store {

std::vector<InstallUser> DefaultUsers() {
  return {{.US = "01", .AZON = Cp852Literal("Könyvelő"), .JOGSZ = "1"}};
}

// The order matters: the first three codes valid in a year give the rate
// columns of the VAT reports (27, 18 and 5 % from 2012 on), and the
// compensation-surcharge codes must be the last two valid codes.  The table
// has no first year of validity, so the historic rates only carry their
// last year; they are placed after the current ones.
std::vector<VatCode> VatCodes() {
  return {
      {"27", "27 % általános adókulcs", "", "HVK", ""},
      {"18", "18 % kedvezményes adókulcs", "", "HVK", ""},
      {"5 ", "5 % kedvezményes adókulcs", "", "HVK", ""},
      {"0 ", "0 % adómérték", "", "HVK", ""},
      {"AM", "Tárgyi adómentes", "", "HVK", ""},
      {"AJ", "Alanyi adómentes", "", "HVK", ""},
      {"EU", "Közösségen belüli adómentes", "", "HVK", ""},
      {"EX", "Export, harmadik országba", "", "HVK", ""},
      {"FO", "Fordított adózás", "", "HVK", ""},
      {"KH", "Áfa törvény hatályán kívüli", "", "HVK", ""},
      {"NV", "Nem visszaigényelhető áfa", "", "K", ""},
      {"25", "25 % általános adókulcs", "2011", "HVK", ""},
      {"20", "20 % általános adókulcs", "2009", "HVK", ""},
      {"15", "15 % kedvezményes adókulcs", "2006", "HVK", ""},
      {"7 ", "7 % kompenzációs felár", "", "K", "K"},
      {"12", "12 % kompenzációs felár", "", "K", "K"},
  };
}

std::vector<std::string_view> StreetTypes() {
  return {
      "utca",     "út",        "útja",     "utcája",   "tér",       "tere",     "körút",
      "sugárút",  "köz",       "sor",      "fasor",    "sétány",    "rakpart",  "lépcső",
      "park",     "liget",     "dűlő",     "dűlőút",   "dűlősor",   "tanya",    "tanyák",
      "major",    "telep",     "lakótelep", "lakópark", "udvar",    "híd",      "kert",
      "kertsor",  "körönd",    "körtér",   "főtér",    "lejtő",     "lejáró",   "ösvény",
      "part",     "puszta",    "sikátor",  "sziget",   "szőlőhegy", "tető",     "zug",
      "hegy",     "hegyhát",   "határsor", "határút",  "átjáró",    "alagút",   "árok",
      "bástya",   "erdő",      "erdősor",  "gát",      "kapu",      "kilátó",   "kör",
      "mélyút",   "negyed",    "pincesor", "rét",      "sarok",     "völgy",    "zsilip",
      "akna",     "alsósor",   "felsősor", "forduló",  "elágazás",  "kikötő",   "oldal",
      "üdülőpart", "üdülősor",
  };
}

// A standard chart for a company keeping total-cost-method books: the
// accounts most companies use, three digits each; a company opens its own
// analytic accounts (partners, bank accounts) beside them.
std::vector<ChartAccount> StandardChart() {
  return {
      // 1 Befektetett eszközök
      {"112", "Vagyoni értékű jogok"},
      {"113", "Szellemi termékek"},
      {"114", "Üzleti vagy cégérték"},
      {"118", "Immateriális javak terv szerinti écs."},
      {"119", "Immateriális javak terven felüli écs."},
      {"121", "Telkek, földterületek"},
      {"122", "Épületek, épületrészek, tulajdoni hányadok"},
      {"123", "Egyéb építmények"},
      {"128", "Ingatlanok terv szerinti értékcsökkenése"},
      {"131", "Termelő gépek, berendezések"},
      {"138", "Műszaki gépek terv szerinti értékcsökkenése"},
      {"141", "Üzemi (üzleti) berendezések, felszerelések"},
      {"142", "Egyéb járművek"},
      {"143", "Irodai, igazgatási berendezések"},
      {"144", "Számítástechnikai eszközök"},
      {"148", "Egyéb berendezések terv szerinti écs."},
      {"161", "Befejezetlen beruházások"},
      {"162", "Felújítások"},
      {"171", "Tartós részesedés kapcsolt vállalkozásban"},
      {"191", "Hosszú lejáratú kölcsönök"},
      // 2 Készletek
      {"211", "Nyers- és alapanyagok"},
      {"212", "Segédanyagok"},
      {"217", "Egyéb anyagok"},
      {"231", "Befejezetlen termelés"},
      {"251", "Késztermékek"},
      {"261", "Kereskedelmi áruk"},
      {"271", "Közvetített szolgáltatások"},
      {"281", "Betétdíjas göngyölegek"},
      // 3 Követelések, pénzügyi eszközök
      {"311", "Belföldi követelések (vevők)"},
      {"312", "Külföldi követelések (vevők)"},
      {"319", "Követelések értékvesztése"},
      {"341", "Váltókövetelések"},
      {"351", "Immateriális javakra adott előlegek"},
      {"352", "Beruházásokra adott előlegek"},
      {"353", "Készletekre adott előlegek"},
      {"361", "Munkavállalókkal szembeni követelések"},
      {"363", "Költségvetési követelések"},
      {"368", "Különféle egyéb követelések"},
      {"373", "Forgatási célú értékpapírok"},
      {"381", "Pénztár"},
      {"382", "Valutapénztár"},
      {"384", "Elszámolási betétszámla"},
      {"385", "Elkülönített betétszámlák"},
      {"386", "Devizabetétszámla"},
      {"387", "Elektronikus pénzeszközök"},
      {"389", "Átvezetési számla"},
      {"391", "Bevételek aktív időbeli elhatárolása"},
      {"392", "Költségek aktív időbeli elhatárolása"},
      {"393", "Halasztott ráfordítások"},
      // 4 Saját tőke, céltartalékok, kötelezettségek
      {"411", "Jegyzett tőke"},
      {"412", "Tőketartalék"},
      {"413", "Eredménytartalék"},
      {"414", "Lekötött tartalék"},
      {"417", "Értékelési tartalék"},
      {"419", "Adózott eredmény"},
      {"421", "Céltartalék a várható kötelezettségekre"},
      {"441", "Hosszú lejáratra kapott kölcsönök"},
      {"444", "Beruházási és fejlesztési hitelek"},
      {"449", "Egyéb hosszú lejáratú kötelezettségek"},
      {"451", "Rövid lejáratú kölcsönök"},
      {"452", "Rövid lejáratú hitelek"},
      {"453", "Vevőktől kapott előlegek"},
      {"454", "Belföldi szállítók"},
      {"455", "Beruházási szállítók"},
      {"456", "Külföldi szállítók"},
      {"461", "Társasági adó elszámolása"},
      {"462", "Személyi jövedelemadó elszámolása"},
      {"463", "Költségvetési befizetési kötelezettségek"},
      {"466", "Előzetesen felszámított általános forgalmi adó"},
      {"467", "Fizetendő általános forgalmi adó"},
      {"468", "Általános forgalmi adó elszámolási számla"},
      {"469", "Helyi adók elszámolási számla"},
      {"471", "Jövedelemelszámolási számla"},
      {"472", "Fel nem vett járandóságok"},
      {"473", "Társadalombiztosítási kötelezettségek"},
      {"479", "Munkavállalókkal kapcsolatos egyéb kötelezettség"},
      {"481", "Bevételek passzív időbeli elhatárolása"},
      {"482", "Költségek passzív időbeli elhatárolása"},
      {"483", "Halasztott bevételek"},
      {"491", "Nyitómérleg számla"},
      {"492", "Zárómérleg számla"},
      {"493", "Adózott eredmény elszámolási számla"},
      // 5 Költségnemek
      {"511", "Vásárolt anyagok költségei"},
      {"512", "Villamosenergia-költség"},
      {"513", "Gáz- és távhőköltség"},
      {"514", "Üzemanyag-költség"},
      {"515", "Irodaszer, nyomtatvány"},
      {"516", "Kis értékű tárgyi eszközök"},
      {"519", "Egyéb anyagköltség"},
      {"521", "Szállítási, rakodási költségek"},
      {"522", "Bérleti díjak"},
      {"523", "Javítási, karbantartási költségek"},
      {"524", "Hirdetés, reklám"},
      {"525", "Oktatás, továbbképzés"},
      {"526", "Utazási és kiküldetési költségek"},
      {"527", "Postai és távközlési költségek"},
      {"528", "Könyvviteli, jogi, tanácsadói díjak"},
      {"529", "Egyéb igénybe vett szolgáltatások"},
      {"531", "Hatósági díjak, illetékek"},
      {"532", "Pénzügyi szolgáltatások díjai"},
      {"533", "Biztosítási díjak"},
      {"539", "Egyéb szolgáltatások"},
      {"541", "Bérköltség"},
      {"551", "Személyi jellegű egyéb kifizetések"},
      {"561", "Szociális hozzájárulási adó"},
      {"569", "Egyéb bérjárulékok"},
      {"571", "Terv szerinti értékcsökkenési leírás"},
      {"581", "Saját termelésű készletek állományváltozása"},
      {"582", "Saját előállítású eszközök aktivált értéke"},
      {"591", "Költségnem ellenszámla"},
      // 6-7 Általános költségek, tevékenységek költségei
      {"611", "Üzemi általános költségek"},
      {"671", "Értékesítési költségek"},
      {"681", "Igazgatási költségek"},
      {"691", "Egyéb általános költségek"},
      {"711", "Kereskedelmi tevékenység költségei"},
      {"721", "Szolgáltató tevékenység költségei"},
      // 8 Értékesítés elszámolt költségei és ráfordítások
      {"811", "Anyagköltség"},
      {"812", "Igénybe vett szolgáltatások értéke"},
      {"813", "Egyéb szolgáltatások értéke"},
      {"814", "Eladott áruk beszerzési értéke"},
      {"815", "Eladott (közvetített) szolgáltatások értéke"},
      {"821", "Bérköltség"},
      {"822", "Személyi jellegű egyéb kifizetések"},
      {"823", "Bérjárulékok"},
      {"831", "Értékcsökkenési leírás"},
      {"861", "Értékesített tárgyi eszközök könyv szerinti értéke"},
      {"866", "Céltartalék képzése"},
      {"867", "Ráfordításként elszámolt adók, illetékek"},
      {"868", "Bírságok, kötbérek, késedelmi kamatok"},
      {"869", "Különféle egyéb ráfordítások"},
      {"873", "Fizetendő kamatok és kamatjellegű ráfordítások"},
      {"876", "Árfolyamveszteségek"},
      {"879", "Egyéb pénzügyi ráfordítások"},
      {"891", "Társasági adó"},
      // 9 Értékesítés árbevétele, bevételek
      {"911", "Belföldi áruértékesítés árbevétele"},
      {"912", "Belföldi szolgáltatás árbevétele"},
      {"931", "Közösségen belüli értékesítés árbevétele"},
      {"932", "Export értékesítés árbevétele"},
      {"961", "Értékesített tárgyi eszközök ellenértéke"},
      {"966", "Céltartalék felhasználása"},
      {"969", "Különféle egyéb bevételek"},
      {"971", "Kapott osztalék és részesedés"},
      {"973", "Kapott kamatok és kamatjellegű bevételek"},
      {"976", "Árfolyamnyereségek"},
      {"979", "Egyéb pénzügyi bevételek"},
  };
}

std::vector<JournalDef> StandardJournals() {
  return {
      {"0", "Nyitó", {"491"}},
      {"1", "Bank", {"384", "386"}},
      {"2", "Pénztár", {"381", "382"}},
      {"3", "Vegyes", {}},
      {"4", "Költségnem", {}},
      {"5", "Kimenő", {"311", "312"}},
      {"6", "Bejövő", {"454", "455", "456"}},
      {"7", "Záró", {"492", "493"}},
  };
}

}  // namespace zv::store
