#include "store/templates.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "store/catalog.h"
#include "store/struk.h"
#include "tests/support/testing.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::store {
namespace {

namespace fs = std::filesystem;
using testing::H;
using xbase::Table;

const fs::path kData = fs::path(ZV_SOURCE_DIR) / "data";

std::vector<std::string> Column(const fs::path& path, std::string_view field) {
  auto t = Table::Open(path, {.read_only = true});
  EXPECT_TRUE(t.ok()) << path;
  std::vector<std::string> out;
  if (!t.ok()) return out;
  for (uint32_t r = 1; r <= (*t)->RecCount(); ++r) {
    EXPECT_TRUE((*t)->Go(r).ok());
    auto v = (*t)->Get(field);
    out.push_back(v.ok() && v->is_char() ? RTrim(v->str()) : v.ok() ? v->num().ToString() : "?");
  }
  return out;
}

TEST(TemplatesTest, StatementTemplatesHoldTheFormRowsInBothLayouts) {
  testing::TempDir dir;
  ASSERT_TRUE(WriteTemplates(dir.path(), kData).ok());
  // From 2016 SOR is six wide, before three; the catalogue's layouts.
  for (auto [file, year] : {std::pair{"merlUA.dbf", 2016}, {"erkiUA.dbf", 2016}, {"merlA.dbf", 2015},
                            {"erkiOA.dbf", 2015}}) {
    auto t = Table::Open(dir / file, {.read_only = true});
    ASSERT_TRUE(t.ok()) << file;
    EXPECT_TRUE(SameLayout((*t)->fields(), *Layout("merl", LayoutContext{year}))) << file;
  }
  const auto merl_sor = Column(dir / "merlUA.dbf", "SOR");
  const auto merl_titles = Column(dir / "merlUA.dbf", "MERNEV");
  ASSERT_GT(merl_sor.size(), 90u);
  EXPECT_EQ(merl_titles[0], H("A. Befektetett eszközök"));
  EXPECT_EQ(merl_titles[1], H("I. IMMATERIÁLIS JAVAK"));
  // The closing rows maintenance looks for: "FORR" (cut to "FOR" in the
  // older layout) and "D".
  EXPECT_EQ(merl_sor.back(), "FORR");
  EXPECT_EQ(Column(dir / "merlA.dbf", "SOR").back(), "FOR");
  EXPECT_EQ(Column(dir / "erkiUA.dbf", "SOR").back(), "D");
  EXPECT_EQ(Column(dir / "erkiUA.dbf", "MERNEV").back(), H("D. ADÓZOTT EREDMÉNY"));
  // Row numbers and order numbers run 001, 002 ...; sides are E then F.
  const auto bsor = Column(dir / "merlUA.dbf", "BSOR");
  const auto rn = Column(dir / "merlUA.dbf", "RN");
  const auto ef = Column(dir / "merlUA.dbf", "EF");
  for (size_t i = 0; i < bsor.size(); ++i) {
    EXPECT_EQ(bsor[i], PadLeft(std::to_string(i + 1), 3, '0'));
    EXPECT_EQ(rn[i], bsor[i]);
    if (i > 0) { EXPECT_LE(ef[i - 1], ef[i]) << "assets come before liabilities"; }
  }
  // A long title is whole in MERNEVA and cut at a word in MERNEV.
  const auto long_titles = Column(dir / "merlUA.dbf", "MERNEVA");
  for (size_t i = 0; i < long_titles.size(); ++i) {
    EXPECT_EQ(long_titles[i].substr(0, merl_titles[i].size()), merl_titles[i]);
    EXPECT_LE(merl_titles[i].size(), 52u);
  }
}

TEST(TemplatesTest, ReturnDefinitionsGiveThePeriodTableTheFieldsMaintenanceChecks) {
  testing::TempDir dir;
  ASSERT_TRUE(WriteTemplates(dir.path(), kData).ok());
  for (const char* file : {"d2565a.dbf", "d2665a.dbf"}) {
    const auto msor = Column(dir / file, "MSOR");
    const auto afk = Column(dir / file, "AFK");
    ASSERT_FALSE(msor.empty()) << file;
    std::vector<ReturnRowColumns> columns;
    for (size_t i = 0; i < msor.size(); ++i) {
      columns.push_back({msor[i], Column(dir / file, "BL")[i], Column(dir / file, "O0")[i],
                         Column(dir / file, "O1")[i], Column(dir / file, "O2")[i]});
      if (msor[i] == "005") {
        EXPECT_EQ(afk[i], "5");
      }
    }
    auto period = PeriodTableLayout(columns);
    ASSERT_TRUE(period.ok()) << period.status().message();
    std::set<std::string> names;
    for (const auto& f : *period) names.insert(f.name);
    for (const char* needed : {"JZ", "C0110D", "C0036C", "C0036D", "C0084D", "C0072B"}) {
      EXPECT_TRUE(names.count(needed)) << needed << " in " << file;
    }
  }
}

TEST(TemplatesTest, ExistingTemplatesAreNotOverwritten) {
  testing::TempDir dir;
  std::ofstream(dir / "merlUA.dbf") << "edited by hand";
  ASSERT_TRUE(WriteTemplates(dir.path(), kData).ok());
  std::ifstream in(dir / "merlUA.dbf");
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "edited by hand");
  EXPECT_TRUE(fs::exists(dir / "erkiUA.dbf"));
}

TEST(TemplatesTest, MalformedDataLinesAreRefusedWithTheirLine) {
  testing::TempDir dir;
  struct Case {
    const char* header;
    const char* line;
    bool statement;
  } cases[] = {
      {"SOR;EF;MERNEV", ";X;Cím", true},
      {"SOR;EF;MERNEV", ";E;", true},
      {"SOR;EF;MERNEV", ";E", true},
      {"SOR;EF;MERNEV", "TOOLONGKEY;E;Cím", true},
      {"MSOR;TBE;BS;SZ1;FL;BL;LAP;O1;O2;O0;AFK;ALG", "05;b;1;Sor;;C;1;C;D;;5;", false},
      {"MSOR;TBE;BS;SZ1;FL;BL;LAP;O1;O2;O0;AFK;ALG", "005;b;1;Sor;;C;1;CD;;;5;", false},
      {"MSOR;TBE;BS;SZ1;FL;BL;LAP;O1;O2;O0;AFK;ALG", "005;b;1;Sor;;C;1;C;D;;öt;", false},
  };
  for (const Case& c : cases) {
    const fs::path csv = dir / "rows.csv";
    std::ofstream(csv) << "# comment\n" << c.header << "\n" << c.line << "\n";
    Status s = c.statement ? LoadStatementRows(csv).status() : LoadReturnRows(csv).status();
    EXPECT_EQ(s.code(), Code::kBadInput) << c.line;
    EXPECT_NE(s.message().find("line 3"), std::string::npos) << s.message();
  }
  // A repeated row code.
  const fs::path csv = dir / "rows.csv";
  std::ofstream(csv) << "MSOR;TBE;BS;SZ1;FL;BL;LAP;O1;O2;O0;AFK;ALG\n001;b;1;A;;C;1;C;;;0;\n001;b;1;B;;C;1;C;;;0;\n";
  EXPECT_EQ(LoadReturnRows(csv).status().code(), Code::kBadInput);
}

}  // namespace
}  // namespace zv::store
