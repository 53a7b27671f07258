#include "app/value_lists.h"

#include <gtest/gtest.h>

#include "app/run.h"
#include "tests/support/testing.h"

namespace zv::app {
namespace {

using ::zv::testing::H;

app::Run RunFor(std::string muev, bool elktgn = false, bool egyses = false) {
  app::Run run;
  run.MUEV = std::move(muev);
  run.company.ELKTGN = elktgn;
  run.company.EGYSES = egyses;
  TOMBOK(run);
  return run;
}

const std::vector<std::string>& L(const app::Run& run, std::string_view name) {
  const std::vector<std::string>* list = run.vars.FindList(name);
  if (list == nullptr) {
    ADD_FAILURE() << "no list " << name;
    static const std::vector<std::string> kEmpty;
    return kEmpty;
  }
  return *list;
}

// Pick lists align their descriptions by position: every element of these
// lists has the same width in code page 852 bytes (one byte a character).
TEST(Tombok, ElementsOfFixedWidthListsKeepTheirWidth) {
  const app::Run run = RunFor("2026", /*elktgn=*/true);
  const struct {
    const char* list;
    size_t width;
  } cases[] = {{"KNAPLO", 17}, {"KBT", 13},  {"KREND", 18}, {"KRBS", 7},    {"KRDH", 7},   {"KTKL", 8},
               {"KRIP", 25},   {"KJELL", 13}, {"KVON", 23},  {"KEF", 22},    {"KSZT", 20},  {"KERKIM", 39},
               {"KVMNY", 18},  {"KFKTIP", 14}, {"KDVZ", 3},   {"KKOR", 2}};
  for (const auto& c : cases) {
    for (const std::string& e : L(run, c.list)) EXPECT_EQ(e.size(), c.width) << c.list << " [" << e << "]";
  }
}

TEST(Tombok, HungarianTextsAreCodePage852WithTheirSpacing) {
  const app::Run run = RunFor("2026");
  EXPECT_EQ(L(run, "KNAPLO")[2], H("2  Pénztár     P "));
  EXPECT_EQ(L(run, "KNAPLO")[2], std::string("2  P\x82nzt\xa0r     P "));
  EXPECT_EQ(L(run, "KNAPLO")[5], H("5  Kimenő      O "));
  EXPECT_EQ(L(run, "KSZT")[2], H("V   Vevö            "));
  EXPECT_EQ(L(run, "KBF")[0], H("01  éves beszámoló                   "));
  EXPECT_EQ(L(run, "KBF")[3], H("00  régi"));
  EXPECT_EQ(L(run, "KAGYAK")[2], H("E    éves"));
  EXPECT_EQ(L(run, "KEOHAS")[0].size(), 75u);
  EXPECT_EQ(L(run, "KVELO")[0], std::string(28, ' '));
  EXPECT_EQ(L(run, "IBPAR"), (std::vector<std::string>{"K_OTPX", "K_OTPD", "K_RAID", "K_RAIT", "K_KHBD"}));
}

TEST(Tombok, ReverseChargeGoodsAreCodesPaddedToNinePositions) {
  const app::Run run = RunFor("2026");
  const auto& kvtsz = L(run, "KVTSZ");
  ASSERT_EQ(kvtsz.size(), 22u);
  // The first element sets the width of the pick list.
  EXPECT_EQ(kvtsz[0], H("1001     Búza és kétszeres") + std::string(71 - 26, ' '));
  EXPECT_EQ(kvtsz[0].size(), 71u);
  EXPECT_EQ(kvtsz[1], "1002     Rozs");
  EXPECT_EQ(kvtsz[5], "10089010 Triticale");
  EXPECT_EQ(kvtsz[19].substr(0, 9), H("7304-ből "));
  // Readers take the code from the first eight characters, the name from the tenth.
  EXPECT_EQ(kvtsz[21].substr(0, 8), "731420  ");
  EXPECT_EQ(kvtsz[21].substr(9, 5), H("Rács,"));
}

TEST(Tombok, ListsThatChangeWithTheYear) {
  const app::Run y2005 = RunFor("2005"), y2006 = RunFor("2006"), y2015 = RunFor("2015"), y2016 = RunFor("2016"),
            y2020 = RunFor("2020"), y2021 = RunFor("2021");

  EXPECT_EQ(L(y2020, "KKOR"), (std::vector<std::string>{"  ", "K ", "KT"}));
  EXPECT_EQ(L(y2021, "KKOR"), (std::vector<std::string>{"  ", "KT"}));

  ASSERT_EQ(L(y2006, "KRIP").size(), 3u);
  EXPECT_EQ(L(y2006, "KRIP")[2], H("V   EU szállító adóalap  "));
  ASSERT_EQ(L(y2005, "KRIP").size(), 4u);
  EXPECT_EQ(L(y2005, "KRIP")[2], H("NV  nem visszaigényelhetö"));

  const auto& new_kbkmin = L(y2016, "KBKMIN");
  ASSERT_EQ(new_kbkmin.size(), 3u);
  EXPECT_EQ(new_kbkmin[0], H("T   Társaság törvényes képviseletét ellátó személy") + std::string(75 - 50, ' '));
  EXPECT_EQ(new_kbkmin[2].substr(0, 4), "A   ");
  const auto& old_kbkmin = L(y2015, "KBKMIN");
  ASSERT_EQ(old_kbkmin.size(), 3u);
  // Padded to the longest element, the authorised company's representative.
  EXPECT_EQ(old_kbkmin[0], H("T   TÖRVÉNYES (SZERVEZETI) KÉPVISELŐ") + std::string(64 - 36, ' '));
  EXPECT_EQ(old_kbkmin[2], H("S   SZÁMVITELI SZOLGÁLTATÁSRA JOGOSULT TÁRSASÁG MEGHATALMAZOTTJA"));
}

TEST(Tombok, JournalsAndFieldListsFollowTheCompany) {
  const app::Run plain = RunFor("2012");
  EXPECT_EQ(plain.KNDB, 8);
  EXPECT_EQ(L(plain, "KNAPLO").size(), 8u);
  EXPECT_EQ(plain.TOMBOS.find("afakulcs,"), std::string::npos);
  EXPECT_TRUE(plain.TOMBOS.ends_with(",kisa,kor,vmny,"));
  EXPECT_TRUE(plain.DBEDITES.ends_with(",hosszusz,darf,sablonn,"));
  EXPECT_EQ(plain.STNAMES.rows().size(), 23u);

  const app::Run costing = RunFor("2013", /*elktgn=*/true, /*egyses=*/true);
  EXPECT_EQ(costing.KNDB, 10);
  ASSERT_EQ(L(costing, "KNAPLO").size(), 10u);
  EXPECT_EQ(L(costing, "KNAPLO")[9], H("9 -Ktgviselő  -S "));
  EXPECT_TRUE(costing.TOMBOS.ends_with(",kor,vmny,afakulcs,velo,"));
  EXPECT_TRUE(costing.DBEDITES.ends_with(",darf,egyseg,sablonn,"));
}

TEST(Tombok, ACodeIsValidWhenAnElementBeginsWithIt) {
  const app::Run y2021 = RunFor("2021"), y2020 = RunFor("2020");
  const struct {
    const app::Run* run;
    const char* list;
    std::string value;
    bool valid;
  } cases[] = {
      {&y2021, "KNAPLO", "6", true},
      {&y2021, "KNAPLO", "8", false},  // cost centres only with ELKTGN
      {&y2021, "KEKS", "K", true},
      {&y2021, "KEKS", "K ", true},     // "K  kétsor"
      {&y2021, "KEKS", "X", false},
      {&y2021, "KSZT", "SS", true},
      {&y2021, "KSZT", "VX", false},
      {&y2021, "KBT", " ", true},       // the blank "normál" status
      {&y2021, "KKOR", "K ", false},    // plain correction gone from 2021
      {&y2020, "KKOR", "K ", true},
      {&y2021, "KVELO", H("TV teljes előleges végszámla!"), false},  // longer than any element
      {&y2021, "KDVZ", "", true},       // an empty value begins every element
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InValueList(L(*c.run, c.list), c.value), c.valid) << c.list << " [" << c.value << "]";
  }
  EXPECT_EQ(FindInValueList(L(y2021, "KNAPLO"), "5"), 5);
  EXPECT_FALSE(InValueList({}, ""));
}

}  // namespace
}  // namespace zv::app
