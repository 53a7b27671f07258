#include "store/catalog.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/testing.h"

namespace zv::store {
namespace {

using xbase::FieldDef;

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The runs that matter to the layouts: years around each boundary, every
// combination of the switches.
std::vector<LayoutContext> AllRuns() {
  std::vector<LayoutContext> runs;
  for (int year : {1999, 2012, 2013, 2015, 2016, 2019, 2020, 2026}) {
    for (bool mgi : {false, true}) {
      for (bool egyses : {false, true}) runs.push_back(LayoutContext{year, mgi, egyses});
    }
  }
  return runs;
}

const FieldDef* Find(const std::vector<FieldDef>& fields, std::string_view name) {
  for (const auto& f : fields) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

int IndexOf(const std::vector<FieldDef>& fields, std::string_view name) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

int RecordLength(const std::vector<FieldDef>& fields) {
  int length = 1;  // deletion flag
  for (const auto& f : fields) length += f.width;
  return length;
}

std::vector<FieldDef> MustLayout(std::string_view table, const LayoutContext& run) {
  auto fields = Layout(table, run);
  EXPECT_TRUE(fields.ok()) << table << ": " << fields.status().ToString();
  return fields.ok() ? *fields : std::vector<FieldDef>{};
}

TEST(CatalogTest, EveryLayoutMakesAValidTableInEveryRun) {
  for (const auto& layout : AllLayouts()) {
    for (const auto& run : AllRuns()) {
      SCOPED_TRACE(std::string(layout.name) + " year " + std::to_string(run.year) + " MGI " +
                   std::to_string(run.MGI) + " EGYSES " + std::to_string(run.EGYSES));
      std::vector<FieldDef> fields = Evaluate(layout, run);
      ASSERT_FALSE(fields.empty());
      EXPECT_LE(static_cast<int>(fields.size()), xbase::kMaxFields);
      std::set<std::string> names;
      int offset = 1;
      for (const auto& f : fields) {
        auto checked = xbase::CheckFieldDef(f);
        ASSERT_TRUE(checked.ok()) << checked.status().ToString();
        EXPECT_EQ(checked->name, f.name) << "stored names are upper case";
        EXPECT_EQ(checked->decimals, f.decimals);
        EXPECT_TRUE(names.insert(f.name).second) << f.name << " appears twice";
        EXPECT_EQ(f.offset, offset) << f.name;
        offset += f.width;
      }
      EXPECT_LE(offset, xbase::kMaxRecordLength);
    }
  }
}

// Field counts and record lengths (deletion flag included) of the main
// tables, summed from their published layouts.
TEST(CatalogTest, RecordLengthsOfKeyTables) {
  struct Case {
    std::string_view table;
    LayoutContext run;
    size_t fields;
    int record_length;
  };
  const Case cases[] = {
      {"fkforw", {2022, true, false}, 48, 348},
      {"fkforw", {2022, false, false}, 46, 330},
      {"fkforw", {2015, false, false}, 45, 316},
      {"fkforg", {2022, true, true}, 48, 348},
      {"fkfelad", {2015, true, false}, 47, 334},
      {"fkszam", {2022, false, false}, 27, 374},
      {"FOKCEG", {2022, false, false}, 28, 253},
      {"fkszfo", {2022, true, false}, 24, 172},
      {"fkszfo", {2022, false, false}, 22, 154},
      {"merl", {2016, false, false}, 20, 838},
      {"erki", {2015, false, false}, 20, 832},
      {"konst", {2022, false, false}, 144, 1639},
      {"log", {2022, false, false}, 9, 79},
      {"fksabl", {2022, false, false}, 28, 190},
      {"fknagy", {2022, false, false}, 13, 90},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + std::to_string(c.run.year));
    std::vector<FieldDef> fields = MustLayout(c.table, c.run);
    EXPECT_EQ(fields.size(), c.fields);
    EXPECT_EQ(RecordLength(fields), c.record_length);
  }
  // A few positions that a slip in the long layouts would move.
  std::vector<FieldDef> konst = MustLayout("konst", {2022, false, false});
  ASSERT_EQ(konst.size(), 144u);
  EXPECT_EQ(konst[41].name, "ALAPDAT");
  EXPECT_EQ(konst[41].type, xbase::Type::kDate);
  EXPECT_EQ(konst[60].name, "BF");
  EXPECT_EQ(konst[105].name, "BADOAZON");
  EXPECT_EQ(konst[143].name, "BANKNEV");
  std::vector<FieldDef> work = MustLayout("fkforw", {2022, true, false});
  ASSERT_EQ(work.size(), 48u);
  EXPECT_EQ(work[8].name, "ERTEK");
  EXPECT_EQ(work[8].decimals, 2);
  EXPECT_EQ(work[38].name, "DARF");
  EXPECT_EQ(work[38].decimals, 4);
  EXPECT_EQ(work[46].name, "LEZAR");
}

TEST(CatalogTest, ConditionalFieldsFollowYearAndSwitches) {
  // SABLONN closes the voucher line from 2016 on, and only then.
  for (int year : {2012, 2015, 2016, 2024}) {
    std::vector<FieldDef> v = MustLayout("fkforw22", {year, false, false});
    EXPECT_EQ(Find(v, "SABLONN") != nullptr, year >= 2016) << year;
    if (year >= 2016) { EXPECT_EQ(v.back().name, "SABLONN"); }
  }
  // MENNYI and MGME sit right after GYUK in voucher lines and postings when
  // MGI is on; unit codes alone do not bring them.
  for (std::string_view table : {"fkforw", "fkszfo"}) {
    for (const LayoutContext run : {LayoutContext{2022, true, false}, LayoutContext{2022, false, true}}) {
      std::vector<FieldDef> fields = MustLayout(table, run);
      int gyuk = IndexOf(fields, "GYUK");
      ASSERT_GE(gyuk, 0);
      EXPECT_EQ(IndexOf(fields, "MENNYI"), run.MGI ? gyuk + 1 : -1) << table;
      EXPECT_EQ(IndexOf(fields, "MGME"), run.MGI ? gyuk + 2 : -1) << table;
      if (run.MGI) {
        EXPECT_EQ(fields[gyuk + 1].width, 11);
        EXPECT_EQ(fields[gyuk + 1].decimals, 3);
      }
    }
  }
  // Unit codes widen the collector code to 8; it stays first either way.
  for (bool egyses : {false, true}) {
    std::vector<FieldDef> g = MustLayout("fkgyuk", {2022, true, egyses});
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].name, "GYUK");
    EXPECT_EQ(g[0].width, egyses ? 8 : 3);
  }
  // Statement rows: SOR and ESOR are 6 wide from 2016, 3 before, in place.
  for (int year : {2015, 2016}) {
    std::vector<FieldDef> rows = MustLayout("merlA22", {year, false, false});
    EXPECT_EQ(IndexOf(rows, "SOR"), 0);
    EXPECT_EQ(IndexOf(rows, "ESOR"), 8);
    EXPECT_EQ(Find(rows, "SOR")->width, year >= 2016 ? 6 : 3);
    EXPECT_EQ(Find(rows, "ESOR")->width, year >= 2016 ? 6 : 3);
  }
}

TEST(CatalogTest, KeysAliasesAndWorkAreasAreUnique) {
  std::set<std::string> keys, aliases;
  std::set<int> areas;
  for (const auto& t : AllTables()) {
    EXPECT_TRUE(keys.insert(Upper(t.key)).second) << t.key;
    if (!t.alias.empty()) { EXPECT_TRUE(aliases.insert(Upper(t.alias)).second) << t.alias; }
    if (t.work_area != 0) { EXPECT_TRUE(areas.insert(t.work_area).second) << t.work_area; }
    if (!t.alias.empty()) { EXPECT_EQ(FindByAlias(Upper(t.alias)), &t); }
    if (t.work_area != 0) { EXPECT_EQ(FindByWorkArea(t.work_area), &t); }
    EXPECT_EQ(FindTable(Upper(t.key)), &t);
    // Tables kept open for the whole run have both, and maintenance opens
    // them into areas 1-9.
    if (t.residence == Residence::kWholeRun) {
      EXPECT_FALSE(t.alias.empty()) << t.key;
      EXPECT_GE(t.work_area, 1) << t.key;
      EXPECT_LE(t.work_area, 9) << t.key;
    }
  }
  // The areas maintenance leaves the company year in.
  const std::pair<int, std::string_view> karban[] = {
      {1, "fkszam"}, {2, "fkforw"}, {3, "fkszfo"}, {4, "fkgyuk"}, {5, "fknagy"},
      {6, "fkmerl"}, {7, "fkerki"}, {8, "konst"},  {9, "fksablon"},
  };
  for (const auto& [area, alias] : karban) {
    const TableSpec* t = FindByWorkArea(area);
    ASSERT_NE(t, nullptr) << area;
    EXPECT_EQ(t->alias, alias);
  }
  EXPECT_EQ(FindByWorkArea(0), nullptr);
  EXPECT_EQ(FindByAlias(""), nullptr);
  EXPECT_EQ(FindByAlias("nincs"), nullptr);
}

TEST(CatalogTest, EveryReferenceResolves) {
  // Identifiers in key texts that are not fields.
  const std::set<std::string> not_fields = {"HUNGORD", "IF", "MUEV"};
  for (const auto& t : AllTables()) {
    SCOPED_TRACE(std::string(t.key));
    if (t.layout.empty()) {
      EXPECT_EQ(t.key, "B65a") << "only the VAT period table has a layout built at run time";
    } else {
      EXPECT_NE(FindLayout(t.layout), nullptr);
    }
    if (!t.creation.source.empty()) { EXPECT_NE(FindTable(t.creation.source), nullptr); }
    for (const auto& run : AllRuns()) {
      if (t.layout.empty()) break;
      std::vector<FieldDef> fields = MustLayout(t.key, run);
      for (const IndexSpec* index : IndexesFor(t, run)) {
        std::string key(index->key);
        for (size_t i = 0; i < key.size();) {
          if (!std::isalpha(static_cast<unsigned char>(key[i]))) {
            if (key[i] == '"') i = key.find('"', i + 1);
            ++i;
            continue;
          }
          size_t j = i;
          while (j < key.size() && (std::isalnum(static_cast<unsigned char>(key[j])) || key[j] == '_')) ++j;
          std::string word = Upper(key.substr(i, j - i));
          if (!not_fields.count(word)) { EXPECT_NE(Find(fields, word), nullptr) << index->tag << ": " << word; }
          i = j;
        }
      }
    }
  }
}

TEST(CatalogTest, FileNamesRoundTrip) {
  const NameContext runs[] = {{1999, "A", "OA"}, {2000, "B", "FB"}, {2015, "A", "OB"},
                              {2016, "A", "OA"}, {2022, "", ""},   {2026, "B", "FA"}};
  for (const auto& run : runs) {
    for (const auto& t : AllTables()) {
      std::string name = FileName(t, run);
      EXPECT_EQ(name.find('{'), std::string::npos) << t.file;
      EXPECT_EQ(FindByFileName(name), &t) << name << " for " << t.key;
      EXPECT_EQ(FindByFileName("F:\\KORVANT\\REZUZUR\\ACME\\" + Upper(name) + ".DBF"), &t) << name;
    }
  }
  struct Case {
    std::string_view key;
    NameContext run;
    std::string_view file;
  };
  const Case cases[] = {
      {"fkszam", {2022}, "fkszam22"},
      {"fkforw", {2000}, "fkforw00"},
      {"merl", {2022, "", ""}, "merlA22"},
      {"erki", {2022, "", ""}, "erkiOA22"},
      {"merl_template", {2016, "B", "OB"}, "merlUA"},
      {"erki_template", {2015, "B", "OB"}, "erkiOB"},
      {"d65a", {2025}, "d2565a"},
      {"B65a", {2025}, "B2565a"},
      {"mnb_year", {2022}, "mnb2022"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileName(*FindTable(c.key), c.run), c.file);
  }
  EXPECT_EQ(FindByFileName("fkforw2"), nullptr);
  EXPECT_EQ(FindByFileName("fkforwXX"), nullptr);
  EXPECT_EQ(FindByFileName("..\\2021\\"), nullptr);
  EXPECT_EQ(FindByFileName("kforg"), nullptr);
  EXPECT_EQ(PerYearFileName("fkszam", "22"), "fkszam22");
  EXPECT_EQ(PreviousYearFileName("fkforg", 2022), "..\\2021\\fkforg21");
  EXPECT_EQ(PreviousYearFileName("fkszam", 2000), "..\\1999\\fkszam99");
}

TEST(CatalogTest, LayoutLookupAndCheckedLayouts) {
  const LayoutContext run{2022, true, false};
  EXPECT_EQ(MustLayout("FKFORG22.DBF", run), MustLayout("fkforw", run));
  EXPECT_EQ(MustLayout("A658", run), MustLayout("A657", run));
  EXPECT_EQ(Layout("B2265a", run).status().code(), Code::kUnsupported);
  EXPECT_EQ(Layout("sehol", run).status().code(), Code::kNotFound);

  struct Case {
    std::string_view file;
    std::string_view layout;  // "" = not checked
  };
  const Case cases[] = {
      {"fkforw22", "fkforw"}, {"FKFELAD", "fkforw"}, {"fkforg21", "fkforw"}, {"merlA22", "merl"},
      {"erkiOA22", "merl"},   {"fokceg", "FOKCEG"},   {"konst22", "konst"},   {"C:\\x\\log.dbf", "log"},
      {"fksabl", "fksabl"},   {"m65e2", ""},          {"bev65a", ""},
  };
  for (const auto& c : cases) {
    auto layout = CheckedLayoutForFile(c.file);
    if (c.layout.empty()) {
      EXPECT_EQ(layout.status().code(), Code::kNotFound) << c.file;
    } else {
      ASSERT_TRUE(layout.ok()) << c.file;
      EXPECT_EQ((*layout)->name, c.layout) << c.file;
    }
  }
}

TEST(CatalogTest, PeriodTableFieldsComeFromTheRows) {
  const ReturnRowColumns rows[] = {
      {"001", "A", "", "B", "C"},
      {"036", "C", "A", "C", "D"},
      {"111", "D", "", "", ""},
  };
  auto fields = PeriodTableLayout(rows);
  ASSERT_TRUE(fields.ok()) << fields.status().ToString();
  std::vector<std::string> names;
  for (const auto& f : *fields) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"BKEZD", "BVEGD", "JZ", "A0001B", "A0001C", "C0036A", "C0036C",
                                             "C0036D"}));
  EXPECT_EQ((*fields)[3].type, xbase::Type::kNumeric);
  EXPECT_EQ((*fields)[3].width, 11);
  EXPECT_EQ((*fields)[3].offset, 18);

  const ReturnRowColumns repeated[] = {{"001", "A", "", "B", ""}, {"001", "A", "B", "", ""}};
  EXPECT_EQ(PeriodTableLayout(repeated).status().code(), Code::kBadInput);
  const ReturnRowColumns nameless[] = {{"001", "", "", "B", ""}};  // would start with a digit
  EXPECT_EQ(PeriodTableLayout(nameless).status().code(), Code::kBadInput);
  const ReturnRowColumns too_long[] = {{"001", "AB", "", "XYZWV", ""}};
  EXPECT_EQ(PeriodTableLayout(too_long).status().code(), Code::kBadInput);
}

TEST(CatalogTest, DirectorySchemeLocalAndNetwork) {
  Directories local = DirectoryScheme({.drive = 'd', .KONYVTAR = "ACME    ", .year = 2022});
  EXPECT_FALSE(local.network);
  EXPECT_EQ(local.PGYOKER, "D:\\KORVANT");
  EXPECT_EQ(local.company, "\\KORVANT\\REZUZUR\\ACME");
  EXPECT_EQ(local.year_dir, "\\KORVANT\\REZUZUR\\ACME\\2022");
  EXPECT_EQ(local.HKOZ, "");
  EXPECT_EQ(TableDirectory(*FindTable("fkforw"), local), "");
  EXPECT_EQ(TableDirectory(*FindTable("mnb_year"), local), "\\KORVANT\\REZUZUR\\");
  EXPECT_EQ(TableDirectory(*FindTable("AFAKOD"), local), "\\KORVANT\\");

  Directories old = DirectoryScheme({.KONYVTAR = "ACME", .year = 1999});
  EXPECT_EQ(old.year_dir, old.company);

  Directories net = DirectoryScheme({.KONYVTAR = "ACME", .HDRV = "F", .year = 2022, .fkey_in_year_dir = true});
  EXPECT_TRUE(net.network);
  EXPECT_EQ(net.HKOZEVN, "F:\\KORVANT\\REZUZUR\\ACME");
  EXPECT_EQ(net.HKOZ, "F:\\KORVANT\\REZUZUR\\ACME\\2022\\");
  EXPECT_EQ(net.HENTFOK, "F:\\KORVANT\\REZUZUR\\");
  EXPECT_EQ(net.year_dir, "F:\\KORVANT\\REZUZUR\\ACME\\2022");
  EXPECT_EQ(TableDirectory(*FindTable("fkszam"), net) + FileName(*FindTable("fkszam"), {2022}),
            "F:\\KORVANT\\REZUZUR\\ACME\\2022\\fkszam22");
  EXPECT_EQ(TableDirectory(*FindTable("mnb_year"), net), "F:\\KORVANT\\REZUZUR\\");
  EXPECT_EQ(TableDirectory(*FindTable("FOKCEG"), net), "\\KORVANT\\REZUZUR\\");
  Directories net_flat = DirectoryScheme({.KONYVTAR = "ACME", .HDRV = "F", .year = 2022});
  EXPECT_EQ(net_flat.HKOZ, "F:\\KORVANT\\REZUZUR\\ACME\\");

  EXPECT_EQ(SiblingPostingFile("SZAMLA", "ACME "), "\\KORVANT\\SZAMLA\\ACME\\fkfelad");
  YearNames y = YearNamesOf(2000);
  EXPECT_EQ(y.MUEV, "2000");
  EXPECT_EQ(y.EV, "00");
  EXPECT_EQ(y.ELEV, "1999");
  EXPECT_EQ(y.EEV, "99");
}

TEST(CatalogTest, IndexVariantsAndProgressCaptions) {
  const TableSpec& templates = *FindTable("fksabl");
  auto before = IndexesFor(templates, {2015});
  auto after = IndexesFor(templates, {2016});
  ASSERT_EQ(before.size(), 1u);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(before[0]->key, "HUNGORD(szoveg)");
  EXPECT_EQ(after[0]->key, "HUNGORD(sablonn)");
  EXPECT_TRUE(IndexesFor(*FindTable("fkgyuk"), {2022}).size() == 1);

  auto work = IndexesFor(*FindTable("fkforw"), {2022});
  ASSERT_EQ(work.size(), 2u);
  EXPECT_EQ(std::string(work[0]->progress), testing::H("Forgalom indexelése"));
  EXPECT_EQ(std::string(work[1]->progress), testing::H("Forgalom indexelése 2"));
  EXPECT_EQ(std::string(IndexesFor(*FindTable("fkszam"), {2022})[0]->progress),
            testing::H("Főkönyvi számok indexelése"));

  // The collector-code table belongs to a year only with one of its switches.
  const Condition& gyuk = FindTable("fkgyuk")->exists;
  EXPECT_FALSE(Holds(gyuk, {2022, false, false}));
  EXPECT_TRUE(Holds(gyuk, {2022, true, false}));
  EXPECT_TRUE(Holds(gyuk, {2022, false, true}));
  EXPECT_EQ(Describe(gyuk), "MGI or EGYSES");
  EXPECT_EQ(Describe(Condition{.from_year = 2016, .none_of = kSwitchEGYSES}), "from 2016, not EGYSES");
}

TEST(CatalogTest, MaintainersOverviewShowsTheCurrentCatalogue) {
  std::ifstream in(std::string(ZV_SOURCE_DIR) + "/docs/tables.md");
  ASSERT_TRUE(in) << "docs/tables.md is missing";
  std::stringstream doc;
  doc << in.rdbuf();
  const std::string listing = CatalogueListing();
  EXPECT_NE(doc.str().find(listing), std::string::npos)
      << "docs/tables.md lists an older catalogue; replace its table with:\n"
      << listing;
}

}  // namespace
}  // namespace zv::store
