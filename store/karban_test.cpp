#include "store/karban.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "app/startup.h"
#include "store/catalog.h"
#include "store/install.h"
#include "store/struk.h"
#include "term/headless.h"
#include "tests/screens/golden.h"
#include "tests/support/company_year.h"
#include "tests/support/tables.h"
#include "tests/support/testing.h"
#include "tests/support/workstation.h"
#include "util/text.h"
#include "xbase/table.h"
#include "xbase/table_ops.h"

namespace zv::store {
namespace {

namespace fs = std::filesystem;
using testing::AppendRecord;
using testing::OtherWorkstation;
using testing::H;
using xbase::FieldDef;
using xbase::Table;
using xbase::Value;

using Record = std::map<std::string, Value>;

std::vector<Record> Records(const fs::path& path, bool with_deleted = false) {
  auto t = Table::Open(path, {.read_only = true});
  EXPECT_TRUE(t.ok()) << path << ": " << t.status().message();
  std::vector<Record> out;
  if (!t.ok()) return out;
  for (uint32_t r = 1; r <= (*t)->RecCount(); ++r) {
    EXPECT_TRUE((*t)->Go(r).ok());
    if ((*t)->Deleted() && !with_deleted) continue;
    Record rec;
    for (int i = 0; i < (*t)->field_count(); ++i) rec[AllTrim((*t)->field(i).name)] = *(*t)->Get(i);
    out.push_back(std::move(rec));
  }
  return out;
}

std::string Text(const Record& r, const char* field) { return RTrim(r.at(field).str()); }

// The maintenance of an installed company year.
class KarbanTest : public testing::CompanyYearTest {
 protected:
  Status Karban(bool OM, bool KELLI, bool KELLST) { return KARBAN(run_, OM, KELLI, KELLST, &no_wait_); }
};

TEST_F(KarbanTest, FirstStartOpensEveryTableInItsAreaAndPreparesTheYear) {
  Install(2026);
  Status s = Karban(false, false, true);
  ASSERT_TRUE(s.ok()) << s.message();
  const std::pair<int, const char*> areas[] = {{1, "fkszam"}, {2, "fkforw"}, {3, "fkszfo"}, {5, "fknagy"},
                                               {6, "fkmerl"}, {7, "fkerki"}, {9, "fksablon"}};
  for (auto [number, alias] : areas) {
    xbase::WorkArea* area = run_.ws->Area(number);
    ASSERT_NE(area, nullptr) << alias;
    EXPECT_EQ(Lower(area->alias()), alias);
  }
  EXPECT_EQ(run_.ws->Area(4), nullptr);  // no collector codes in this company
  EXPECT_EQ(run_.ws->selected(), 1);
  // Index files of the catalogue, each order usable.
  for (const char* cdx : {"fkfw1.cdx", "fkfw2.cdx", "fksz1.cdx", "fkn.cdx", "fkm.cdx", "fke.cdx", "fksab1.cdx",
                          "szov1.cdx"}) {
    EXPECT_TRUE(fs::exists(Year(cdx))) << cdx;
  }
  xbase::WorkArea& work = *run_.ws->Find("fkforw");
  ASSERT_TRUE(work.SetOrder("fkfw2").ok());
  ASSERT_TRUE(work.GoTop().ok());
  EXPECT_EQ(AllTrim(work.Get("SORSZ")->str()), "1");
  xbase::WorkArea& chart = *run_.ws->Find("fkszam");
  Result<bool> bank = chart.Seek(Value("384"));
  ASSERT_TRUE(bank.ok());
  EXPECT_TRUE(*bank);
  // The constants are loaded, the settings derived, the statement rows are
  // the templates' rows, the journals' groups built.
  EXPECT_TRUE(run_.vars.Has("XBFAFA"));
  EXPECT_FALSE(run_.KNBA.empty());
  ASSERT_TRUE(run_.ws->CloseAll().ok());
  EXPECT_EQ(Text(Records(Year("merlA" + Suffix() + ".dbf")).back(), "SOR"), "FORR");
  // Tables the year may lack are made.
  for (std::string name : {"fkforg" + Suffix() + ".dbf", std::string("m65e2.dbf")}) {
    EXPECT_TRUE(fs::exists(Year(name))) << name;
  }
  EXPECT_TRUE(fs::exists(Common("mnb2026.dbf")));
}

// The steps the subsystems above add run after KARBAN's own, in order, with
// its waiter and the company year open; the first that fails ends the run
// with its status.
TEST_F(KarbanTest, AddedStepsRunLastInOrderAndTheirFailureEndsTheRun) {
  Install(2026, /*demo=*/false);
  std::vector<std::string> calls;
  auto step = [&](std::string name, Status result) -> app::MaintenanceStep {
    return [&calls, name, result](app::Run& run, xbase::Waiter* waiter) {
      const bool ready = run.ws->Find("fkszam") != nullptr && run.vars.Has("XBFAFA");
      calls.push_back(name + (ready ? " after" : " before") + (waiter != nullptr ? " waiter" : ""));
      return result;
    };
  };
  run_.maintenance_steps = {step("first", Status::Ok()), step("second", Status::Ok())};
  ASSERT_TRUE(Karban(false, false, true).ok());
  EXPECT_EQ(calls, (std::vector<std::string>{"first after waiter", "second after waiter"}));
  EXPECT_EQ(run_.ws->selected(), 1);

  calls.clear();
  ASSERT_TRUE(run_.ws->CloseAll().ok());
  run_.maintenance_steps = {step("first", SharingViolation("held")), step("second", Status::Ok())};
  Status s = Karban(false, false, true);
  EXPECT_EQ(s.code(), Code::kSharing);
  EXPECT_EQ(calls, std::vector<std::string>{"first after waiter"});
}

// A company year whose fkfw2.cdx was deleted gets both work-file indexes
// rebuilt at the next start.
TEST_F(KarbanTest, MissingSecondWorkFileIndexRebuildsBoth) {
  Install(2026);
  ASSERT_TRUE(Karban(false, false, true).ok());
  ASSERT_TRUE(run_.ws->CloseAll().ok());
  // A second name keeps each old index file apart from a rebuilt one.
  fs::create_hard_link(Year("fkfw1.cdx"), Year("old1.lnk"));
  fs::create_hard_link(Year("fksz1.cdx"), Year("oldsz.lnk"));
  fs::remove(Year("fkfw2.cdx"));

  ASSERT_TRUE(Karban(false, false, true).ok());
  EXPECT_TRUE(fs::exists(Year("fkfw2.cdx")));
  EXPECT_EQ(fs::hard_link_count(Year("fkfw1.cdx")), 1u) << "fkfw1 was built again";
  EXPECT_EQ(fs::hard_link_count(Year("fksz1.cdx")), 2u) << "the chart's index was left alone";
  // Both orders find every line.
  xbase::WorkArea& work = *run_.ws->Find("fkforw");
  const uint32_t lines = work.RecCount();
  ASSERT_GT(lines, 10u);
  for (const char* order : {"fkfw1", "fkfw2"}) {
    ASSERT_TRUE(work.SetOrder(order).ok());
    ASSERT_TRUE(work.GoTop().ok());
    uint32_t seen = 0;
    while (!work.Eof()) {
      ++seen;
      ASSERT_TRUE(work.Skip(1).ok());
    }
    EXPECT_EQ(seen, lines) << order;
  }
  ASSERT_TRUE(work.SetOrder("fkfw2").ok());
  Result<bool> found = work.Seek(Value(PadLeft("7", 5)), true);
  ASSERT_TRUE(found.ok());
  EXPECT_TRUE(*found);
  EXPECT_EQ(work.recno(), 7u);

  // A damaged index is built again too.
  ASSERT_TRUE(run_.ws->CloseAll().ok());
  std::ofstream(Year("fkfw1.cdx"), std::ios::binary | std::ios::trunc) << "damaged";
  ASSERT_TRUE(Karban(false, false, true).ok());
  ASSERT_TRUE(run_.ws->Find("fkforw")->SetOrder("fkfw1").ok());
  EXPECT_GT(fs::file_size(Year("fkfw1.cdx")), 100u);
}

// A year written by an older layout (no SABLONN; narrow GYUK) is converted
// with every value kept, and its indexes are built for the new layout.
TEST_F(KarbanTest, OlderLayoutsAreConvertedWithEveryValueKept) {
  Install(2016);
  run_.company.EGYSES = true;
  const fs::path work = Year("fkforw16.dbf");
  const auto lines_before = Records(work, true);
  ASSERT_FALSE(lines_before.empty());
  {
    // The work file as a 2015 program wrote it.
    auto old = Table::Create(Year("old.dbf"), *Layout("fkforw", LayoutContext{2015}));
    ASSERT_TRUE(old.ok());
    auto src = Table::Open(work);
    ASSERT_TRUE(src.ok());
    ASSERT_TRUE(xbase::AppendFrom(**old, **src).ok());
    ASSERT_TRUE((*old)->Close().ok());
    ASSERT_TRUE((*src)->Close().ok());
    fs::rename(Year("old.dbf"), work);
    // Collector codes three wide, as before unit codes were switched on.
    auto codes = Table::Create(Year("fkgyuk16.dbf"), *Layout("fkgyuk", LayoutContext{2016, true, false}));
    ASSERT_TRUE(codes.ok());
    ASSERT_TRUE((*codes)->Close().ok());
    AppendRecord(Year("fkgyuk16.dbf"), {{"GYUK", Value("K12")}, {"GYUKNEV", Value(H("Kőbánya telep"))}});
    AppendRecord(Year("fkgyuk16.dbf"), {{"GYUK", Value("A01")}, {"GYUKNEV", Value(H("Árpád utca"))}});
  }
  Status s = Karban(false, false, true);
  ASSERT_TRUE(s.ok()) << s.message();

  // The converted tables are open again in their areas under their aliases.
  for (auto [number, alias] : {std::pair{2, "fkforw"}, std::pair{4, "fkgyuk"}}) {
    ASSERT_NE(run_.ws->Area(number), nullptr) << alias;
    EXPECT_EQ(Lower(run_.ws->Area(number)->alias()), alias);
  }
  // The codes are in area 4, in code order.
  xbase::WorkArea* area = run_.ws->Area(4);
  ASSERT_NE(area, nullptr);
  ASSERT_TRUE(area->GoTop().ok());
  EXPECT_EQ(RTrim(area->Get("GYUK")->str()), "A01");
  ASSERT_TRUE(run_.ws->CloseAll().ok());
  auto t = Table::Open(work, {.read_only = true});
  ASSERT_TRUE(t.ok());
  EXPECT_TRUE(SameLayout((*t)->fields(), *Layout("fkforw", LayoutContext{2016, false, true})));
  const auto lines_after = Records(work, true);
  ASSERT_EQ(lines_after.size(), lines_before.size());
  for (size_t i = 0; i < lines_before.size(); ++i) {
    for (const auto& [name, value] : lines_before[i]) {
      if (name == "SABLONN") continue;
      EXPECT_EQ(lines_after[i].at(name), value) << name << " of line " << i + 1;
    }
    EXPECT_EQ(Text(lines_after[i], "SABLONN"), "");
  }
  const auto codes = Records(Year("fkgyuk16.dbf"));
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(codes[0].at("GYUK").str(), "K12     ");
  EXPECT_EQ(Text(codes[1], "GYUKNEV"), H("Árpád utca"));
}

// The same maintenance with the lines read whole and read in parallel parts
// of three records, so that deleted lines and repairs fall in different
// parts.
class KarbanLineScanTest : public KarbanTest, public ::testing::WithParamInterface<uint32_t> {
 protected:
  void SetUp() override {
    KarbanTest::SetUp();
    before_ = SetLineScanPart(GetParam());
  }
  void TearDown() override {
    SetLineScanPart(before_);
    KarbanTest::TearDown();
  }
  uint32_t before_ = 0;
};
INSTANTIATE_TEST_SUITE_P(WholeAndInParts, KarbanLineScanTest, ::testing::Values(1000000u, 3u));

TEST_P(KarbanLineScanTest, FullMaintenanceRepairsInvoiceNumbersTaxNumbersAndPacks) {
  Install(2026, /*demo=*/false);
  const fs::path work = Year("fkforw26.dbf");
  // Deleted lines among the repaired ones: packing renumbers the lines
  // after them, and the repair must still reach the right ones.
  struct Case {
    bool deleted;
    const char* SZT;
    const char* SZAMSZ;
    const char* HOSSZUSZ;
    const char* want_SZAMSZ;
    const char* want_HOSSZUSZ;
  } cases[] = {
      {false, "V ", "", "2026/0001234", "001234", "2026/0001234"},
      {true, "V ", "", "TOROLT-1", "", ""},
      {false, "S ", "", "AB12", "  AB12", "AB12"},
      {true, "", "", "", "", ""},
      {true, "", "", "", "", ""},
      {false, "V ", "  4711", "", "  4711", "4711"},
      {false, "", "", "2026/0001234", "", "2026/0001234"},    // no invoice kind: left alone
      {false, "S ", "000001", "SZLA-1", "000001", "SZLA-1"},  // both filled: left alone
      {false, "S ", "", "2026/99", "026/99", "2026/99"},
  };
  int n = 0;
  for (const Case& c : cases) {
    AppendRecord(work, {{"SORSZ", Value(PadLeft(std::to_string(++n), 5))}, {"SZT", Value(c.SZT)},
                  {"SZAMSZ", Value(c.SZAMSZ)}, {"HOSSZUSZ", Value(c.HOSSZUSZ)}}, c.deleted);
  }
  AppendRecord(work, {{"SORSZ", Value(PadLeft("99", 5))}}, /*deleted=*/true);
  // The posted lines get the same repair but are not packed: a deleted
  // line before the repaired one stays.
  const fs::path posted = Year("fkforg26.dbf");
  if (!fs::exists(posted)) {
    auto t = Table::Create(posted, *Layout("fkforw", LayoutContext{2026}));
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE((*t)->Close().ok());
  }
  const size_t posted_before = Records(posted, true).size();
  AppendRecord(posted, {{"SORSZ", Value("    1")}}, /*deleted=*/true);
  AppendRecord(posted, {{"SORSZ", Value("    2")}, {"SZT", Value("S ")}, {"HOSSZUSZ", Value("KI-2026-000777")}});
  AppendRecord(Year("fkszam26.dbf"), {{"FOKSZAM", Value("31111")}, {"VADOSZAM", Value("12345678-2-42")}});
  AppendRecord(Year("fkszam26.dbf"), {{"FOKSZAM", Value("31112")}, {"CSOPAZ", Value("87654321")}});

  ASSERT_TRUE(Karban(false, false, true).ok());
  // The work file's orders know the packed lines.
  xbase::WorkArea& area = *run_.ws->Find("fkforw");
  ASSERT_TRUE(area.SetOrder("fkfw2").ok());
  Result<bool> found = area.Seek(Value(PadLeft("9", 5)), true);
  ASSERT_TRUE(found.ok() && *found);
  EXPECT_EQ(area.recno(), 6u);
  ASSERT_TRUE(run_.ws->CloseAll().ok());
  const auto lines = Records(work, /*with_deleted=*/true);
  std::vector<const Case*> live;
  for (const Case& c : cases) {
    if (!c.deleted) live.push_back(&c);
  }
  ASSERT_EQ(lines.size(), live.size()) << "the deleted lines were packed away";
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].at("SZAMSZ").str(), PadRight(live[i]->want_SZAMSZ, 6)) << i;
    EXPECT_EQ(Text(lines[i], "HOSSZUSZ"), live[i]->want_HOSSZUSZ) << i;
  }
  const auto posted_lines = Records(posted, /*with_deleted=*/true);
  ASSERT_EQ(posted_lines.size(), posted_before + 2);
  EXPECT_EQ(Text(posted_lines.back(), "SZAMSZ"), "000777");
  EXPECT_EQ(Text(posted_lines[posted_before], "SZAMSZ"), "");
  std::map<std::string, Record> chart;
  for (auto& r : Records(Year("fkszam26.dbf"))) chart[Text(r, "FOKSZAM")] = r;
  EXPECT_EQ(Text(chart["31111"], "VADOSZAM"), "12345678242");
  EXPECT_EQ(Text(chart["31112"], "VADOSZAM"), "87654321");
  EXPECT_EQ(Text(chart["31112"], "CSOPAZ"), "");
}

TEST_F(KarbanTest, SharedOpenInNetworkModeChangesNothing) {
  Install(2026, /*demo=*/false);
  AppendRecord(Year("fkforw26.dbf"), {{"SORSZ", Value("    1")}}, /*deleted=*/true);
  AppendRecord(Year("fkforw26.dbf"), {{"SORSZ", Value("    2")}, {"SZT", Value("V ")}, {"HOSSZUSZ", Value("2026/1")}});
  AppendRecord(Year("fkszam26.dbf"), {{"FOKSZAM", Value("31111")}, {"VADOSZAM", Value("12345678-2-42")}});
  run_.HALO = true;
  ASSERT_TRUE(Karban(true, false, true).ok());
  EXPECT_FALSE(run_.ws->Find("fkforw")->table()->exclusive());
  ASSERT_TRUE(run_.ws->CloseAll().ok());
  const auto lines = Records(Year("fkforw26.dbf"), true);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(Text(lines[1], "SZAMSZ"), "") << "repairs wait for an exclusive run";
  EXPECT_EQ(Text(Records(Year("fkszam26.dbf")).back(), "VADOSZAM"), "12345678-2-42");
}

// Texts without a code or without a text go at full maintenance; the codes'
// index holds what is left, and a start that changes nothing keeps it.
TEST_F(KarbanTest, TextConstantsLoseEmptyRowsAndTheirIndexFollows) {
  Install(2026, /*demo=*/false);
  ASSERT_TRUE(Karban(false, false, true).ok());
  ASSERT_TRUE(run_.ws->CloseAll().ok());
  const fs::path szoveg = Year("szoveg.dbf");
  ASSERT_TRUE(Table::Open(szoveg, {.exclusive = true}).value()->Zap().ok());
  AppendRecord(szoveg, {{"SZR", Value("B")}, {"SZOVEG", Value("bee")}});
  AppendRecord(szoveg, {{"SZR", Value("")}, {"SZOVEG", Value("no code")}});
  AppendRecord(szoveg, {{"SZR", Value("C")}, {"SZOVEG", Value("")}});
  AppendRecord(szoveg, {{"SZR", Value("A")}, {"SZOVEG", Value("aa")}});

  auto codes_in_order = [&] {
    std::vector<std::string> out;
    EXPECT_TRUE(run_.ws->Select(10).ok());
    EXPECT_TRUE(run_.ws->Use(szoveg, "szoveg", {}).ok());
    xbase::WorkArea& area = run_.ws->Current();
    EXPECT_TRUE(area.OpenIndex(Year("szov1.cdx")).ok());
    EXPECT_TRUE(area.SetOrder(1).ok());
    EXPECT_TRUE(area.GoTop().ok());
    for (int n = 0; !area.Eof() && n < 10; ++n) {
      out.push_back(AllTrim(area.Get("SZR")->str()));
      EXPECT_TRUE(area.Skip(1).ok());
    }
    EXPECT_TRUE(run_.ws->CloseAll().ok());
    return out;
  };
  ASSERT_TRUE(Karban(false, false, true).ok());
  ASSERT_TRUE(run_.ws->CloseAll().ok());
  EXPECT_EQ(Records(szoveg, /*with_deleted=*/true).size(), 2u);
  EXPECT_EQ(codes_in_order(), (std::vector<std::string>{"A", "B"}));

  fs::create_hard_link(Year("szov1.cdx"), Year("szov1.lnk"));
  ASSERT_TRUE(Karban(false, false, true).ok());
  ASSERT_TRUE(run_.ws->CloseAll().ok());
  EXPECT_EQ(fs::hard_link_count(Year("szov1.cdx")), 2u) << "nothing changed: the index stays";

  // An empty table (emptied with its index open, so the index is empty
  // too) gets one blank record, which the index must know.
  ASSERT_TRUE(run_.ws->Select(10).ok());
  ASSERT_TRUE(run_.ws->Use(szoveg, "szoveg", {.exclusive = true}).ok());
  ASSERT_TRUE(run_.ws->Current().OpenIndex(Year("szov1.cdx")).ok());
  ASSERT_TRUE(run_.ws->Current().table()->Zap().ok());
  ASSERT_TRUE(run_.ws->CloseAll().ok());
  ASSERT_TRUE(Karban(false, false, true).ok());
  ASSERT_TRUE(run_.ws->CloseAll().ok());
  EXPECT_EQ(Records(szoveg).size(), 1u);
  EXPECT_EQ(codes_in_order(), (std::vector<std::string>{""}));
}

TEST_F(KarbanTest, BanksAreFoundAmongTheBankAccounts) {
  Install(2026, /*demo=*/false);
  AppendRecord(Year("fkszam26.dbf"), {{"FOKSZAM", Value("38411")}, {"FOKNEV", Value("Otp bank folyószámla")}});
  AppendRecord(Year("fkszam26.dbf"), {{"FOKSZAM", Value("38412")}, {"FOKNEV", Value("MKB Bank")}});
  AppendRecord(Year("fkszam26.dbf"), {{"FOKSZAM", Value("389")}, {"FOKNEV", Value("KHB atvezetes")}});
  ASSERT_TRUE(Karban(false, false, true).ok());
  EXPECT_TRUE(run_.VOTP);
  EXPECT_TRUE(run_.VMKB);
  EXPECT_FALSE(run_.VKHB) << "389 is past the bank accounts";
  EXPECT_FALSE(run_.VRAI);
}

// A statement table whose closing row is gone is replaced by the template;
// the replaced one stays beside it under a dated name, and the message row
// says so.
TEST_F(KarbanTest, DamagedBalanceSheetIsReplacedAndKeptAsADatedCopy) {
  Install(2026, /*demo=*/false);
  Clock::SetFixed(*Date::FromYmd(2026, 12, 13));
  const fs::path merl = Year("merlA26.dbf");
  size_t rows = 0;
  {
    auto t = Table::Open(merl, {.exclusive = true});
    ASSERT_TRUE(t.ok());
    rows = (*t)->RecCount();
    ASSERT_TRUE((*t)->Go(1).ok());
    ASSERT_TRUE((*t)->Put("TARGYEV", Value::Int(123456)).ok());
    ASSERT_TRUE((*t)->Go(rows).ok());
    ASSERT_TRUE((*t)->Delete().ok());
    ASSERT_TRUE((*t)->Close().ok());
  }
  const Screen* shown = testing::ScreenWhenWaiting(backend_, [&] { Karban(false, false, true).IgnoreError(); });
  ASSERT_NE(shown, nullptr);
  EXPECT_NE(shown->RowText(24).find("merlA26_20261213.dbf"), std::string::npos) << shown->RowText(24);
  const auto kept = Records(Year("merlA26_20261213.dbf"));
  ASSERT_EQ(kept.size(), rows - 1);
  EXPECT_EQ(kept[0].at("TARGYEV"), Value::Int(123456));
  ASSERT_TRUE(run_.ws->CloseAll().ok());
  const auto now = Records(merl);
  ASSERT_EQ(now.size(), rows);
  EXPECT_EQ(Text(now.back(), "SOR"), "FORR");
  backend_->Feed(*ParseKeys("Enter"));
  ASSERT_TRUE(run_.ws->CloseAll().ok());
  ASSERT_TRUE(Karban(false, false, true).ok()) << "the template's rows are whole now";
}

TEST_F(KarbanTest, NewYearConstantsComeFromFkeyAndTheOlderSettingsFile) {
  Install(2026, /*demo=*/false);
  fs::remove(Year("konst26.dbf"));
  // A memory-variable file: name (11), type, 4 reserved, length, decimals,
  // 14 reserved; then the value.
  auto var = [](const std::string& name, const std::string& value) {
    std::string header(32, '\0');
    header.replace(0, name.size(), name);
    header[11] = static_cast<char>('C' | 0x80);
    header[16] = static_cast<char>(value.size() + 1);
    return header + value + '\0';
  };
  std::ofstream(Year("konst26.dbm"), std::ios::binary)
      << var("MEMBFAFA", "467") << var("MEMVIAFA", "466") << var("MEMUEKHO", "") << var("MEMKTGATV", "599")
      << '\x1a';
  ASSERT_TRUE(Karban(false, false, true).ok());
  const auto konst = Records(Year("konst26.dbf"));
  ASSERT_EQ(konst.size(), 1u);
  EXPECT_EQ(Text(konst[0], "BFAFA"), "467");
  EXPECT_EQ(Text(konst[0], "VIAFA"), "466");
  EXPECT_EQ(Text(konst[0], "KTGVE1"), "599");
  EXPECT_EQ(Text(konst[0], "MERLT"), "A");
  EXPECT_EQ(Text(konst[0], "ERKIM"), "OA");
  EXPECT_EQ(Text(konst[0], "BF"), "00");
  EXPECT_EQ(RTrim(run_.vars.Find("XBFAFA")->str()), "467");
}

TEST_F(KarbanTest, MaintenanceDeletesEveryIndexAndBuildsThemAgain) {
  Install(2026);
  ASSERT_TRUE(Karban(false, false, true).ok());
  ASSERT_TRUE(run_.ws->CloseAll().ok());
  std::ofstream(Year("stale.cdx")) << "x";
  fs::create_hard_link(Year("fksz1.cdx"), Year("oldsz.lnk"));
  ASSERT_TRUE(Karban(false, true, true).ok());
  EXPECT_EQ(fs::hard_link_count(Year("fksz1.cdx")), 1u) << "built again";
  EXPECT_FALSE(fs::exists(Year("stale.cdx")));
}

// A table the run needs that does not open says why: it is missing, or
// another workstation keeps it; a missing template is named too.
TEST_F(KarbanTest, TablesThatDoNotOpenSayWhy) {
  Install(2026, /*demo=*/false);
  fs::rename(Year("fknagy26.dbf"), Year("fknagy26.old"));
  Status s = Karban(false, false, true);
  EXPECT_EQ(s.code(), Code::kNotFound) << s.ToString();
  EXPECT_EQ(s.message(), H("Hiányzik a file: fknagy26.dbf"));
  fs::rename(Year("fknagy26.old"), Year("fknagy26.dbf"));
  ASSERT_TRUE(run_.ws->CloseAll().ok());  // the other process must not inherit our opens
  {
    OtherWorkstation other(Year("fknagy26.dbf"));
    ASSERT_TRUE(other.holding());
    s = Karban(false, false, true);
    EXPECT_EQ(s.code(), Code::kSharing) << s.ToString();
    EXPECT_EQ(s.message(), H("Más matatja!  fknagy26.dbf"));
  }
  // The balance-sheet rows of the year are made from the template.
  ASSERT_TRUE(run_.ws->CloseAll().ok());
  fs::remove(Year("merlA26.dbf"));
  fs::rename(Common("merlUA.dbf"), Common("merlUA.old"));
  s = Karban(false, false, true);
  EXPECT_EQ(s.code(), Code::kNotFound) << s.ToString();
  EXPECT_EQ(s.message(), H("Hiányzik a file: \\KORVANT\\REZUZUR\\merlUA.dbf"));
  fs::rename(Common("merlUA.old"), Common("merlUA.dbf"));
  EXPECT_TRUE(Karban(false, false, true).ok());
}

TEST_F(KarbanTest, MaintenanceItemRefusesWhileSomeoneIsInside) {
  Install(2026, /*demo=*/false);
  ASSERT_TRUE(Karban(false, false, true).ok());
  app::Operations ops = app::BuiltInOperations();
  RegisterMaintenanceOperations(ops);
  ASSERT_TRUE(ops.Ready("KARBANTART"));
  ASSERT_TRUE(run_.ws->CloseAll().ok());
  run_.HALO = true;
  Status shared = Karban(true, false, false);
  ASSERT_TRUE(shared.ok()) << shared.message();
  OtherWorkstation other(Year("fkszfo26.dbf"));
  ASSERT_TRUE(other.holding());
  const Screen* shown = testing::ScreenWhenWaiting(backend_, [&] { ops.Call(run_, "KARBANTART"); });
  ASSERT_NE(shown, nullptr);
  EXPECT_NE(shown->RowText(24).find(H("Valaki még benn csücsül!")), std::string::npos);
}

}  // namespace
}  // namespace zv::store
