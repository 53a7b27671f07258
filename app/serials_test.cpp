#include "app/serials.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/run.h"
#include "tests/support/testing.h"
#include "xbase/table.h"

namespace zv::app {
namespace {

namespace fs = std::filesystem;

class SerialsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run_.paths.SetDrive('X', dir_.path());
    run_.HKOZ = "X:\\";
    run_.EV = "22";
  }
  void TearDown() override { run_.ws->CloseAll().IgnoreError(); }

  // A table of line serial numbers; "-" before a number marks the line
  // deleted.
  void Make(const std::string& name, const std::vector<std::string>& serials) {
    auto t = xbase::Table::Create(dir_ / name, {{"SORSZ", xbase::Type::kChar, 5}});
    ASSERT_TRUE(t.ok());
    for (const std::string& s : serials) {
      ASSERT_TRUE((*t)->Append().ok());
      const bool deleted = s[0] == '-';
      ASSERT_TRUE((*t)->Put("SORSZ", SerialText(std::stoi(deleted ? s.substr(1) : s))).ok());
      if (deleted) {
        ASSERT_TRUE((*t)->Delete().ok());
      }
    }
    ASSERT_TRUE((*t)->Close().ok());
  }
  void Put(const std::string& name, uint32_t recno, int serial) {
    auto t = xbase::Table::Open(dir_ / name, {.exclusive = true});
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE((*t)->Go(recno).ok());
    ASSERT_TRUE((*t)->Put("SORSZ", SerialText(serial)).ok());
    ASSERT_TRUE((*t)->Close().ok());
  }
  void Append(const std::string& name, int serial) {
    auto t = xbase::Table::Open(dir_ / name, {.exclusive = true});
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE((*t)->Append().ok());
    ASSERT_TRUE((*t)->Put("SORSZ", SerialText(serial)).ok());
    ASSERT_TRUE((*t)->Close().ok());
  }
  xbase::WorkArea& Work(const std::vector<std::string>& serials) {
    run_.ws->CloseAll().IgnoreError();
    Make("fkforw22.dbf", serials);
    EXPECT_TRUE(run_.ws->Select(2).ok());
    EXPECT_TRUE(run_.ws->Use(dir_ / "fkforw22.dbf", "fkforw", {}).ok());
    run_.ws->set_hide_deleted(true);
    return *run_.ws->Find("fkforw");
  }
  YearSerial Highest() { return HighestSerialOfYear(run_, *run_.ws->Find("fkforw")); }

  testing::TempDir dir_;
  app::Run run_;
};

// The highest number of the year is the larger of the two tables' highest,
// wherever it sits in them.
TEST_F(SerialsTest, HighestOverTheWorkFileAndThePostedLines) {
  struct Case {
    const char* what;
    std::vector<std::string> work, posted;
    int highest;
  } cases[] = {
      {"posted out of month order", {"3", "12", "7"}, {"104", "120", "99"}, 120},
      {"kept lines above the posted ones", {"125", "1"}, {"104", "120"}, 125},
      {"empty work file", {}, {"104", "120", "118"}, 120},
      {"deleted lines do not count", {"5", "-130"}, {"104", "-140", "99"}, 104},
      {"no line yet", {}, {}, 0},
  };
  for (const Case& c : cases) {
    run_.posted_serials = PostedSerials{};
    Make("fkforg22.dbf", c.posted);
    Work(c.work);
    const YearSerial got = Highest();
    EXPECT_EQ(got.highest, c.highest) << c.what;
    EXPECT_EQ(got.posted_missing, "") << c.what;
  }
  // Without the posted lines the work file's highest, and the path named.
  fs::remove(dir_ / "fkforg22.dbf");
  Work({"3", "12"});
  const YearSerial got = Highest();
  EXPECT_EQ(got.highest, 12);
  EXPECT_EQ(got.posted_missing, "X:\\fkforg22.dbf");
}

// The posted lines are read whole once; then only what was appended, until
// the table shrank, was replaced, or is another year's.
TEST_F(SerialsTest, PostedLinesAreReadAgainOnlyWhereTheyChanged) {
  Make("fkforg22.dbf", {"10", "30", "20"});
  Work({});
  EXPECT_EQ(Highest().highest, 30);
  // An earlier record is not read again (the posted lines only grow) ...
  Put("fkforg22.dbf", 1, 500);
  EXPECT_EQ(Highest().highest, 30);
  // ... the appended ones are.
  Append("fkforg22.dbf", 40);
  EXPECT_EQ(Highest().highest, 40);
  EXPECT_EQ(run_.posted_serials.records, 4u);

  struct Case {
    const char* what;
    std::vector<std::string> posted;
    int highest;
  } cases[] = {
      {"fewer records (an undone run)", {"10", "25"}, 25},
      {"as many records, the last one another", {"10", "24"}, 24},
      {"more records, the last one read another", {"10", "22", "23"}, 23},
  };
  for (const Case& c : cases) {
    Make("fkforg22.dbf", c.posted);
    EXPECT_EQ(Highest().highest, c.highest) << c.what;
  }
  // Another year's posted lines.
  run_.EV = "23";
  Make("fkforg23.dbf", {"7"});
  EXPECT_EQ(Highest().highest, 7);
}

TEST(SerialText, RightAlignedInFive) {
  EXPECT_EQ(SerialText(7), "    7");
  EXPECT_EQ(SerialText(12345), "12345");
  EXPECT_EQ(SerialValue("  124"), 124);
  EXPECT_EQ(SerialValue("     "), 0);
}

}  // namespace
}  // namespace zv::app
