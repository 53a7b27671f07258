/*
 * Checks how the VAT-code tables and the derived settings come out of given inputs. Afa and Afakod
 * build AFAKOD records in memory that go straight into BuildVatCodeTables, and one test instead
 * writes a real table and reads it back through ReadAfakod first. The BeallitTest fixture runs
 * BEALLIT from a company-year directory under a temporary drive C, with the constants placed in
 * run.vars under their "X" names. It then checks run.settings, run.vat and run.company.DEVES.
 * Several tests call BEALLIT more than once on one Run to show that each call rebuilds its results
 * rather than adding to them.
 */
#include "app/settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/run.h"
#include "tests/support/testing.h"
#include "util/text.h"

namespace zv::app {
namespace {

using ::zv::testing::H;
namespace fs = std::filesystem;

// The description as the 30-character field holds it.
std::string Desc(std::string_view text) { return PadRight(text, 30); }

// The defaults make a code valid in every year (blank VEGE) and offered in the ledger (HVK holds
// "K"), and not a surcharge code; tests pass other values only where a case needs them.
AfaKodRecord Afa(std::string mk, std::string leiras, std::string vege = "    ", std::string hvk = "KS",
                  std::string kf = " ") {
  // The description is padded to the 30-character field width, as a table read gives it, so labels
  // built from it can be compared with Desc().
  return {std::move(mk), PadRight(leiras, 30), std::move(vege), std::move(hvk), std::move(kf)};
}

// The installed VAT codes in file order: the three rates, an expired rate,
// the zero-rate codes, a code not offered in the ledger, and the two
// compensation-surcharge codes last.
std::vector<AfaKodRecord> Afakod() {
  return {
      Afa("27", H("általános kulcs")),
      Afa("18", H("kedvezményes kulcs")),
      Afa("5 ", H("kedvezményes kulcs (5%)")),
      Afa("25", H("régi általános kulcs"), "2011"),
      Afa("AM", H("alanyi mentes")),
      Afa("XX", H("csak számlázó"), "    ", "S"),
      Afa("FO", H("fordított adózás")),
      Afa("7 ", H("kompenzációs felár 7%"), "    ", "K", "I"),
      Afa("12", H("kompenzációs felár 12%"), "    ", "K", "I"),
  };
}

// Of the nine records, five count for 2026 with surcharge purchases off: 25 expired in 2011, XX
// has no "K" in HVK, and 7 and 12 are surcharge codes. NAFASZ drops AM and FO because VatRate
// reads both as 0, while MAGYAR keeps them in file order.
TEST(VatCodeTables, ValidCodesOfTheYearInFileOrder) {
  VatCodeTables t;
  ASSERT_TRUE(BuildVatCodeTables(Afakod(), "2026", " ", &t).ok());
  EXPECT_EQ(t.KAFN, 5);
  ASSERT_EQ(t.KAFAKULCS.size(), 5u);
  EXPECT_EQ(t.KAFAKULCS[0], "27 " + Desc(H("általános kulcs")));
  EXPECT_EQ(t.KAFAKULCS[3].substr(0, 3), "AM ");
  EXPECT_EQ(t.NAFASZ, ",27,18,5 ,");
  EXPECT_EQ(t.MAGYAR, ",27,18,5 ,AM,FO,");
  // TSZAZ is compared as four fixed 10-character texts that do not vary with the codes.
  EXPECT_EQ(t.TSZAZ, (std::vector<std::string>{" 70%      ", " 100%-70% ", " 50%      ", " 100%-50% "}));

  // The expired rate is valid up to its last year.
  VatCodeTables old;
  // With year 2011 the record whose VEGE is "2011" is included, so VEGE is the last valid year,
  // inclusive, and the code keeps its file position after "5 ".
  ASSERT_TRUE(BuildVatCodeTables(Afakod(), "2011", " ", &old).ok());
  EXPECT_EQ(old.MAGYAR, ",27,18,5 ,25,AM,FO,");
}

// Each non-zero rate gives two entries, gross ("össz") and net ("alap+"), with the rate
// right-aligned in two places. Each zero-rate code gives one entry of code, blank and the first 23
// description characters, with rate 0. Five codes give 3×2 + 2 = 8.
TEST(VatCodeTables, RateTablesWithoutSurcharge) {
  VatCodeTables t;
  ASSERT_TRUE(BuildVatCodeTables(Afakod(), "2026", " ", &t).ok());
  ASSERT_EQ(t.TAFN, 8);
  EXPECT_EQ(t.TAFK, (std::vector<int>{27, 27, 18, 18, 5, 5, 0, 0}));
  const std::vector<std::string> want = {
      H("össz-27 %") + std::string(26 - 9, ' '),  // the first entry sets the list's width
      "alap+27 %",
      H("össz-18 %"),
      "alap+18 %",
      H("össz- 5 %"),
      "alap+ 5 %",
      "AM " + Desc(H("alanyi mentes")).substr(0, 23),
      "FO " + Desc(H("fordított adózás")).substr(0, 23),
  };
  EXPECT_EQ(t.TAFA, want);
}

// With surcharge purchases on ("I"), codes 7 and 12 join the list (KAFN 7, appended to MAGYAR in
// file order). Each adds a gross and a net "komp. felár" entry after the zero-rate ones, so 8 +
// 2×2 = 12. The loop confirms neither appears as a plain code-and-description entry.
TEST(VatCodeTables, SurchargeCodesAppearTwiceAsSurchargeLabelsAndNotAsPlainOnes) {
  VatCodeTables t;
  ASSERT_TRUE(BuildVatCodeTables(Afakod(), "2026", "I", &t).ok());
  EXPECT_EQ(t.KAFN, 7);
  EXPECT_EQ(t.MAGYAR, ",27,18,5 ,AM,FO,7 ,12,");
  ASSERT_EQ(t.TAFN, 12);
  ASSERT_EQ(t.TAFA.size(), 12u);
  EXPECT_EQ(t.TAFK, (std::vector<int>{27, 27, 18, 18, 5, 5, 0, 0, 7, 7, 12, 12}));
  EXPECT_EQ(t.TAFA[6].substr(0, 3), "AM ");
  EXPECT_EQ(t.TAFA[7].substr(0, 3), "FO ");
  EXPECT_EQ(t.TAFA[8], H("össz- 7 % komp. felár"));
  EXPECT_EQ(t.TAFA[9], H("alap+ 7 % komp. felár"));
  EXPECT_EQ(t.TAFA[10], H("össz-12 % komp. felár"));
  EXPECT_EQ(t.TAFA[11], H("alap+12 % komp. felár"));
  for (const std::string& label : t.TAFA) {
    EXPECT_NE(label.substr(0, 3), "7 ") << label;
    EXPECT_NE(label.substr(0, 3), "12 ") << label;
  }
}

// The third record expired in 2020, leaving two valid codes for 2026, so the build fails with
// kBadInput and a message naming the year.
TEST(VatCodeTables, FewerThanThreeValidCodesIsAClearFailure) {
  const std::vector<AfaKodRecord> two = {Afa("27", "a"), Afa("18", "b"), Afa("5 ", "c", "2020")};
  VatCodeTables t;
  Status s = BuildVatCodeTables(two, "2026", " ", &t);
  EXPECT_EQ(s.code(), Code::kBadInput);
  EXPECT_NE(s.message().find("2026"), std::string::npos) << s.message();
  // The code list itself is still there for the forms; the rate tables are not.
  EXPECT_EQ(t.KAFN, 2);
  EXPECT_EQ(t.MAGYAR, ",27,18,");
  EXPECT_EQ(t.TAFN, 0);
  EXPECT_TRUE(t.TAFA.empty());
  EXPECT_TRUE(t.TAFK.empty());

  // Surcharge codes do not count unless surcharge purchases are on.
  const std::vector<AfaKodRecord> with_surcharge = {Afa("27", "a"), Afa("18", "b"), Afa("7 ", "c", "    ", "K", "I")};
  EXPECT_FALSE(BuildVatCodeTables(with_surcharge, "2026", " ", &t).ok());
  EXPECT_TRUE(BuildVatCodeTables(with_surcharge, "2026", "I", &t).ok());
  EXPECT_EQ(t.TAFN, 8);

  // An empty record list fails the same way.
  EXPECT_FALSE(BuildVatCodeTables({}, "2026", " ", &t).ok());
}

// Writes a table with no KF field and one deleted record, then reads it through ReadAfakod before
// building.
TEST(VatCodeTables, ReadFromTheInstalledTable) {
  using xbase::Type;
  using xbase::Value;
  zv::testing::TempDir dir;
  // An older installation without the surcharge field.
  auto t = xbase::Table::Create(dir / "AFAKOD.DBF", {{"MK", Type::kChar, 2}, {"LEIRAS", Type::kChar, 30},
                                                     {"VEGE", Type::kChar, 4}, {"HVK", Type::kChar, 3}});
  ASSERT_TRUE(t.ok()) << t.status().ToString();
  const struct {
    const char* mk;
    const char* vege;
    bool deleted;
  } rows[] = {{"27", "", false}, {"20", "2005", true}, {"18", "", false}, {"5 ", "", false}};
  for (const auto& r : rows) {
    ASSERT_TRUE((*t)->Append().ok());
    ASSERT_TRUE((*t)->Put("MK", Value(r.mk)).ok());
    ASSERT_TRUE((*t)->Put("LEIRAS", Value(H("kulcs ") + r.mk)).ok());
    ASSERT_TRUE((*t)->Put("VEGE", Value(r.vege)).ok());
    ASSERT_TRUE((*t)->Put("HVK", Value("KS")).ok());
    if (r.deleted) { ASSERT_TRUE((*t)->Delete().ok()); }
  }
  auto records = ReadAfakod(**t);
  ASSERT_TRUE(records.ok()) << records.status().ToString();
  // The deleted "20" is left out, so three records remain and index 1 is "18"; KF reads as ""
  // since the table has no such field.
  ASSERT_EQ(records->size(), 3u);
  EXPECT_EQ((*records)[1].MK, "18");
  EXPECT_EQ((*records)[1].LEIRAS, Desc("kulcs 18"));
  EXPECT_EQ((*records)[2].KF, "");
  VatCodeTables tables;
  // In 2004 the deleted code, valid until 2005, would have counted, so its absence from MAGYAR
  // shows deleted records do not reach the build.
  ASSERT_TRUE(BuildVatCodeTables(*records, "2004", " ", &tables).ok());
  EXPECT_EQ(tables.MAGYAR, ",27,18,5 ,");

  auto wrong = xbase::Table::Create(dir / "other.dbf", {{"KOD", Type::kChar, 2}});
  ASSERT_TRUE(wrong.ok());
  // A table without an MK field is rejected as kCorrupt.
  EXPECT_EQ(ReadAfakod(**wrong).status().code(), Code::kCorrupt);
}

TEST(VatCodeTables, RateIsTheNumericValueOfTheCode) {
  const struct {
    const char* code;
    int rate;
  } cases[] = {{"27", 27}, {"5 ", 5}, {" 5", 5}, {"AM", 0}, {"0 ", 0}, {"", 0}, {"7A", 7}, {"-5", -5}, {"271", 27}};
  // Reading stops at the first character that is not a digit, so "7A" gives 7 and "AM" and "" give
  // 0; "-5" shows the sign is kept.
  for (const auto& c : cases) EXPECT_EQ(VatRate(c.code), c.rate) << c.code;
}

// Runs with the current directory set to a company-year directory under a
// drive C of its own, and puts it back afterwards.
class BeallitTest : public ::testing::Test {
 protected:
  // Drive C maps to the temporary root, so the current directory reads as the program path
  // KORVANT\REZUZUR\MINTA\2026. The OSAXML folder and XMLKNYV are derived from that path.
  void SetUp() override {
    saved_cwd_ = fs::current_path();
    year_dir_ = drive_.path() / "KORVANT" / "REZUZUR" / "MINTA" / "2026";
    fs::create_directories(year_dir_);
    fs::current_path(year_dir_);
    run_.paths.SetDrive('C', drive_.path());
    run_.MUEV = "2026";
  }
  // Restoring the directory here happens before the TempDir member removes the tree, so no later
  // test starts inside a deleted directory.
  void TearDown() override { fs::current_path(saved_cwd_); }

  // Stores a constant under its record-image name, "X" plus the field name, which is where BEALLIT
  // reads it.
  void X(std::string_view name, xbase::Value v) { run_.vars.Set(name, std::move(v)); }

  zv::testing::TempDir drive_;
  fs::path saved_cwd_;
  fs::path year_dir_;
  app::Run run_;
};

TEST_F(BeallitTest, DerivesTheSettingsFromTheConstants) {
  X("XBFAFA", "46700000");
  X("XVIAFA", "46600000");
  X("XAFASZ1", "468     ");
  X("XAFASZ2", "        ");
  X("XAFASZ3", " 469    ");
  X("XHH", "8");
  X("XOT", " ");
  X("XAGYAK", "N");
  X("XBF", "  ");
  X("XERKIM", "FB");
  X("XADOSZAM", "12345678213");
  X("XBP1", xbase::Value::Int(3));
  X("XVFKH", xbase::Value::Int(6));
  X("XPFES", "I");
  X("XKFAR", " ");
  ASSERT_TRUE(BEALLIT(run_, Afakod()).ok());

  const DerivedSettings& s = run_.settings;
  // "467" and "466" come from the two main accounts, then the three AFASZ fields without their
  // blanks; the blank AFASZ2 keeps its place as an empty item, giving ",,".
  EXPECT_EQ(s.AFAFOK, "467,466,468,,469");
  EXPECT_EQ(s.KBFAFA, "46700000");
  // HATHET is "67" extended by the XHH digit "8"; OTOS stays "5" because XOT is blank.
  EXPECT_EQ(s.HATHET, "678");
  EXPECT_EQ(s.OTOS, "5");
  EXPECT_TRUE(s.AFABEVS);
  EXPECT_TRUE(s.FORDOS);
  // A blank XBF falls back to kind "02", which counts as new-style.
  EXPECT_EQ(s.KBFAJ, "02");
  EXPECT_TRUE(s.UJMERLS);
  EXPECT_EQ(s.KMERLT, "A");
  EXPECT_EQ(s.KERKI, "FB");
  // The 11-character tax number "12345678213" splits into its first eight characters and, here,
  // characters six to eleven.
  EXPECT_EQ(s.CEGADO, "12345678");
  EXPECT_EQ(s.CVIDA, "678213");
  EXPECT_EQ(s.KBP1, 3);
  // XBP2 was never set, so KBP2 stays 0.
  EXPECT_EQ(s.KBP2, 0);
  EXPECT_EQ(s.KVFKH, 6);
  EXPECT_TRUE(s.BISMP);
  EXPECT_EQ(s.EADOMENT, "KH,NV,AK,AJ,FO,0 ,");
  EXPECT_TRUE(s.KOZADOE2.starts_with(",AT,BE,") && s.KOZADOE2.ends_with(",SK,SI,"));

  EXPECT_EQ(run_.vat.KAFN, 5);
  // The code list is also published to run.vars as the list KAFAKULCS, equal to the copy in
  // run.vat.
  ASSERT_NE(run_.vars.FindList("KAFAKULCS"), nullptr);
  EXPECT_EQ(*run_.vars.FindList("KAFAKULCS"), run_.vat.KAFAKULCS);

  // Annual frequency: a return, but no domestic reverse-charge report; the
  // old statement kind switches the new statements off.
  X("XAGYAK", "E");
  // Kind "00" turns UJMERLS off; with XHH blank and XOT "8", the "8" moves from HATHET ("67") to
  // OTOS ("58").
  X("XBF", "00");
  X("XHH", " ");
  X("XOT", "8");
  ASSERT_TRUE(BEALLIT(run_, Afakod()).ok());
  EXPECT_TRUE(run_.settings.AFABEVS);
  EXPECT_FALSE(run_.settings.FORDOS);
  EXPECT_FALSE(run_.settings.UJMERLS);
  EXPECT_EQ(run_.settings.HATHET, "67");
  EXPECT_EQ(run_.settings.OTOS, "58");
  // Saving the constants again does not pile the codes up.
  EXPECT_EQ(run_.vat.MAGYAR, ",27,18,5 ,AM,FO,");

  // A blank frequency means no VAT return at all.
  X("XAGYAK", " ");
  ASSERT_TRUE(BEALLIT(run_, Afakod()).ok());
  EXPECT_FALSE(run_.settings.AFABEVS);
}

TEST_F(BeallitTest, CurrencySwitchesByYear) {
  const struct {
    const char* muev;
    const char* dvz1;
    bool company_currency;
    bool deves;
    bool valutas;
  } cases[] = {
      {"2020", "EUR", false, true, true},  {"2020", "   ", true, false, false}, {"2019", "   ", true, true, false},
      {"2019", "EUR", false, true, false}, {"2019", "   ", false, false, false},
  };
  // Across the cases, in 2020 DEVES follows XDVZ1 alone and VALUTAS is on only with XDVZ1 set. In
  // 2019 DEVES is on with either the company currency or XDVZ1, and VALUTAS stays off.
  for (const auto& c : cases) {
    run_.MUEV = c.muev;
    run_.company.DEV = c.company_currency;
    // Both company flags are reset each round because BEALLIT overwrites DEVES.
    run_.company.DEVES = c.company_currency;
    X("XDVZ1", c.dvz1);
    ASSERT_TRUE(BEALLIT(run_, Afakod()).ok());
    EXPECT_EQ(run_.company.DEVES, c.deves) << c.muev << " [" << c.dvz1 << "] " << c.company_currency;
    EXPECT_EQ(run_.settings.VALUTAS, c.valutas) << c.muev << " [" << c.dvz1 << "] " << c.company_currency;
  }
}

TEST_F(BeallitTest, AnswerFolderOfTheOnlineInvoiceClientIsCreatedOnce) {
  ASSERT_TRUE(BEALLIT(run_, Afakod()).ok());
  EXPECT_EQ(run_.settings.XMLKNYV, "\\KORVANT\\REZUZUR\\MINTA\\2026\\OSAXML");
  EXPECT_TRUE(fs::is_directory(year_dir_ / "OSAXML"));
  // A second call keeps the folder and its contents, as the surviving "keep" subdirectory shows.
  fs::create_directory(year_dir_ / "OSAXML" / "keep");
  ASSERT_TRUE(BEALLIT(run_, Afakod()).ok());
  EXPECT_TRUE(fs::is_directory(year_dir_ / "OSAXML" / "keep"));
}

TEST_F(BeallitTest, AnExistingFolderInAnotherCaseIsUsed) {
  fs::create_directory(year_dir_ / "osaxml");
  ASSERT_TRUE(BEALLIT(run_, Afakod()).ok());
  // On a file system that ignores case, "OSAXML" names the existing folder, so this fails only
  // when a second, distinct folder exists.
  EXPECT_FALSE(fs::exists(year_dir_ / "OSAXML") && !fs::equivalent(year_dir_ / "OSAXML", year_dir_ / "osaxml"));
  int entries = 0;
  // A single entry in the year directory means no further folder was created beside "osaxml".
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(year_dir_)) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST_F(BeallitTest, FailuresAreReportedAfterEverySettingIsDerived) {
  // The current directory is not on drive C.
  run_.paths.SetDrive('C', drive_.path() / "elsewhere");
  fs::create_directory(drive_.path() / "elsewhere");
  X("XHH", "8");
  Status s = BEALLIT(run_, {Afa("27", "a")});
  EXPECT_EQ(s.code(), Code::kNotFound) << s.ToString();
  // The settings, the one-code list and an empty XMLKNYV are still derived despite both failures.
  EXPECT_EQ(run_.settings.HATHET, "678");
  EXPECT_EQ(run_.settings.XMLKNYV, "");
  EXPECT_EQ(run_.vat.KAFN, 1);

  // With the folder fine, the VAT codes are the failure.
  run_.paths.SetDrive('C', drive_.path());
  // With the drive restored only the VAT codes fail, so the result is kBadInput and the rate
  // tables stay empty.
  s = BEALLIT(run_, {Afa("27", "a")});
  EXPECT_EQ(s.code(), Code::kBadInput) << s.ToString();
  EXPECT_EQ(run_.vat.TAFN, 0);
}

}  // namespace
}  // namespace zv::app
