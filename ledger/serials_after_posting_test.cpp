// Line serial numbers over entry and posting: numbers given while some
// lines are posted and others kept back in the work file never repeat.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "app/record_image.h"
#include "app/run.h"
#include "entry/editor.h"
#include "entry/entry_test_support.h"
#include "ledger/posting.h"
#include "store/catalog.h"
#include "tests/support/tables.h"
#include "tests/support/testing.h"
#include "tests/support/workstation.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::ledger {
namespace {

using entry::AppendWorkLine;
using entry::OpenYear;
using testing::NoWait;
using testing::Record;
using testing::ScopedCwd;
using xbase::Table;
using xbase::Value;

// Lines entered out of month order, some kept back by the posting run (no
// journal code), posted month by month, and new lines entered after: no
// number is given twice over the work file and the posted lines, whether
// the work file keeps lines or is empty.
TEST(SerialTest, NoNumberRepeatsAfterLinesArePostedOutOfMonthOrder) {
  testing::TempDir tmp;
  ScopedCwd cwd(tmp.path());
  const store::LayoutContext lc{.year = 2026};
  for (const char* name : {"fkszam", "fkforw", "fkforg", "fkszfo", "fknagy"}) {
    auto fields = store::Layout(name, lc);
    ASSERT_TRUE(fields.ok()) << name;
    auto created = Table::Create(tmp.path() / (std::string(name) + "26.dbf"), *fields);
    ASSERT_TRUE(created.ok()) << created.status().message();
    for (int i = 0; name == std::string("fknagy") && i <= 9; ++i) {
      ASSERT_TRUE((*created)->Append().ok());
      ASSERT_TRUE((*created)->Put("NAPLO", std::to_string(i)).ok());
    }
    for (const char* account : {"384", "311"}) {
      if (name != std::string("fkszam")) break;
      ASSERT_TRUE((*created)->Append().ok());
      ASSERT_TRUE((*created)->Put("FOKSZAM", account).ok());
    }
    ASSERT_TRUE((*created)->Close().ok());
  }

  app::Run run;
  run.EV = "26";
  NoWait no_wait;
  auto open = [&] {
    ASSERT_TRUE(OpenYear(*run.ws, tmp.path(), /*shared=*/false, /*build_indexes=*/true).ok());
    ASSERT_TRUE(run.ws->Select("fkforw").ok());
    ASSERT_TRUE(app::PUBI(*run.ws, run.vars).ok());
  };
  // Stores a line of month HONAP in journal NAPLO; its number.
  auto enter = [&](const char* HONAP, const char* NAPLO) {
    EXPECT_TRUE(app::INI(*run.ws, run.vars).ok());
    run.vars.Set("XHONAP", Value(std::string(HONAP)));
    run.vars.Set("XNAPLO", Value(std::string(NAPLO)));
    run.vars.Set("XBIZSZAM", Value(std::string("    B1")));
    run.vars.Set("XJELL", Value(std::string("T")));
    run.vars.Set("XFOKSZAM", Value(std::string("384     ")));
    run.vars.Set("XELLENSZLA", Value(std::string("311     ")));
    run.vars.Set("XERTEK", Value(Decimal::FromInt(1000)));
    run.vars.Set("XDATUM", Value(*Date::FromYmd(2026, std::atoi(HONAP), 10)));
    std::string serial, missing;
    Result<bool> stored = AppendWorkLine(run, no_wait, &serial, &missing);
    EXPECT_TRUE(stored.ok() && *stored);
    EXPECT_EQ(missing, "");
    return std::atoi(AllTrim(serial).c_str());
  };
  struct Quiet : PostingQuestions {
    bool ContinueWithOtherJournals() override { return true; }
    void Message(std::string_view) override {}
  };
  auto post = [&] {
    ASSERT_TRUE(run.ws->CloseAll().ok());
    PostingSettings settings;
    settings.year_dir = tmp.path();
    settings.work_dir = tmp.path();
    settings.EV = "26";
    settings.year = 2026;
    settings.HO = "06";
    settings.KDATE = *Date::FromYmd(2026, 7, 1);
    Quiet quiet;
    Result<PostingResult> r = PostWorkFile(settings, quiet);
    ASSERT_TRUE(r.ok()) << r.status().message();
    ASSERT_EQ(r->outcome, PostingResult::Outcome::kPosted);
  };
  auto serials = [&](const char* base) {
    std::vector<int> out;
    for (const Record& r : testing::ReadRecords(tmp.path() / (std::string(base) + "26.dbf"))) {
      out.push_back(std::atoi(AllTrim(r.at("SORSZ").str()).c_str()));
    }
    return out;
  };

  // May, a line without a journal first; then a late April line.
  open();
  EXPECT_EQ(enter("05", " "), 1);
  EXPECT_EQ(enter("05", "1"), 2);
  EXPECT_EQ(enter("05", "1"), 3);
  EXPECT_EQ(enter("04", "1"), 4);
  post();
  ASSERT_EQ(serials("fkforg"), (std::vector<int>{4, 2, 3}));
  ASSERT_EQ(serials("fkforw"), (std::vector<int>{1}));

  // The kept line stays; new lines go on after the posted ones.
  open();
  EXPECT_EQ(enter("06", "1"), 5);
  EXPECT_EQ(enter("04", "1"), 6);
  // The kept line gets its journal; everything is posted.
  {
    xbase::WorkArea& work = *run.ws->Find("fkforw");
    ASSERT_TRUE(work.SetOrder(0).ok());
    ASSERT_TRUE(work.GoTo(1).ok());
    ASSERT_TRUE(work.Put("NAPLO", Value(std::string("1"))).ok());
  }
  post();
  ASSERT_EQ(serials("fkforg"), (std::vector<int>{4, 2, 3, 6, 1, 5}));
  ASSERT_TRUE(serials("fkforw").empty());

  // An empty work file: the highest posted number, not the last one.
  open();
  EXPECT_EQ(enter("06", "1"), 7);
  ASSERT_TRUE(run.ws->CloseAll().ok());
  std::vector<int> all = serials("fkforg");
  for (int s : serials("fkforw")) all.push_back(s);
  EXPECT_EQ(std::set<int>(all.begin(), all.end()).size(), all.size()) << "a number was given twice";
}

}  // namespace
}  // namespace zv::ledger
