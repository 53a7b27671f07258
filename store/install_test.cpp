#include "store/install.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

#include "store/catalog.h"
#include "tests/support/testing.h"
#include "util/decimal.h"
#include "util/durable_file.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::store {
namespace {

namespace fs = std::filesystem;
using ::zv::testing::H;
using ::zv::testing::RunProgram;
using ::zv::testing::TempDir;
using xbase::Table;
using xbase::Value;

const fs::path kDataDir = fs::path(ZV_SOURCE_DIR) / "data";
const std::string kInstaller = std::string(ZV_BINARY_DIR) + "/tools/zarevov-install";

using Record = std::map<std::string, Value>;

// Every live record of a table, fields by name.
std::vector<Record> ReadLive(const fs::path& path) {
  auto opened = Table::Open(path, {.read_only = true});
  EXPECT_TRUE(opened.ok()) << path << ": " << opened.status().ToString();
  if (!opened.ok()) return {};
  Table& t = **opened;
  std::vector<Record> records;
  for (uint32_t r = 1; r <= t.RecCount(); ++r) {
    EXPECT_TRUE(t.Go(r).ok());
    if (t.Deleted()) continue;
    Record record;
    for (int f = 0; f < t.field_count(); ++f) record[t.field(f).name] = *t.Get(f);
    records.push_back(std::move(record));
  }
  return records;
}

std::string Str(const Record& r, const std::string& field) { return AllTrim(r.at(field).str()); }

ProductOptions Product(const fs::path& root) {
  ProductOptions o;
  o.root = root;
  o.data_dir = kDataDir;
  return o;
}

CompanyOptions Company(const fs::path& root, std::string dir, int year = 2026, bool demo = false) {
  CompanyOptions o;
  o.root = root;
  o.CEGNEV = H("Minta Kft.");
  o.KONYVTAR = std::move(dir);
  o.year = year;
  o.demo = demo;
  return o;
}

// One installed product root with the demo company, shared by the tests
// that only read it.
class InstalledDemo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    root_ = dir_->path() / "KORVANT";
    ASSERT_TRUE(InstallProduct(Product(root_)).ok());
    auto company = InstallCompany(Company(root_, "minta", 2026, true));
    ASSERT_TRUE(company.ok()) << company.status().ToString();
    year_dir_ = company->year_dir;
  }
  static void TearDownTestSuite() { delete dir_; }

  static inline TempDir* dir_ = nullptr;
  static inline fs::path root_;
  static inline fs::path year_dir_;
};

TEST_F(InstalledDemo, EveryTableWrittenPassesTheOutsideReader) {
  ZV_REQUIRE_ORACLES(oracles);
  int tables = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root_)) {
    if (entry.path().extension() != ".dbf") continue;
    ++tables;
    std::string out;
    EXPECT_EQ(RunProgram({"/usr/bin/python3", (oracles / "dbf_dump.py").string(), entry.path().string()}, &out), 0)
        << entry.path();
    EXPECT_NE(out.find("codepage(byte29)=0x64"), std::string::npos) << entry.path();
  }
  EXPECT_GE(tables, 19);  // five product tables, three in REZUZUR, the company year

  // The reader decodes what we meant: Hungarian text and the record counts.
  std::string param, irszam;
  ASSERT_EQ(RunProgram({"/usr/bin/python3", (oracles / "dbf_dump.py").string(), (root_ / "param.dbf").string()},
                       &param), 0);
  EXPECT_NE(param.find("'01' | 'Könyvelő'"), std::string::npos) << param;
  ASSERT_EQ(RunProgram({"/usr/bin/python3", (oracles / "dbf_dump.py").string(), (root_ / "IRSZAM.dbf").string(),
                        "--limit", "1"}, &irszam), 0);
  auto postcodes = LoadPostcodes(kDataDir / kPostcodeFile);
  ASSERT_TRUE(postcodes.ok());
  EXPECT_NE(irszam.find("records=" + std::to_string(postcodes->size()) + " "), std::string::npos) << irszam;
  EXPECT_NE(irszam.find("'1011' | 'Budapest' | 'I. kerület'"), std::string::npos) << irszam;
}

TEST_F(InstalledDemo, ProductTablesHoldUsersRightsAndTheEmptyRegister) {
  auto param = ReadLive(root_ / "param.dbf");
  ASSERT_EQ(param.size(), 1u);
  EXPECT_EQ(Str(param[0], "US"), "01");
  EXPECT_FALSE(Str(param[0], "AZON").empty());
  EXPECT_EQ(Str(param[0], "NYPORT"), "W");  // a printer setting start-up accepts

  auto prgok = ReadLive(root_ / "prgok.dbf");
  ASSERT_EQ(prgok.size(), 1u);
  EXPECT_EQ(Str(prgok[0], "PRGNEV"), "REZUZUR");
  EXPECT_EQ(Str(prgok[0], "U01"), "1");

  auto fokceg = ReadLive(root_ / "REZUZUR" / "FOKCEG.dbf");
  ASSERT_EQ(fokceg.size(), 1u);  // the demo company
  EXPECT_EQ(Str(fokceg[0], "KONYVTAR"), "MINTA");
  EXPECT_EQ(Str(fokceg[0], "CEGNEV"), H("Minta Kft."));
  EXPECT_TRUE(fokceg[0].at("CEGYSZ").logical());

  std::set<std::string> words;
  for (const auto& r : ReadLive(root_ / "KOZTERJ.dbf")) words.insert(Str(r, "KOZTERJ"));
  for (const char* w : {"utca", "út", "tér", "körút", "köz", "sor", "fasor", "sétány", "rakpart", "lépcső", "park",
                        "dűlő", "tanya", "major"}) {
    EXPECT_TRUE(words.count(H(w))) << w;
  }
}

// The validity rule of the VAT-code tables: VEGE empty or not before the
// year, "K" in HVK, no surcharge mark (surcharge purchases off).
TEST_F(InstalledDemo, VatCodesGiveThreeRatesInEveryYear) {
  auto codes = ReadLive(root_ / "AFAKOD.dbf");
  for (int year = 2013; year <= 2027; ++year) {
    std::vector<std::string> valid, with_surcharge;
    const std::string muev = std::to_string(year);
    for (const auto& c : codes) {
      const std::string vege = Str(c, "VEGE");
      if (!(vege.empty() || muev <= vege) || Str(c, "HVK").find('K') == std::string::npos) continue;
      with_surcharge.push_back(c.at("MK").str());
      if (Str(c, "KF").empty()) valid.push_back(c.at("MK").str());
    }
    ASSERT_GE(valid.size(), 3u) << year;
    EXPECT_EQ(valid[0], "27") << year;
    EXPECT_EQ(valid[1], "18") << year;
    EXPECT_EQ(valid[2], "5 ") << year;
    // With surcharge purchases on, the last two valid codes are the surcharges.
    ASSERT_GE(with_surcharge.size(), 5u);
    EXPECT_EQ(with_surcharge[with_surcharge.size() - 2], "7 ") << year;
    EXPECT_EQ(with_surcharge.back(), "12") << year;
  }
  // The historic rates end when they ended.
  std::map<std::string, std::string> vege;
  for (const auto& c : codes) vege[c.at("MK").str()] = Str(c, "VEGE");
  EXPECT_EQ(vege["25"], "2011");
  EXPECT_EQ(vege["27"], "");
}

TEST_F(InstalledDemo, CompanyYearHasTheTablesStartUpNeedsWithConsistentAccounts) {
  for (const char* file : {"log.dbf", "fkszam26.dbf", "fkforw26.dbf", "fkforg26.dbf", "fkszfo26.dbf",
                           "fknagy26.dbf", "konst26.dbf", "szoveg.dbf", "fkey.dbf", "fksabl26.dbf", "m65e2.dbf"}) {
    EXPECT_TRUE(fs::exists(year_dir_ / file)) << file;
  }
  std::map<std::string, std::string> chart;
  for (const auto& r : ReadLive(year_dir_ / "fkszam26.dbf")) {
    EXPECT_TRUE(chart.emplace(Str(r, "FOKSZAM"), Str(r, "FKTIP")).second) << "twice: " << Str(r, "FOKSZAM");
  }
  for (const char* a : {"311", "381", "384", "454", "466", "467", "468", "471", "479", "491", "522", "541", "814",
                        "911", "931"}) {
    EXPECT_TRUE(chart.count(a)) << a;
  }
  for (char cls = '1'; cls <= '9'; ++cls) {
    EXPECT_TRUE(std::any_of(chart.begin(), chart.end(), [&](const auto& a) { return a.first[0] == cls; }))
        << "class " << cls;
  }

  auto konst = ReadLive(year_dir_ / "konst26.dbf");
  ASSERT_EQ(konst.size(), 1u);
  EXPECT_EQ(Str(konst[0], "BFAFA"), "467");
  EXPECT_EQ(Str(konst[0], "VIAFA"), "466");
  EXPECT_EQ(Str(konst[0], "AGYAK"), "N");
  for (const char* field : {"BFAFA", "VIAFA", "AFASZ1", "ELLENSZLA1", "ELLENSZLA2", "KRFOKSZ"}) {
    EXPECT_TRUE(chart.count(Str(konst[0], field))) << field << " " << Str(konst[0], field);
  }

  std::map<std::string, std::set<std::string>> groups;
  for (const auto& j : ReadLive(year_dir_ / "fknagy26.dbf")) {
    for (const char* f : {"GYF1", "GYF2", "GYF3", "GYF4", "GYF5"}) {
      if (Str(j, f).empty()) continue;
      groups[Str(j, "NAPLO")].insert(Str(j, f));
      EXPECT_TRUE(chart.count(Str(j, f))) << "group " << Str(j, f);
    }
  }
  EXPECT_TRUE(groups["1"].count("384"));
  EXPECT_TRUE(groups["2"].count("381"));
  EXPECT_TRUE(groups["5"].count("311"));
  EXPECT_TRUE(groups["6"].count("454"));
  EXPECT_TRUE(groups["0"].count("491"));
}

// The demo lines as an accountant would check them.
TEST_F(InstalledDemo, DemoLinesBalanceAndUseExistingAccounts) {
  std::map<std::string, std::string> chart;
  for (const auto& r : ReadLive(year_dir_ / "fkszam26.dbf")) chart[Str(r, "FOKSZAM")] = Str(r, "FKTIP");
  std::map<std::string, std::set<std::string>> groups;
  for (const auto& j : ReadLive(year_dir_ / "fknagy26.dbf")) {
    for (const char* f : {"GYF1", "GYF2", "GYF3", "GYF4", "GYF5"}) {
      if (!Str(j, f).empty()) groups[Str(j, "NAPLO")].insert(Str(j, f));
    }
  }
  auto lines = ReadLive(year_dir_ / "fkforw26.dbf");
  ASSERT_GE(lines.size(), 200u);
  ASSERT_LE(lines.size(), 1000u);

  struct Voucher {
    int64_t base = 0, tax = 0, partner = 0;
  };
  std::map<std::string, Voucher> invoices;
  std::map<std::string, int64_t> balance;  // debit minus credit
  std::map<std::string, int64_t> transit_by_month;
  std::vector<std::pair<std::string, int64_t>> payments;  // invoice voucher, amount
  int serial = 0;
  for (const auto& l : lines) {
    const std::string fok = Str(l, "FOKSZAM"), ellen = Str(l, "ELLENSZLA"), jell = Str(l, "JELL");
    const std::string bizszam = Str(l, "BIZSZAM"), honap = Str(l, "HONAP");
    EXPECT_EQ(Str(l, "SORSZ"), std::to_string(++serial));
    ASSERT_TRUE(chart.count(fok)) << fok;
    ASSERT_TRUE(chart.count(ellen)) << ellen;
    EXPECT_NE(chart[fok], "O");
    EXPECT_NE(chart[ellen], "O");
    ASSERT_TRUE(jell == "T" || jell == "K");
    const Decimal ertek = l.at("ERTEK").num();
    ASSERT_GT(ertek.Sign(), 0) << bizszam;
    ASSERT_EQ(ertek, ertek.Round(0)) << "whole forints";
    const int64_t amount = ertek.ToInt();
    const std::string debit = jell == "T" ? fok : ellen, credit = jell == "T" ? ellen : fok;
    balance[debit] += amount;
    balance[credit] -= amount;
    if (debit == "389") transit_by_month[honap] += amount;
    if (credit == "389") transit_by_month[honap] -= amount;
    const Date d = l.at("DATUM").date();
    EXPECT_EQ(d.year(), 2026);
    EXPECT_EQ(d.month(), std::stoi(honap)) << bizszam;
    EXPECT_GE(honap, "01");
    EXPECT_LE(honap, "06");

    // The journal follows the account groups, opening, closing, cash,
    // bank, customers, suppliers in turn, otherwise general.
    std::string journal = "3";
    for (const char* j : {"0", "7", "2", "1", "5", "6"}) {
      if (groups[j].count(Left(fok, 3)) || groups[j].count(Left(ellen, 3))) {
        journal = j;
        break;
      }
    }
    EXPECT_EQ(Str(l, "NAPLO"), journal) << bizszam << " " << fok << "/" << ellen;

    const std::string szt = Str(l, "SZT"), alad = Str(l, "ALAD");
    if (!szt.empty()) {
      EXPECT_EQ(Str(l, "AFAKULCS"), "27");
      EXPECT_EQ(Str(l, "AFAHO"), honap);
      EXPECT_FALSE(l.at("TELJDAT").date().empty());
      Voucher& v = invoices[bizszam];
      if (alad == "FAL" || alad == "LAL") v.base += amount;
      if (alad == "FAD" || alad == "LAD") v.tax += amount;
      const std::string partner = groups["5"].count(Left(fok, 3)) || groups["6"].count(Left(fok, 3)) ? fok : ellen;
      if (Left(partner, 3) == "311" || Left(partner, 3) == "454") v.partner += amount;
    } else if (!Str(l, "SZAMSZ").empty() && Str(l, "NAPLO") == "1") {
      payments.emplace_back(Str(l, "SZAMSZ"), amount);
    }
  }
  ASSERT_GE(invoices.size(), 50u);
  for (const auto& [number, v] : invoices) {
    EXPECT_GT(v.base, 0) << number;
    EXPECT_EQ(v.tax, (Decimal::FromInt(v.base) * Decimal::FromUnits(27, 2)).Round(0).ToInt()) << number;
    if (number.rfind("P", 0) != 0) {  // cash receipts have no partner account
      EXPECT_EQ(v.partner, v.base + v.tax) << number;
    }
  }
  ASSERT_GE(payments.size(), 30u);
  for (const auto& [number, amount] : payments) {
    ASSERT_TRUE(invoices.count(number)) << number;
    EXPECT_EQ(amount, invoices[number].partner) << number;
  }
  for (const auto& [month, net] : transit_by_month) EXPECT_EQ(net, 0) << "389 in month " << month;
  EXPECT_EQ(balance["411"], -3000000);
  EXPECT_GE(balance["38401"], 0);
  EXPECT_GE(balance["381"], 0);
}

TEST(Install, TheSameSeedGivesTheSameLines) {
  TempDir dir;
  ASSERT_TRUE(InstallProduct(Product(dir / "KORVANT")).ok());
  std::vector<std::string> runs;
  for (const char* name : {"A", "B", "C"}) {
    CompanyOptions o = Company(dir / "KORVANT", name, 2026, true);
    o.demo_options.seed = std::string(name) == "C" ? 7 : 2026;
    o.demo_options.months = 3;
    auto company = InstallCompany(o);
    ASSERT_TRUE(company.ok()) << company.status().ToString();
    std::string bytes;
    for (const auto& r : ReadLive(company->year_dir / "fkforw26.dbf")) {
      for (const auto& [field, value] : r) bytes += field + "=" + (value.is_char() ? value.str() : "") +
                                                    (value.is_numeric() ? value.num().ToString() : "") + ";";
    }
    runs.push_back(bytes);
  }
  EXPECT_EQ(runs[0], runs[1]);
  EXPECT_NE(runs[0], runs[2]);
}

TEST(Install, RefusesAnExistingInstallationAndChangesNothing) {
  TempDir dir;
  const fs::path root = dir / "KORVANT";
  ASSERT_TRUE(InstallProduct(Product(root)).ok());
  const auto before = fs::last_write_time(root / "param.dbf");
  const auto size = fs::file_size(root / "AFAKOD.dbf");

  Status again = InstallProduct(Product(root));
  EXPECT_EQ(again.code(), Code::kExists) << again.ToString();
  EXPECT_NE(again.message().find("already holds an installation"), std::string::npos);
  EXPECT_EQ(fs::last_write_time(root / "param.dbf"), before);
  EXPECT_EQ(fs::file_size(root / "AFAKOD.dbf"), size);

  // A directory holding anything else is not taken either.
  const fs::path other = dir / "other";
  fs::create_directories(other);
  std::ofstream(other / "notes.txt") << "mine";
  EXPECT_EQ(InstallProduct(Product(other)).code(), Code::kExists);
  EXPECT_FALSE(fs::exists(other / "param.dbf"));

  // A trailing separator names the same directory.
  ASSERT_TRUE(InstallProduct(Product(dir.path() / "slash" / "")).ok());
  EXPECT_TRUE(fs::exists(dir / "slash" / "param.dbf"));

  // A product root whose data is missing is not half made.
  ProductOptions missing = Product(dir / "NEW");
  missing.data_dir = dir / "nowhere";
  EXPECT_EQ(InstallProduct(missing).code(), Code::kNotFound);
  EXPECT_FALSE(fs::exists(dir / "NEW"));
  // What a crashed install of a root left beside it goes with the next one.
  fs::create_directories(dir / "NEW2.99999.tmp" / "REZUZUR");
  std::ofstream(dir / "NEW2.99999.tmp" / "param.dbf") << "cut";
  ASSERT_TRUE(InstallProduct(Product(dir / "NEW2")).ok());
  for (const auto& e : fs::directory_iterator(dir.path())) {
    EXPECT_FALSE(IsBesideName(e.path().filename().string())) << e.path();
  }
}

TEST(Install, CompanyDirectoriesAreCheckedAndNeverRegisteredTwice) {
  for (const char* good : {"MINTA", "ab_1-2", "X", "KFT2026"}) EXPECT_TRUE(IsValidCompanyDirectory(good)) << good;

  TempDir dir;
  const fs::path root = dir / "KORVANT";
  ASSERT_TRUE(InstallProduct(Product(root)).ok());
  for (const char* bad : {"", "TOOLONGNAME", "../x", "..", ".", "a/b", "a\\b", "c:x", "a b", "CON", "nul", "LPT1",
                          "com9", "\x82rt"}) {
    EXPECT_FALSE(IsValidCompanyDirectory(bad)) << bad;
    auto r = InstallCompany(Company(root, bad));
    EXPECT_EQ(r.status().code(), Code::kBadInput) << bad;
  }
  EXPECT_EQ(InstallCompany(Company(root, "MINTA", 1999)).status().code(), Code::kBadInput);
  CompanyOptions long_name = Company(root, "MINTA");
  long_name.CEGNEV = std::string(39, 'x');
  EXPECT_EQ(InstallCompany(long_name).status().code(), Code::kBadInput);
  EXPECT_TRUE(ReadLive(root / "REZUZUR" / "FOKCEG.dbf").empty());

  auto first = InstallCompany(Company(root, "Minta"));
  ASSERT_TRUE(first.ok()) << first.status().ToString();
  EXPECT_EQ(first->number, 1u);
  auto second = InstallCompany(Company(root, "MINTA", 2027));
  EXPECT_EQ(second.status().code(), Code::kExists);
  auto other = InstallCompany(Company(root, "MASIK", 2015));
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(other->number, 2u);
  EXPECT_EQ(ReadLive(root / "REZUZUR" / "FOKCEG.dbf").size(), 2u);

  // A year before 2016 gets that year's layouts.
  auto work = Table::Open(other->year_dir / "fkforw15.dbf", {.read_only = true});
  ASSERT_TRUE(work.ok());
  auto expected = Layout("fkforw", LayoutContext{.year = 2015});
  ASSERT_TRUE(expected.ok());
  EXPECT_EQ((*work)->fields(), *expected);
  EXPECT_EQ((*work)->FieldIndex("SABLONN"), -1);

  EXPECT_EQ(InstallCompany(Company(dir / "empty", "NEW")).status().code(), Code::kNotFound);
}

TEST(Install, PostcodeListErrorsNameTheLine) {
  TempDir dir;
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"1011;Budapest;I. kerület\n", "line 1"},                              // no header
      {"IRSZAM;HELYSEG;TELEPR\n101;Budapest;\n", "line 2"},                  // three digits
      {"IRSZAM;HELYSEG;TELEPR\n1011;;\n", "line 2"},                         // no settlement
      {"IRSZAM;HELYSEG;TELEPR\n# c\n1011;Budapest\n", "line 3"},             // two fields
      {"IRSZAM;HELYSEG;TELEPR\n1011;Budapest €;\n", "line 2"},               // outside the code page
      {"IRSZAM;HELYSEG;TELEPR\n1011;Aaaaaaaaaabbbbbbbbbbccccccccc;\n", "line 2"},  // 29 characters
  };
  for (const Case& c : cases) {
    std::ofstream(dir / "p.csv", std::ios::trunc) << c.text;
    auto r = LoadPostcodes(dir / "p.csv");
    EXPECT_EQ(r.status().code(), Code::kBadInput) << c.text;
    EXPECT_NE(r.status().message().find(c.message), std::string::npos) << r.status().message();
  }

  auto real = LoadPostcodes(kDataDir / kPostcodeFile);
  ASSERT_TRUE(real.ok()) << real.status().ToString();
  std::set<std::string> districts, places;
  for (const auto& p : *real) {
    if (p.HELYSEG == "Budapest") districts.insert(p.TELEPR);
    places.insert(p.IRSZAM + " " + p.HELYSEG);
  }
  EXPECT_EQ(districts.size(), 23u);
  for (const char* known : {"4000 Debrecen", "6720 Szeged", "9400 Sopron", "7621 Pécs", "3525 Miskolc",
                            "8900 Zalaegerszeg", "4625 Záhony", "2090 Remeteszőlős"}) {
    EXPECT_TRUE(places.count(H(known))) << known;
  }
}

TEST(Install, CommandLine) {
  TempDir dir;
  const std::string root = (dir / "KORVANT").string();
  std::string out;
  ASSERT_EQ(RunProgram({kInstaller, root, "--user", "02:Ügyintéző:0"}, &out), 0);
  EXPECT_EQ(RunProgram({kInstaller, root}), 1);  // twice
  EXPECT_EQ(RunProgram({kInstaller, root, "--company", "Bad", "--dir", "../up", "--year", "2026"}), 1);
  EXPECT_EQ(RunProgram({kInstaller, root, "--company", "X", "--dir", "X"}), 2);  // no year
  EXPECT_EQ(RunProgram({kInstaller, root, "--bogus"}), 2);
  ASSERT_EQ(RunProgram({kInstaller, root, "--company", "Minta Kft.", "--dir", "MINTA", "--year", "2026", "--demo",
                        "--months", "2"}, &out), 0);
  EXPECT_NE(out.find("demo voucher lines"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(dir / "up"));

  auto param = ReadLive(dir / "KORVANT" / "param.dbf");
  ASSERT_EQ(param.size(), 1u);
  EXPECT_EQ(Str(param[0], "AZON"), H("Ügyintéző"));
  auto prgok = ReadLive(dir / "KORVANT" / "prgok.dbf");
  EXPECT_EQ(Str(prgok.at(0), "U02"), "0");
}

}  // namespace
}  // namespace zv::store
