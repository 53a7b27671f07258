// Maintenance as the start-up runs it: the work file's indexes rebuilt when
// one of them is gone, tables of an older layout converted and the VAT
// return's tables prepared, through the whole start of the program in this
// process.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "store/catalog.h"
#include "tests/startup/fixture.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::testing {
namespace {

namespace fs = std::filesystem;
using Record = std::map<std::string, xbase::Value>;

// Accept the date, type the working month, leave the menu with Esc.
constexpr std::string_view kStartAndLeave = "Enter Home Ctrl+Y \"03\" Enter Esc";

class KarbanStartupTest : public ::testing::Test {
 protected:
  void SetUp() override { Clock::SetFixed(*Date::FromYmd(2026, 3, 15), "09:30:00"); }
  void TearDown() override { Clock::SetFixed(Date()); }

  static void Start(const Installation& inst) {
    app::Run run;
    StartResult r = StartProgram(run, inst, inst.year_dir(), "00101", "2026", kStartAndLeave);
    ASSERT_EQ(r.exit_code, app::kExitNormal);
  }
};

// A work-file line: serial number and month; the rest blank.
void AddLine(const fs::path& work, int sorsz, int month) {
  Installation::AddRecord(work, {{"SORSZ", PadLeft(std::to_string(sorsz), 5)},
                                 {"HONAP", PadLeft(std::to_string(month), 2, '0')}});
}

// The keys of `tag` in index order as the independent checker reads them
// ("key|recno"), after its structural checks passed against the table.
std::vector<std::string> CheckedKeys(const fs::path& oracles, const fs::path& cdx, const std::string& tag,
                                     const fs::path& dbf) {
  std::string out;
  const int status = RunProgram({"/usr/bin/python3", (oracles / "cdx_inspect.py").string(), cdx.string(), "--dbf",
                                 dbf.string(), "--keys", tag},
                                &out);
  EXPECT_EQ(status, 0) << cdx << ":\n" << out;
  // Key lines: hex <TAB> 'text' <TAB> record number.
  std::vector<std::string> keys;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const size_t a = line.find('\t'), b = line.rfind('\t');
    if (a == std::string::npos || a == b || line[a + 1] != '\'' || line[b - 1] != '\'') continue;
    keys.push_back(line.substr(a + 2, b - a - 3) + "|" + AllTrim(line.substr(b + 1)));
  }
  return keys;
}

// The keys an index of the work file must hold: every record's key with
// its number, ordered by key and then number.
std::vector<std::string> ExpectedKeys(const fs::path& dbf, bool with_month) {
  std::vector<std::pair<std::string, uint32_t>> keys;
  auto t = xbase::Table::Open(dbf, {.read_only = true});
  EXPECT_TRUE(t.ok()) << t.status().ToString();
  if (!t.ok()) return {};
  for (uint32_t r = 1; r <= (*t)->RecCount(); ++r) {
    EXPECT_TRUE((*t)->Go(r).ok());
    const std::string sorsz((*t)->RawField((*t)->FieldIndex("SORSZ")));
    keys.push_back({with_month ? std::string((*t)->RawField((*t)->FieldIndex("HONAP"))) + sorsz : sorsz, r});
  }
  std::sort(keys.begin(), keys.end());
  std::vector<std::string> out;
  for (const auto& [key, r] : keys) out.push_back(key + "|" + std::to_string(r));
  return out;
}

// The program's maintenance run prepares the VAT return's tables (the step
// main/ adds to KARBAN).
TEST_F(KarbanStartupTest, TheStartPreparesTheVatReturnTables) {
  Installation inst;
  const fs::path dir = inst.year_dir();
  ASSERT_FALSE(fs::exists(dir / "bev65a.dbf"));
  ASSERT_NO_FATAL_FAILURE(Start(inst));
  for (const char* name : {"bev65a.dbf", "B2665a.dbf", "m65.dbf"}) EXPECT_TRUE(fs::exists(dir / name)) << name;
}

TEST_F(KarbanStartupTest, DeletedSecondWorkFileIndexRebuildsBothAtTheNextStart) {
  Installation inst;
  const fs::path dir = inst.year_dir();
  const fs::path work = dir / "fkforw26.dbf";
  for (int i = 1; i <= 40; ++i) AddLine(work, i, 1 + (i * 7) % 12);
  ASSERT_NO_FATAL_FAILURE(Start(inst));
  ASSERT_TRUE(fs::exists(dir / "fkfw1.cdx"));
  ASSERT_TRUE(fs::exists(dir / "fkfw2.cdx"));

  // fkfw2.cdx goes, and another program adds lines to the work file, which
  // the remaining fkfw1.cdx does not know.  A second name keeps the old
  // fkfw1 apart from a rebuilt one.
  fs::remove(dir / "fkfw2.cdx");
  fs::create_hard_link(dir / "fkfw1.cdx", dir / "fkfw1.old");
  fs::create_hard_link(dir / "fksz1.cdx", dir / "fksz1.old");
  for (int i = 41; i <= 45; ++i) AddLine(work, i, 2);
  ASSERT_NO_FATAL_FAILURE(Start(inst));

  ASSERT_TRUE(fs::exists(dir / "fkfw2.cdx"));
  EXPECT_EQ(fs::hard_link_count(dir / "fkfw1.cdx"), 1u) << "fkfw1 was built again";
  EXPECT_EQ(fs::hard_link_count(dir / "fksz1.cdx"), 2u) << "the chart's index was left as it was";

  ZV_REQUIRE_ORACLES(oracles);
  const std::vector<std::string> fkfw1 = CheckedKeys(oracles, dir / "fkfw1.cdx", "FKFW1", work);
  const std::vector<std::string> fkfw2 = CheckedKeys(oracles, dir / "fkfw2.cdx", "FKFW2", work);
  EXPECT_EQ(fkfw1.size(), 45u);
  EXPECT_EQ(fkfw1, ExpectedKeys(work, /*with_month=*/true));
  EXPECT_EQ(fkfw2, ExpectedKeys(work, /*with_month=*/false));
}

// A value for field `f` of record `r`, different for every field and
// record, filling as much of the field as it can: accented texts, negative
// amounts with every decimal, dates, both logical values.
xbase::Value ValueFor(const xbase::FieldDef& f, int r, int i) {
  switch (f.type) {
    case xbase::Type::kChar: {
      std::string text = std::to_string(r) + H("Árvíztűrő tükörfúrógép ") + AllTrim(f.name) + std::to_string(i);
      return Left(text, f.width);
    }
    case xbase::Type::kNumeric: {
      const int whole = f.width - (f.decimals > 0 ? f.decimals + 1 : 0) - 1;  // a place for the sign
      int64_t limit = 1;
      for (int k = 0; k < std::min(whole, 9); ++k) limit *= 10;
      int64_t scale = 1;
      for (int k = 0; k < f.decimals; ++k) scale *= 10;
      int64_t units = (static_cast<int64_t>(r) * 7919 + i * 31) % limit * scale + (r * 13 + i) % scale;
      if (r % 2 == 1) units = -units;
      return Decimal::FromUnits(units, f.decimals);
    }
    case xbase::Type::kDate: return *Date::FromYmd(2026, 1 + r % 12, 1 + (r * 3 + i) % 28);
    case xbase::Type::kLogical: return (r + i) % 2 == 0;
    default: return xbase::Value();
  }
}

std::vector<Record> AllRecords(const fs::path& dbf) { return Installation::Records(dbf); }

// Every value of `before` is in `after` under the same field name: texts
// compared without their trailing blanks (a widened field pads them).
void ExpectValuesKept(const std::vector<Record>& before, const std::vector<Record>& after, const std::string& what) {
  ASSERT_EQ(after.size(), before.size()) << what;
  for (size_t r = 0; r < before.size(); ++r) {
    for (const auto& [name, value] : before[r]) {
      auto it = after[r].find(name);
      ASSERT_NE(it, after[r].end()) << what << ": field " << name << " went";
      if (value.is_char()) {
        EXPECT_EQ(RTrim(it->second.str()), RTrim(value.str())) << what << " " << name << " of record " << r + 1;
      } else {
        EXPECT_EQ(it->second, value) << what << " " << name << " of record " << r + 1;
      }
    }
  }
}

TEST_F(KarbanStartupTest, OlderLayoutsAreConvertedAtTheStartWithEveryValueKept) {
  Installation inst;
  const fs::path dir = inst.year_dir();
  // A company with unit codes: its codes are eight wide.
  {
    auto fokceg = xbase::Table::Open(inst.root() / "REZUZUR" / "FOKCEG.DBF", {.exclusive = true});
    ASSERT_TRUE(fokceg.ok());
    ASSERT_TRUE((*fokceg)->Go(1).ok());
    ASSERT_TRUE((*fokceg)->Put("CEGYS", true).ok());
    ASSERT_TRUE((*fokceg)->Close().ok());
  }
  // The work file as a 2015 program wrote it (no template name), and the
  // codes three wide, as before unit codes were switched on.
  const fs::path work = dir / "fkforw26.dbf";
  const fs::path codes = dir / "fkgyuk26.dbf";
  const auto old_work = store::Layout("fkforw", store::LayoutContext{2015, false, false});
  const auto old_codes = store::Layout("fkgyuk", store::LayoutContext{2026, true, false});
  ASSERT_TRUE(old_work.ok() && old_codes.ok());
  ASSERT_LT(std::find_if(old_codes->begin(), old_codes->end(),
                         [](const xbase::FieldDef& f) { return AllTrim(f.name) == "GYUK"; })->width,
            8);
  for (const auto& [path, layout] : {std::pair{work, *old_work}, std::pair{codes, *old_codes}}) {
    fs::remove(path);
    auto t = xbase::Table::Create(path, layout);
    ASSERT_TRUE(t.ok()) << t.status().ToString();
    ASSERT_TRUE((*t)->Close().ok());
    for (int r = 1; r <= 6; ++r) {
      Fields fields;
      for (int i = 0; i < static_cast<int>(layout.size()); ++i) {
        fields.push_back({layout[static_cast<size_t>(i)].name, ValueFor(layout[static_cast<size_t>(i)], r, i)});
      }
      ASSERT_NO_FATAL_FAILURE(Installation::AddRecord(path, fields));
    }
  }
  const std::vector<Record> work_before = AllRecords(work);
  const std::vector<Record> codes_before = AllRecords(codes);
  ASSERT_FALSE(work_before.empty());

  ASSERT_NO_FATAL_FAILURE(Start(inst));

  const store::LayoutContext now{2026, false, true};
  for (const auto& [path, table] : {std::pair{work, "fkforw"}, std::pair{codes, "fkgyuk"}}) {
    auto t = xbase::Table::Open(path, {.read_only = true});
    ASSERT_TRUE(t.ok());
    auto want = store::Layout(table, now);
    ASSERT_TRUE(want.ok());
    ASSERT_EQ((*t)->field_count(), static_cast<int>(want->size())) << table;
    for (int i = 0; i < (*t)->field_count(); ++i) {
      EXPECT_EQ(AllTrim((*t)->field(i).name), AllTrim((*want)[static_cast<size_t>(i)].name)) << table;
      EXPECT_EQ((*t)->field(i).width, (*want)[static_cast<size_t>(i)].width) << table << " " << (*t)->field(i).name;
    }
  }
  const std::vector<Record> work_after = AllRecords(work);
  ExpectValuesKept(work_before, work_after, "fkforw26");
  for (const Record& r : work_after) EXPECT_EQ(RTrim(r.at("SABLONN").str()), "");
  ExpectValuesKept(codes_before, AllRecords(codes), "fkgyuk26");
  // No conversion is left half done, and the codes' index was built.
  EXPECT_FALSE(fs::exists(dir / "Xkforw26.dbf"));
  EXPECT_FALSE(fs::exists(dir / "fkforw26.stk"));
  EXPECT_TRUE(fs::exists(dir / "fkgy.cdx"));
}

}  // namespace
}  // namespace zv::testing
