// The text constants (app/szovkonst.h) on tables made with the
// catalogue's real layouts, which is why they are tested here.
#include "app/szovkonst.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

#include "app/fkey.h"
#include "app/run.h"
#include "app/valtozas.h"
#include "store/catalog.h"
#include "term/headless.h"
#include "tests/screens/golden.h"
#include "tests/support/testing.h"
#include "tests/support/workstation.h"
#include "ui/form.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::app {
namespace {

namespace fs = std::filesystem;
using testing::H;
using testing::MatchesGolden;
using testing::NoWait;
using testing::ScreenWhenWaiting;
using xbase::Value;

// A field being edited, as F2 sees it.
class FakeField : public EditTarget {
 public:
  // Stands in for the field under edit; the text it is given is kept in an optional, so "nothing
  // typed" (no value) differs from typing an empty text.
  FakeField(std::string name, char type, int width, int row = 20)
      : name_(std::move(name)), type_(type), width_(width), row_(row) {}
  std::string VariableName() const override { return name_; }
  char Type() const override { return type_; }
  int Width() const override { return width_; }
  std::string Text() const override { return assigned_.value_or(""); }
  void Assign(std::string_view text) override { assigned_ = std::string(text); }
  int Row() const override { return row_; }
  int Col() const override { return 10; }
  const std::optional<std::string>& assigned() const { return assigned_; }

 private:
  std::string name_;
  char type_;
  int width_;
  int row_;
  std::optional<std::string> assigned_;
};

// The text tables of the company year in a temporary directory.
class TextKeysTest : public ::testing::Test {
 protected:
  // The working directory is saved before it is changed to the temporary one, so TearDown can
  // restore it; drive C is mapped there too, with the year 2026.
  void SetUp() override {
    backend_ = InstallHeadlessConsole();
    before_ = fs::current_path();
    fs::current_path(dir_.path());
    run_.paths.SetDrive('C', dir_.path());
    run_.MUEV = "2026";
    run_.EV = "26";
  }
  void TearDown() override {
    // Closing every work area first releases the tables before the directory is left.
    run_.ws->CloseAll().IgnoreError();
    fs::current_path(before_);
  }
  // Each table gets the catalogue's 2026 layout; a record lists only the fields it fills, the rest
  // stay blank.
  void Make(const char* table, const std::vector<std::vector<std::pair<std::string, std::string>>>& records) {
    auto layout = store::Layout(table, {2026, false, false});
    ASSERT_TRUE(layout.ok());
    auto t = xbase::Table::Create(dir_ / (std::string(table) + ".dbf"), *layout);
    ASSERT_TRUE(t.ok());
    for (const auto& r : records) {
      ASSERT_TRUE((*t)->Append().ok());
      for (const auto& [name, value] : r) ASSERT_TRUE((*t)->Put(name, Value(H(value))).ok());
    }
    ASSERT_TRUE((*t)->Close().ok());
  }
  // The keys are queued on the headless backend before the code under test reads them; an
  // unparsable script fails the test.
  void Keys(const std::string& script) {
    auto keys = ParseKeys(script);
    ASSERT_TRUE(keys.ok()) << script;
    backend_->Feed(*keys);
  }
  // Reads the first record read-only; "?" on failure makes the caller's comparison fail instead of
  // crashing.
  Value OnDisk(const char* table, std::string_view field) {
    auto t = xbase::Table::Open(dir_ / (std::string(table) + ".dbf"), {.read_only = true});
    EXPECT_TRUE(t.ok());
    if (!t.ok()) return Value("?");
    EXPECT_TRUE((*t)->Go(1).ok());
    return (*t)->Get(field).value_or(Value("?"));
  }

  testing::TempDir dir_;
  fs::path before_;
  app::Run run_;
  NoWait no_wait_;
  HeadlessBackend* backend_ = nullptr;
};

class SzovkonstTest : public TextKeysTest {
 protected:
  void SetUp() override {
    TextKeysTest::SetUp();
    // The records are stored as B01, A01, C01, while the first case below expects A01's text
    // first, so the list follows the codes, not the record order.
    Make("szoveg", {{{"SZR", "B01"}, {"SZOVEG", "Bérleti díj, irodahelyiség 2026"}},
                    {{"SZR", "A01"}, {"SZOVEG", "Anyagbeszerzés készpénzért"}},
                    {{"SZR", "C01"}, {"SZOVEG", "Cégautó üzemanyag"}}});
  }
};

TEST_F(SzovkonstTest, EnterTypesTheHighlightedTextCutToTheField) {
  struct Case {
    const char* name;
    char type;
    int width;
    const char* keys;
    const char* typed;  // nullptr: nothing typed
  } cases[] = {
      {"XSZOVEG", 'C', 20, "Enter", "Anyagbeszerzés készp"},  // cut to 20, the codes in order
      {"XSZOVEG", 'C', 30, "\"b\" Enter", "Bérleti díj, irodahelyiség 202"},
      {"QKERES", 'C', 30, "Down Down Enter", "Cégautó üzemanyag"},
      {"XSZOVEG", 'C', 30, "Down Esc", nullptr},
      {"XERTEK", 'N', 14, "", nullptr},   // a number: F2 does nothing
      {"XDATUM", 'D', 10, "", nullptr},
      {"SZOVEG", 'C', 30, "", nullptr},  // not a record image or query variable
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::string(" ") + c.keys);
    Screen& scr = Console::Get().screen();
    scr.Clear(0x07);
    scr.Put(3, 0, "under the list", 0x07);
    // Row 6 is remembered so the test can check that closing the list restores what was under it.
    const std::string before = scr.RowText(6);
    Keys(c.keys);
    FakeField field(c.name, c.type, c.width);
    SZOVKONST(run_, &field, &no_wait_);
    // Every queued key must be used up, so no case leaves keys for the next one.
    EXPECT_EQ(backend_->KeysLeft(), 0u);
    if (c.typed == nullptr) {
      EXPECT_FALSE(field.assigned().has_value());
    } else {
      ASSERT_TRUE(field.assigned().has_value());
      EXPECT_EQ(RTrim(*field.assigned()), H(c.typed));
    }
    // The screen under the list is back and the table is closed.
    EXPECT_EQ(scr.RowText(6), before);
    // SZOVKONST must close its table again, whatever was chosen.
    EXPECT_EQ(run_.ws->Find("szoveg"), nullptr);
  }
}

TEST_F(SzovkonstTest, ListOpensBelowTheFieldUpToRowFive) {
  FakeField field("XSZOVEG", 'C', 30, /*row=*/2);
  const Screen* shown = ScreenWhenWaiting(backend_, [&] { SZOVKONST(run_, &field, &no_wait_); });
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(MatchesGolden("konst_szovkonst", *shown));
  // Top row 3 (field row + 1), left column MXO - 38.
  EXPECT_EQ(shown->RowText(3).substr(41, 1), "\xDA");
}

// FKEYBE binds F-keys from the fkey table; F4 then types its text trimmed, while "  Pénztár" keeps
// its leading spaces on disk.
TEST_F(TextKeysTest, FkeyModSavesTheTextsEmptiesF8AndRebindsTheKeys) {
  Make("fkey", {{{"F3", "Budapest"}, {"F4", "  Pénztár  "}, {"F8", "régi szöveg"}}});
  FKEYBE(run_, &no_wait_);
  ASSERT_TRUE(Console::Get().hot_keys().IsBound(key::F(4)));
  // F4 types its trimmed text into the field being edited.
  std::string text(20, ' ');
  Form form;
  form.Text(5, 5, "XSZOVEG", &text);
  Keys("F4 Enter");
  form.Read();
  EXPECT_EQ(RTrim(text), H("Pénztár"));

  // The edit window: F3 changed, the rest kept; F8 always emptied.
  Keys("Ctrl+Y \"Szeged\" Enter*5");
  FKEYMOD(run_, &no_wait_);
  EXPECT_EQ(backend_->KeysLeft(), 0u);
  EXPECT_EQ(RTrim(OnDisk("fkey", "F3").str()), "Szeged");
  EXPECT_EQ(RTrim(OnDisk("fkey", "F4").str()), H("  Pénztár"));
  EXPECT_EQ(RTrim(OnDisk("fkey", "F8").str()), "");
  EXPECT_EQ(run_.ws->Find("fkey"), nullptr);
  // After FKEYMOD, F3 types the new text, so saving rebinds the keys.
  text.assign(20, ' ');
  Keys("F3 Enter");
  form.Read();
  EXPECT_EQ(RTrim(text), "Szeged");
}

TEST_F(TextKeysTest, FkeyModWindow) {
  Make("fkey", {{{"F3", "Budapest"}, {"F7", "Számla szerint"}}});
  const Screen* shown = ScreenWhenWaiting(backend_, [&] { FKEYMOD(run_, &no_wait_); });
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(MatchesGolden("konst_fkeymod", *shown));
}

// The window's bottom row names the missing table.
TEST_F(TextKeysTest, WithoutTheTableNoKeyIsBound) {
  FKEYBE(run_, &no_wait_);
  EXPECT_FALSE(Console::Get().hot_keys().IsBound(key::F(3)));
  // The edit window names the table it misses.
  const Screen* shown = ScreenWhenWaiting(backend_, [&] { FKEYMOD(run_, &no_wait_); });
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(RTrim(shown->RowText(24)), H("Hiányzik a file: fkey.dbf"));
  // A table another workstation keeps is not a missing one.
  Make("fkey", {{{"F3", "Budapest"}}});
  // With the table held by another workstation, the window shows the sharing message, not the
  // missing-file one.
  testing::OtherWorkstation other(dir_ / "fkey.dbf");
  ASSERT_TRUE(other.holding());
  shown = ScreenWhenWaiting(backend_, [&] { FKEYMOD(run_, &no_wait_); });
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(RTrim(shown->RowText(24)), H("Más matatja!  fkey.dbf"));
}

TEST_F(TextKeysTest, ChangeLogOnTheScreen) {
  fs::create_directories(dir_ / "KORVANT" / "REZUZUR");
  // The change log has CRLF line ends, as the program's own files do.
  std::ofstream(dir_ / "KORVANT" / "REZUZUR" / "fkvaltoz.prn", std::ios::binary)
      << H("V5.23  Konstansok negyedik lapja\r\n") << "V5.22  OSS\r\n";
  // "Képernyőre" is highlighted first.
  Keys("Enter");
  const Screen* shown = ScreenWhenWaiting(backend_, [&] { VALTOZAS(run_); });
  ASSERT_NE(shown, nullptr);
  bool found = false;
  for (int r = 0; r < 25; ++r) found = found || shown->RowText(r).find(H("Konstansok negyedik lapja")) != std::string::npos;
  EXPECT_TRUE(found) << RenderScreen(*shown);
  // Esc in the choice does nothing.
  Console::Get().ClearKeys();
  Keys("Esc");
  VALTOZAS(run_);
  EXPECT_EQ(backend_->KeysLeft(), 0u);
}

}  // namespace
}  // namespace zv::app
