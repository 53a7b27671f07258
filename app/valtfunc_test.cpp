#include "app/valtfunc.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/run.h"
#include "term/headless.h"
#include "tests/screens/golden.h"
#include "tests/support/tables.h"
#include "tests/support/testing.h"
#include "tests/support/workstation.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::app {
namespace {

namespace fs = std::filesystem;
using testing::H;
using testing::ScreenWhenWaiting;
using xbase::Type;
using xbase::Value;

// Columns: 1 SORSZ, 2 FOKSZAM, 3 ELLENSZLA, 4 ERTEK, 5 SZT, 6 AFAKULCS, 7 SZOVEG.
const std::vector<xbase::FieldDef> kLine = {{"SORSZ", Type::kChar, 5},     {"FOKSZAM", Type::kChar, 8},
                                            {"ELLENSZLA", Type::kChar, 8}, {"ERTEK", Type::kNumeric, 14, 2},
                                            {"SZT", Type::kChar, 2},       {"AFAKULCS", Type::kChar, 2},
                                            {"SZOVEG", Type::kChar, 30}};

class ValtfuncTest : public ::testing::Test {
 public:
  void SetUp() override {
    backend_ = InstallHeadlessConsole();
    run_.JOGSZ = "0";
    run_.vat.KAFAKULCS = {"27 " + H("általános"), "5  kedvezményes", "AM alanyi mentes"};
    auto t = xbase::Table::Create(path_, kLine);
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE((*t)->Append().ok());
    for (auto [f, v] : std::vector<std::pair<const char*, Value>>{{"SORSZ", Value("    1")},
                                                                   {"FOKSZAM", Value("454")},
                                                                   {"ELLENSZLA", Value("5211")},
                                                                   {"ERTEK", Value(*Decimal::Parse("1000"))},
                                                                   {"SZT", Value("S ")},
                                                                   {"AFAKULCS", Value("27")},
                                                                   {"SZOVEG", Value("Anyag")}}) {
      ASSERT_TRUE((*t)->Put(f, v).ok());
    }
    ASSERT_TRUE((*t)->Close().ok());
    ASSERT_TRUE(run_.ws->Select(2).ok());
    ASSERT_TRUE(run_.ws->Use(path_, "fkforw", {}).ok());
  }
  void TearDown() override { run_.ws->CloseAll().IgnoreError(); }

  // The line browse over the table with VALTFUNC; the keys of `script`.
  void Browse(const std::string& script, bool to_the_end = true) {
    auto keys = ParseKeys(script);
    ASSERT_TRUE(keys.ok()) << script;
    backend_->Feed(*keys);
    xbase::WorkArea& area = run_.ws->Current();
    AreaRows rows(area);
    TableColumns columns = ColumnsOf(area);
    BrowseGrid grid(rows, columns.columns, {4, 1, 21, 78}, run_.screen.SZINDBE);
    VALTFUNC editor(run_, area, columns, {}, &no_wait_);
    auto run = [&] { grid.Run([&](GridMode m, int c, const Key& k, BrowseGrid& g) { return editor(m, c, k, g); }); };
    if (to_the_end) {
      try {
        run();
      } catch (const KeysExhausted&) {
        ADD_FAILURE() << "the browse did not end with " << script;
      }
    } else {
      shown_ = ScreenWhenWaiting(backend_, run);
    }
    Console::Get().ClearKeys();
  }
  std::string Field(const char* name) {
    auto rows = testing::ReadRecords(path_);
    EXPECT_EQ(rows.size(), 1u);
    const Value& v = rows[0][name];
    return v.is_numeric() ? v.num().ToString() : v.str();
  }

  testing::TempDir dir_;
  fs::path path_ = dir_ / "fkforw26.dbf";
  app::Run run_;
  testing::NoWait no_wait_;
  HeadlessBackend* backend_ = nullptr;
  const Screen* shown_ = nullptr;
};

// SZT takes "S ", "SS", "V ", "VS" or empty; the typed key is the input's
// first character; AFAKULCS takes a code of KAFAKULCS or empty.
TEST_F(ValtfuncTest, CheckedCells) {
  Browse("Right Right Right Right \"V\"", false);
  ASSERT_NE(shown_, nullptr);
  EXPECT_EQ(shown_->Text(shown_->cursor_row(), shown_->cursor_col() - 1, 2), "V ")
      << "the input starts with the typed V";

  struct Case {
    const char* keys;
    const char* field;
    const char* after;
  } cases[] = {
      {"Right Right Right Right \"V\" Enter Esc", "SZT", "V "},
      {"Right Right Right Right \"VS\" Esc", "SZT", "VS"},
      {"Right Right Right Right \"X\" Enter Esc Esc", "SZT", "VS"},
      {"Right Right Right Right \"  \" Esc", "SZT", "  "},
      {"Right Right Right Right Right \"AM\" Esc", "AFAKULCS", "AM"},
      {"Right Right Right Right Right \"99\" Esc Esc", "AFAKULCS", "AM"},
      {"Right Right Right Right Right \"  \" Esc", "AFAKULCS", "  "},
      {"Right Right Right Right Right Right \"Javitott\" Enter Esc", "SZOVEG",
       "Javitott                      "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Browse(c.keys);
    EXPECT_EQ(Field(c.field), c.after) << c.keys;
  }
}

// Rights other than "1": ERTEK and the accounts stay; Enter only moves
// right.  Rights "1" edit them.
TEST_F(ValtfuncTest, RightsOpenTheOtherCells) {
  Browse("Right Right Right Enter", false);
  ASSERT_NE(shown_, nullptr);
  const int szt_col = shown_->cursor_col();
  Browse("Right Right Right Right", false);
  EXPECT_EQ(shown_->cursor_col(), szt_col) << "Enter on ERTEK moved to SZT";

  Browse("Right Right Right \"5\" Esc");
  Browse("Right \"311\" Esc");
  EXPECT_EQ(Field("ERTEK"), "1000.00");
  EXPECT_EQ(Field("FOKSZAM"), "454     ");

  run_.JOGSZ = "1";
  Browse("Right Right Right \"5\" Enter Esc");
  Browse("Right \"311\" Enter Esc");
  EXPECT_EQ(Field("ERTEK"), "5.00");
  EXPECT_EQ(Field("FOKSZAM"), "311     ");
}

// A line another workstation holds locked: "Más matat itt!", unchanged.
TEST_F(ValtfuncTest, LockedLineStaysAsItWas) {
  testing::OtherWorkstation other(path_, testing::OtherWorkstation::Hold::kRecordLock, 1);
  ASSERT_TRUE(other.holding());
  Browse("Right Right Right Right Right Right \"Mas\" Enter", false);
  ASSERT_NE(shown_, nullptr);
  EXPECT_EQ(RTrim(shown_->RowText(24)), H("Más matat itt!"));
  EXPECT_EQ(RTrim(Field("SZOVEG")), "Anyag");
}

}  // namespace
}  // namespace zv::app
