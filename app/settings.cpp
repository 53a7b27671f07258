#include "app/settings.h"

#include <filesystem>
#include <system_error>

#include "app/run.h"
#include "util/cp852.h"
#include "util/text.h"

namespace zv::app {
namespace {

// A character constant of the record image; "" when it is missing or is not
// a text.
std::string XText(const Run& run, std::string_view name) { return run.vars.Text(name); }

int XInt(const Run& run, std::string_view name) {
  const xbase::Value* v = run.vars.Find(name);
  return v != nullptr && v->is_numeric() ? static_cast<int>(v->num().ToInt()) : 0;
}

bool Empty(std::string_view text) { return AllTrim(text).empty(); }

// The rate written in two positions, as STR(rate, 2) writes it.
std::string Rate2(int rate) { return PadLeft(std::to_string(rate), 2); }

// The answer folder of the online invoice client, made when missing; the
// failure names the folder for the accountant.
Status MakeOsaxml(const Run& run, DerivedSettings& s) {
  const std::string cannot = Cp852Literal("Nem hozható létre az OSAXML mappa: ");
  auto cur = CURDIR(run.paths);
  if (!cur.ok()) {
    s.XMLKNYV.clear();
    return Status(cur.status().code(), cannot + Utf8ToCp852BestEffort(cur.status().message()));
  }
  s.XMLKNYV = cur->empty() ? "\\OSAXML" : "\\" + *cur + "\\OSAXML";
  auto host = run.paths.Map(s.XMLKNYV);
  if (!host.ok()) return Status(host.status().code(), cannot + s.XMLKNYV);
  std::error_code ec;
  if (std::filesystem::is_directory(*host, ec)) return Status::Ok();
  std::filesystem::create_directory(*host, ec);
  // create_directory does not report a file of that name as an error.
  if (!ec && !std::filesystem::is_directory(*host, ec)) ec = std::make_error_code(std::errc::file_exists);
  if (ec) return IoError(cannot + s.XMLKNYV + " (" + Utf8ToCp852BestEffort(ec.message()) + ")");
  return Status::Ok();
}

// The text of a field, or "" when the table has no such field.
Result<std::string> TextField(xbase::Table& table, int field) {
  if (field < 0) return std::string();
  ZV_ASSIGN_OR_RETURN(xbase::Value v, table.Get(field));
  return v.is_char() ? v.str() : std::string();
}

}  // namespace

Result<std::vector<AfaKodRecord>> ReadAfakod(xbase::Table& table) {
  const int mk = table.FieldIndex("MK");
  if (mk < 0) return Corrupt(table.name() + ": no field MK");
  const int leiras = table.FieldIndex("LEIRAS"), vege = table.FieldIndex("VEGE"), hvk = table.FieldIndex("HVK"),
            kf = table.FieldIndex("KF");
  std::vector<AfaKodRecord> out;
  const uint32_t count = table.RecCount();
  for (uint32_t r = 1; r <= count; ++r) {
    ZV_RETURN_IF_ERROR(table.Go(r));
    if (table.Deleted()) continue;
    AfaKodRecord rec;
    ZV_ASSIGN_OR_RETURN(rec.MK, TextField(table, mk));
    ZV_ASSIGN_OR_RETURN(rec.LEIRAS, TextField(table, leiras));
    ZV_ASSIGN_OR_RETURN(rec.VEGE, TextField(table, vege));
    ZV_ASSIGN_OR_RETURN(rec.HVK, TextField(table, hvk));
    ZV_ASSIGN_OR_RETURN(rec.KF, TextField(table, kf));
    out.push_back(std::move(rec));
  }
  return out;
}

int VatRate(std::string_view code) {
  std::string_view s = code.substr(0, 2);
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  int value = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') value = value * 10 + (s[i++] - '0');
  return negative ? -value : value;
}

Status BuildVatCodeTables(const std::vector<AfaKodRecord>& afakod, std::string_view muev, std::string_view kfelr,
                          VatCodeTables* out) {
  *out = VatCodeTables();
  const bool surcharge = kfelr == "I";
  std::vector<std::string> codes;
  for (const AfaKodRecord& r : afakod) {
    const bool in_year = Empty(r.VEGE) || muev <= std::string_view(r.VEGE);
    const bool in_ledger = r.HVK.find('K') != std::string::npos;
    if (!in_year || !in_ledger) continue;
    if (!surcharge && !Empty(r.KF)) continue;
    codes.push_back(r.MK);
    out->KAFAKULCS.push_back(r.MK + " " + r.LEIRAS);
    if (VatRate(r.MK) != 0) out->NAFASZ += r.MK + ",";
    out->MAGYAR += r.MK + ",";
  }
  out->KAFN = static_cast<int>(out->KAFAKULCS.size());
  out->TSZAZ = {" 70%      ", " 100%-70% ", " 50%      ", " 100%-50% "};

  const int kafn = out->KAFN;
  if (kafn < 3) {
    return BadInput(Cp852Literal("Az áfakódok között kevesebb mint három érvényes van erre az évre (") +
                    std::string(muev) + "): " + std::to_string(kafn));
  }

  // Entries 1-6: gross and net of the first three codes; then the further
  // codes as they stand; with surcharge purchases the last two codes come
  // back at the end as surcharge entries instead of plain ones.
  const int tafn = kafn + 3 + (surcharge ? 2 : 0);
  out->TAFN = tafn;
  out->TAFK.assign(static_cast<size_t>(tafn), 0);
  out->TAFA.assign(static_cast<size_t>(tafn), std::string());
  auto tafk = [&](int i) -> int& { return out->TAFK[static_cast<size_t>(i - 1)]; };
  auto tafa = [&](int i) -> std::string& { return out->TAFA[static_cast<size_t>(i - 1)]; };
  auto rate_of = [&](int i) { return VatRate(out->KAFAKULCS[static_cast<size_t>(i - 1)]); };

  for (int k = 1; k <= 3; ++k) {
    const int r = rate_of(k);
    tafk(2 * k - 1) = r;
    tafk(2 * k) = r;
    tafa(2 * k - 1) = Cp852Literal("össz-") + Rate2(r) + " %";
    tafa(2 * k) = "alap+" + Rate2(r) + " %";
  }
  tafa(1) = PadRight(tafa(1), 26);
  const int last_plain = surcharge ? kafn - 2 : kafn;
  for (int i = 4; i <= last_plain; ++i) tafa(i + 3) = Left(out->KAFAKULCS[static_cast<size_t>(i - 1)], 26);
  if (surcharge) {
    const std::string felar = Cp852Literal(" % komp. felár");
    const int pairs[2][2] = {{tafn - 3, kafn - 1}, {tafn - 1, kafn}};
    for (const auto& p : pairs) {
      const int r = rate_of(p[1]);
      tafk(p[0]) = r;
      tafk(p[0] + 1) = r;
      tafa(p[0]) = Cp852Literal("össz-") + Rate2(r) + felar;
      tafa(p[0] + 1) = "alap+" + Rate2(r) + felar;
    }
  }
  return Status::Ok();
}

Result<std::string> CURDIR(const PathMapper& paths) {
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) return IoError("no current directory: " + ec.message());
  const char drive = paths.current_drive();
  std::filesystem::path root = paths.DriveRoot(drive);
  if (root.empty()) return NotFound(std::string("drive ") + drive + ": is not mapped");
  cwd = std::filesystem::weakly_canonical(cwd, ec);
  root = std::filesystem::weakly_canonical(root, ec);
  std::filesystem::path rel = cwd.lexically_relative(root);
  if (rel.empty() || *rel.begin() == "..") {
    return NotFound("the current directory " + cwd.string() + " is not on drive " + drive + ":");
  }
  std::string out;
  for (const auto& part : rel) {
    if (part == ".") continue;
    if (!out.empty()) out += "\\";
    out += Utf8ToCp852BestEffort(part.string());
  }
  return out;
}

Status BEALLIT(Run& run, const std::vector<AfaKodRecord>& afakod) {
  DerivedSettings s;
  const std::string_view muev = run.MUEV;

  s.KBFAFA = XText(run, "XBFAFA");
  s.KVIAFA = XText(run, "XVIAFA");
  s.AFAFOK = Left(s.KBFAFA, 3) + "," + Left(s.KVIAFA, 3) + "," + AllTrim(XText(run, "XAFASZ1")) + "," +
             AllTrim(XText(run, "XAFASZ2")) + "," + AllTrim(XText(run, "XAFASZ3"));
  const std::string agyak = XText(run, "XAGYAK");
  s.AFABEVS = !Empty(agyak);
  s.FORDOS = agyak == "H" || agyak == "N";
  s.KTGATV = XText(run, "XKTGVE1");
  s.KTGATV2 = XText(run, "XKTGVE2");
  s.HATHET = "67" + AllTrim(XText(run, "XHH"));
  s.OTOS = "5" + AllTrim(XText(run, "XOT"));
  s.KFELR = XText(run, "XKFAR");
  s.KFOSSZ = XText(run, "XFOSSZ");
  s.KRDHK = XText(run, "XRDH");
  s.UEKHO = XText(run, "XEUEK");
  s.KBTMJ = XText(run, "XBTMJ");
  s.KBP1 = XInt(run, "XBP1");
  s.KBP2 = XInt(run, "XBP2");
  s.KBP3 = XInt(run, "XBP3");
  s.KBP4 = XInt(run, "XBP4");
  s.KBP5 = XInt(run, "XBP5");
  s.KBP6 = XInt(run, "XBP6");
  s.KELLENSZLA1 = XText(run, "XELLENSZLA1");
  s.KELLENSZLA2 = XText(run, "XELLENSZLA2");
  s.KKRFOKSZ = XText(run, "XKRFOKSZ");
  s.KVFKH = XInt(run, "XVFKH");
  s.PSIZE = 1;
  const std::string bf = XText(run, "XBF");
  s.KBFAJ = Empty(bf) ? "02" : bf;
  s.UJMERLS = s.KBFAJ != "00";
  const std::string merlt = XText(run, "XMERLT");
  s.KMERLT = Empty(merlt) ? "A" : merlt;
  const std::string erkim = XText(run, "XERKIM");
  s.KERKI = Empty(erkim) ? "OA" : erkim;

  // Currency handling: from 2020 the constants decide alone; before, the
  // company register's currency also switches it on.
  const bool dvz1 = !Empty(XText(run, "XDVZ1"));
  run.company.DEVES = muev >= std::string_view("2020") ? dvz1 : (dvz1 || run.company.DEV);
  s.VALUTAS = run.company.DEVES && muev >= std::string_view("2020");
  s.BISMP = XText(run, "XPFES") == "I";

  const std::string adoszam = XText(run, "XADOSZAM");
  s.CEGADO = Left(adoszam, 8);
  s.CVIDA = Right(adoszam, 6);

  s.KOZADOE2 = ",AT,BE,BG,CY,CZ,DK,GB,EE,FI,FR,EL,NL,HR,IE,PL,LV,LT,LU,MT,DE,IT,PT,RO,ES,SE,SK,SI,";
  s.EADOMENT = "KH,NV,AK,AJ,FO,0 ,";

  Status osaxml = MakeOsaxml(run, s);
  run.settings = std::move(s);

  Status vat = BuildVatCodeTables(afakod, muev, run.settings.KFELR, &run.vat);
  // F1 on the VAT code field offers the code list.
  run.vars.SetList("KAFAKULCS", run.vat.KAFAKULCS);
  for (const Status* failed : {&osaxml, &vat}) {
    if (!failed->ok()) run.settings.problems.push_back(failed->message());
  }
  return !osaxml.ok() ? osaxml : vat;
}

}  // namespace zv::app
