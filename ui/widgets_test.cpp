#include <gtest/gtest.h>

#include "term/headless.h"
#include "tests/screens/golden.h"
#include "tests/support/testing.h"
#include "ui/browse.h"
#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/picklist.h"
#include "ui/progress.h"
#include "ui/toolkit.h"
#include "ui/viewer.h"
#include "util/text.h"

namespace zv {
namespace {

using testing::H;
using testing::MatchesGolden;
using testing::ScreenWhenWaiting;

class WidgetTest : public ::testing::Test {
 protected:
  void SetUp() override { backend_ = InstallHeadlessConsole(); }
  void Keys(const std::string& script) {
    auto keys = ParseKeys(script);
    ASSERT_TRUE(keys.ok()) << script;
    backend_->Feed(*keys);
  }
  Screen& screen() { return Console::Get().screen(); }
  ScreenSettings s_;
  HeadlessBackend* backend_;
};

TEST_F(WidgetTest, PickListSkipsDisabledItems) {
  std::vector<PickItem> items = {{"Bank"}, {H("Pénztár"), false}, {"Vegyes"}, {H("Kimenő")}, {H("Bejövő"), false}};
  PickListOptions o;
  o.area = {5, 10, 7, 25};  // three rows: the list scrolls
  struct Case {
    const char* keys;
    int start;
    int want;
  } cases[] = {
      {"Down Enter", 1, 3},  {"Down Down Down Enter", 1, 4}, {"End Up Enter", 1, 3},
      {"k Enter", 1, 4},     {"p Enter", 1, 1},  // disabled "Pénztár" is not reached by its letter
      {"Enter", 2, 3},       {"Esc", 1, 0},      {"Click(5,12)", 1, 1}, {"Click(6,12) Esc", 1, 0},
      {"PgDn Enter", 1, 4},
  };
  for (const auto& c : cases) {
    Keys(c.keys);
    o.start = c.start;
    EXPECT_EQ(PickList(items, o), c.want) << c.keys;
    EXPECT_EQ(backend_->KeysLeft(), 0u) << c.keys;
  }
  // The window follows the highlight; a disabled item shows in the unselected colour.
  Keys("End");
  const Screen* shown = ScreenWhenWaiting(backend_, [&] { PickList(items, o); });
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Text(7, 10, 6), H("Kimenő"));
  EXPECT_EQ(shown->Text(6, 10, 6), "Vegyes");
  EXPECT_EQ(shown->at(7, 10).attr, 0x1B);  // bg+/b highlighted
  EXPECT_EQ(shown->at(5, 10).attr, 0x38);  // n+/bg: "Pénztár" is disabled
}

struct Rate {
  std::string date;
  std::string eur;
};

class VectorSource : public RowSource {
 public:
  explicit VectorSource(std::vector<Rate>& rows) : rows_(rows) {}
  bool Empty() override { return rows_.empty(); }
  void GoTop() override { at_ = 0; }
  void GoBottom() override { at_ = rows_.empty() ? 0 : static_cast<int>(rows_.size()) - 1; }
  int Skip(int n) override {
    int to = std::clamp(at_ + n, 0, std::max(static_cast<int>(rows_.size()) - 1, 0));
    int moved = to - at_;
    at_ = to;
    return moved;
  }
  Rate& row() { return rows_[static_cast<size_t>(at_)]; }
  int at() const { return at_; }

 private:
  std::vector<Rate>& rows_;
  int at_ = 0;
};

// The browse-and-edit protocol of the list browsers: Enter edits the cell
// in place, moving down past the last row offers a new record, Esc ends.
TEST_F(WidgetTest, BrowseGridEditsCellsAndAppendsPastTheLastRow) {
  std::vector<Rate> rows;
  for (int i = 1; i <= 12; ++i) rows.push_back({"2024.01." + std::string(i < 10 ? "0" : "") + std::to_string(i), "390.00"});
  VectorSource src(rows);
  BrowseGrid grid(src,
                  {{H("Dátum"), 10, [&] { return src.row().date; }}, {"EUR", 8, [&] { return src.row().eur; }}},
                  {4, 30, 12, 60}, s_.SZINDBE3);
  std::vector<std::string> log;
  auto handler = [&](GridMode mode, int column, const Key& k, BrowseGrid& g) -> int {
    if (mode == GridMode::kIdle) return kGridContinue;
    if (k.code == key::kEsc) return kGridEnd;
    if (mode == GridMode::kBottom && column == 1) {
      int MFEL = 2;
      INEM(s_, "Uj rekord", MFEL);
      if (MFEL != 1) return kGridContinue;
      rows.push_back({"2024.02.01", "  0.00"});
      g.GoBottom();
      log.push_back("appended");
      return kGridRedraw;
    }
    if (mode == GridMode::kException && column > 1 && (k.code == key::kEnter || k.IsChar())) {
      if (k.IsChar()) Console::Get().PushKey(k);
      std::string v = src.row().eur;
      Form f(s_.ISZINK, "cell");
      f.Text(g.CellRow(), g.CellCol(column), "EUR", &v);
      f.Read();
      src.row().eur = v;
      log.push_back("edited " + src.row().date);
      Console::Get().PushKey(key::kRight);
      return kGridRedraw;
    }
    return kGridContinue;
  };
  // Down twice, edit EUR of the third row by typing, then the bottom with
  // Ctrl+PgDn, try to move past it in column 1: "Igen" appends.
  BindPageKeys(s_);  // bound elsewhere; the grid pages with them
  Keys("Down Down Right \"401.25\" Left PgDn PgDn Down i Esc");  // the full cell is left without Enter
  grid.Run(handler);
  EXPECT_EQ(log, (std::vector<std::string>{"edited 2024.01.03", "appended"}));
  EXPECT_EQ(rows[2].eur, "401.25");
  ASSERT_EQ(rows.size(), 13u);
  EXPECT_EQ(src.at(), 12);
  // The new row is the last one shown, at the bottom of the window.
  EXPECT_EQ(screen().Text(12, 30, 10), "2024.02.01");
  EXPECT_EQ(screen().Text(11, 30, 10), "2024.01.12");
  EXPECT_EQ(Console::Get().hot_keys().OperationOf(key::kPgDn), "PGDN");
  // Headings and the double line.
  EXPECT_EQ(screen().Text(4, 30, 14), H("Dátum      EUR"));
  EXPECT_EQ(static_cast<uint8_t>(screen().at(5, 45).ch), 0xCD);
}

TEST_F(WidgetTest, BrowseGridScreen) {
  KEPALAP(s_, s_.SZINALAP);
  std::vector<Rate> rows = {{"2024.01.02", "390.10"}, {"2024.01.03", "391.00"}, {"2024.01.04", "389.55"}};
  VectorSource src(rows);
  screen().Box({3, 29, 9, 50}, kFrameSingle, StdAttr(s_.SZINDBE3), ' ');
  BrowseGrid grid(src,
                  {{H("Dátum"), 10, [&] { return src.row().date; }}, {"EUR", 8, [&] { return src.row().eur; }}},
                  {4, 30, 8, 49}, s_.SZINDBE3);
  Keys("Down Right");
  const Screen* shown = ScreenWhenWaiting(backend_, [&] { grid.Run(); });
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(MatchesGolden("browse_rates", *shown));
  // An empty source: the grid draws headings only, and Esc still ends it.
  std::vector<Rate> none;
  VectorSource empty(none);
  BrowseGrid g2(empty, {{"A", 3, [&] { return empty.row().date; }}}, {10, 0, 14, 20});
  Keys("Down Esc");
  EXPECT_EQ(g2.Run().code, key::kEsc);
}

TEST_F(WidgetTest, IndexProgressBox) {
  KEPALAP(s_, s_.SZINALAP);
  SavedRegion before = screen().SaveAll();
  {
    IndexProgressBox box(s_, H("Forgalom indexelése"), 1000);  // ten steps of 100 records
    EXPECT_EQ(screen().Text(22, 28, 21), H(" Forgalom indexelése "));
    EXPECT_EQ(static_cast<uint8_t>(screen().at(23, 20).ch), kChLightShade);
    box.Step();
    box.Step();
    box.Step();
    // 3 x 10000 / 1000 = 30 percent: 15 blocks in b/bg.
    EXPECT_EQ(box.bar_length(), 15);
    EXPECT_TRUE(MatchesGolden("boxindex", screen()));
    for (int i = 0; i < 20; ++i) box.Step();
    EXPECT_EQ(box.bar_length(), 50);
  }
  EXPECT_EQ(RenderScreen(screen()), [&] {
    Screen copy(25, 80);
    copy.Restore(before);
    return RenderScreen(copy);
  }());
  // An empty table: the box and no bar.
  IndexProgressBox empty(s_, "x", 0);
  empty.Step();
  EXPECT_EQ(empty.bar_length(), 0);
  EXPECT_EQ(static_cast<uint8_t>(screen().at(23, 16).ch), kChLightShade);
}

TEST_F(WidgetTest, ProgressBarView) {
  KEPALAP(s_, s_.SZINALAP);
  SavedRegion before = screen().SaveAll();
  ProgressBarView bar(s_);
  bar.Open(" Irogatok ...");
  EXPECT_EQ(screen().Text(21, 17, 13), " Irogatok ...");
  EXPECT_EQ(screen().Text(22, 12, 51), std::string(51, static_cast<char>(kChMediumShade)));
  bar.Fill(26);
  EXPECT_EQ(screen().Text(22, 12, 27), std::string(26, static_cast<char>(kChFullBlock)) + "\xB1");
  bar.Close();
  Screen copy(25, 80);
  copy.Restore(before);
  EXPECT_EQ(RenderScreen(screen()), RenderScreen(copy));
}

TEST_F(WidgetTest, MessageBoxAndEscConfirmation) {
  KEPALAP(s_, s_.SZINALAP);
  Keys("Right");
  const Screen* shown = ScreenWhenWaiting(backend_, [&] {
    MessageBox(s_, {H("A nyomtató nem kész!")}, {H("Ujra próbálja"), H("Kilépés")});
  });
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(MatchesGolden("message_box", *shown));
  Keys("Enter");
  EXPECT_EQ(MessageBox(s_, {"x"}, {"Egy", H("Kettő")}, 2), 2);
  Keys("k");
  EXPECT_EQ(MessageBox(s_, {"x"}, {"Egy", H("Kettő")}), 2);
  // The box leaves the screen as it was.
  Screen copy = screen();
  Keys("Esc");
  EXPECT_EQ(MessageBox(s_, {"x"}, {"Egy"}), 0);
  EXPECT_EQ(RenderScreen(screen()), RenderScreen(copy));

  // The Esc box: "Igen" first; F1 does nothing while it is up.
  int helps = 0;
  Console::Get().hot_keys().Bind(key::F(1), "HELP", [&](HotKeyContext&) { ++helps; });
  Keys("F1");
  const Screen* box = ScreenWhenWaiting(backend_, [&] { KIKI(); });
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Text(13, 26, 17), H("Vissza a menühöz:"));
  EXPECT_EQ(box->Text(13, 44, 13), " Igen    Nem ");
  EXPECT_EQ(box->at(13, 45).attr, ColorSetting::Of("gr+/r").enhanced);
  EXPECT_EQ(helps, 0);
  EXPECT_TRUE(Console::Get().hot_keys().IsBound(key::F(1)));
  Keys("Enter");
  EXPECT_TRUE(KIKI());
  Keys("Right Enter");
  EXPECT_FALSE(KIKI());
  // As a form's Esc handler.
  std::string v = "ab";
  Form f;
  f.Text(1, 1, "XA", &v);
  Keys("Esc n \"c\" Esc Enter");
  ReadOptions o;
  o.on_esc = [] { return KIKI(); };
  EXPECT_EQ(f.Read(o).how, FormExit::kEsc);
}

TEST_F(WidgetTest, PrintFileLinesDropControlStrings) {
  std::string prn = std::string("\x1BP\x0F\x1B(s16.67H\x1BoV") + "FOKONYV\r\nsor 2\r\n\f\rLap 2\r\n\x12\x1BP\r\f\r";
  std::vector<std::string> lines = PrintFileLines(prn);
  EXPECT_EQ(lines, (std::vector<std::string>{"FOKONYV", "sor 2", "\f", "Lap 2", "\f"}));
}

TEST_F(WidgetTest, ViewerPagesAndSearches) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 60; ++i) lines.push_back("sor " + std::to_string(i));
  lines[19] = H("Főkönyvi kivonat összesen");
  // PgDn shows lines 25-48; F7 finds the text (case-insensitive) from the
  // top line on and puts it on top.
  Keys("PgDn");
  const Screen* paged = ScreenWhenWaiting(backend_, [&] { ViewLines(s_, "kivona00.prn", lines); });
  ASSERT_NE(paged, nullptr);
  EXPECT_EQ(paged->Text(0, 0, 6), "sor 25");
  EXPECT_EQ(paged->Text(24, 0, 30), " kivona00.prn  25-48/60  Esc -");
  Keys("F7 \"ÖSSZESEN\" Enter");
  const Screen* found = ScreenWhenWaiting(backend_, [&] { ViewLines(s_, "kivona00.prn", lines); });
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Text(0, 0, 25), H("Főkönyvi kivonat összesen"));
  KEPALAP(s_, s_.SZINALAP);
  Screen before = screen();
  Keys("End Up Esc");
  ViewLines(s_, "x", lines);
  EXPECT_EQ(RenderScreen(screen()), RenderScreen(before));
}

}  // namespace
}  // namespace zv
