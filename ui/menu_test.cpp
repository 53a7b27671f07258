#include <gtest/gtest.h>

#include "term/headless.h"
#include "tests/screens/golden.h"
#include "tests/support/testing.h"
#include "ui/menu.h"
#include "ui/toolkit.h"
#include "util/text.h"

namespace zv {
namespace {

using testing::H;
using testing::MatchesGolden;
using testing::ScreenWhenWaiting;

struct Item {
  const char* text;
  bool enabled = true;
  bool submenu = false;
  const char* hint = "";
};

// Menu texts as the menu tree writes them: a leading blank, padded to the
// widest, a submenu marker at the right edge.
std::vector<MenuItem> Items(std::initializer_list<Item> list) {
  size_t width = 0;
  for (const Item& i : list) width = std::max(width, H(i.text).size() + 2);
  std::vector<MenuItem> out;
  for (const Item& i : list) {
    std::string t = PadRight(" " + H(i.text), static_cast<int>(width) - 1);
    t += i.submenu ? "\x10" : " ";
    out.push_back({t, i.enabled, H(i.hint)});
  }
  return out;
}

std::vector<MenuItem> TopItems() {
  return {{H(" Törzsadatok "), true, H("Főkönyvi számok, napló gyűjtök, mérleg algoritmus, konstansok")},
          {H(" Forgalom "), true, H("Bizonylatok felvitele, keresése, számla listák, ÁFA...")},
          {H(" Könyvelés "), true, H("Könyvelés főkönyvi számlákra")},
          {H(" Kimutatások "), true, H("Számlalap, kivonat, kivonat összesítő, beszámoló")},
          {H(" Segédletek "), true, H("Listák nyomtatása, megtekintése, törlése, új év kezdés")},
          {H(" Vége "), true, ""}};
}

std::vector<MenuItem> Forgalom(bool invoices) {
  return Items({{"1  Felvitel"},
                {"2  Keresés, módosítás"},
                {"3  Bizonylat beolvasás", true, true, "Analitikából feladás, OSzA számlák, e-bank import, sablon"},
                {"4  Lista, böngészés", true, true},
                {"5  Pénztári bizonylatok", true, true},
                {"6  Számla áfa kimutatás", invoices, true},
                {"7  2265 áfa bevallás", invoices, true, "2265, 22A60 áfa hó szerint"},
                {"8  Egyéb sz. kimutatás", invoices, true},
                {"0  Előző menü"}});
}

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_ = InstallHeadlessConsole();
    KEPALAP(s_, s_.SZINALAP);
    DrawTopBar(s_, state_, TopItems());
  }
  void Keys(const char* script) { backend_->Feed(*ParseKeys(script)); }
  const Screen& screen() { return Console::Get().screen(); }
  // Opens the second-level menu of top item `top` and runs it.
  int Level2(int top, std::vector<MenuItem> items, int start, char left = arrow::kPrevTop,
             char right = arrow::kNextTop) {
    state_.MENU0 = top;
    state_.MTOMB = std::move(items);
    state_.MENU1 = start;
    return TMENUZ(s_, state_, 2, state_.MENU1, left, right);
  }

  ScreenSettings s_;
  MenuState state_;
  HeadlessBackend* backend_;
};

TEST_F(MenuTest, SecondLevelForgalomWithSeparatorDisabledItemsAndHint) {
  Keys("Down Down");
  const Screen* shown = ScreenWhenWaiting(backend_, [&] { Level2(2, Forgalom(false), 1); });
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(MatchesGolden("tmenuz_forgalom", *shown));
  // Placement: first item on row 5 at MEO2 + 2; the separator in the gap above item 6.
  EXPECT_EQ(state_.MO1, state_.MEO[2] + 2);
  EXPECT_EQ(shown->Text(5, state_.MO1, 10), " 1  Felvit");
  EXPECT_EQ(static_cast<uint8_t>(shown->at(14, state_.MO1).ch), 0xC4);
}

TEST_F(MenuTest, ChoosingMapsThePromptBackToItsRowPastDisabledItems) {
  auto items = Items({{"1  Egy"}, {"2  Kettő", false}, {"3  Három"}, {"4  Négy"}, {"0  Előző menü"}});
  // The remembered choice is row 4; with row 2 disabled the highlight must
  // still be on "4  Négy", so Enter chooses row 4.
  Keys("Enter");
  EXPECT_EQ(Level2(1, items, 4), 4);
  EXPECT_EQ(state_.MENU1, 4);
  // Moving down from "1  Egy" skips the disabled item.
  Keys("Down Enter");
  EXPECT_EQ(Level2(1, items, 1), 3);
  // The first letter (the digit) chooses; Esc gives 0.
  Keys("0");
  EXPECT_EQ(Level2(1, items, 1), 5);
  Keys("Esc");
  EXPECT_EQ(Level2(1, items, 3), 0);
  EXPECT_EQ(state_.MENU1, 0);
  // A disabled item cannot be chosen by its digit.
  Keys("2 Esc");
  EXPECT_EQ(Level2(1, items, 1), 0);
}

TEST_F(MenuTest, DisabledItemAboveTheRememberedChoiceKeepsTheHighlightOnItsText) {
  auto items = Items({{"1  Egy"}, {"2  Kettő", false}, {"3  Három"}, {"4  Négy"}, {"0  Előző menü"}});
  Keys("");
  const Screen* shown = ScreenWhenWaiting(backend_, [&] { Level2(1, items, 4); });
  ASSERT_NE(shown, nullptr);
  ColorSetting m2 = ColorSetting::Of(s_.SZINM2);
  int mo = state_.MO1;
  EXPECT_EQ(shown->Text(11, mo, 8), H(" 4  Négy"));
  EXPECT_EQ(shown->at(11, mo).attr, m2.enhanced);  // item 4 (row 5 + 2*3)
  EXPECT_EQ(shown->at(9, mo).attr, m2.standard);
  // The disabled item is written in the colour without brightness.
  EXPECT_EQ(shown->at(7, mo).attr, ColorSetting::Dimmed(s_.SZINM2).standard);
  EXPECT_EQ(shown->at(7, mo).attr, 0x06);
}

TEST_F(MenuTest, ArrowBehaviourLetters) {
  auto items = Items({{"1  Egy"}, {"2  Kettő"}, {"0  Előző menü"}});
  // N: the arrow does nothing.
  Keys("Left Right Enter");
  EXPECT_EQ(Level2(1, items, 2, arrow::kNothing, arrow::kNothing), 2);
  // V: the arrow leaves like Esc and nothing is queued.
  Keys("Right");
  EXPECT_EQ(Level2(1, items, 2, arrow::kNothing, arrow::kLeave), 0);
  EXPECT_EQ(Console::Get().PendingKeys(), 0u);
  // B and J leave and queue the top bar's move and Enter.
  Keys("Left");
  EXPECT_EQ(Level2(3, items, 1), 0);
  ASSERT_EQ(Console::Get().PendingKeys(), 2u);
  EXPECT_EQ(TopBar(s_, state_, TopItems()), 2);  // the top bar opens its left neighbour
  EXPECT_EQ(state_.MENU0, 2);
  Keys("Right");
  EXPECT_EQ(Level2(2, items, 1), 0);
  EXPECT_EQ(TopBar(s_, state_, TopItems()), 3);
}

TEST_F(MenuTest, ThirdLevelRowsByItemCount) {
  state_.MENU0 = 1;
  state_.MO1 = 5;
  state_.MSH1 = 20;
  // 9 items: 23 - 18 - 2 = 3, raised to 5.  8 items: 23 - 16 - 2 = 5, raised to 6.
  for (auto [count, first_row] : {std::pair{9, 5}, std::pair{8, 6}, std::pair{3, 15}}) {
    std::vector<MenuItem> items;
    for (int i = 1; i <= count; ++i) items.push_back({" " + std::to_string(i) + "  Item   ", true, ""});
    state_.MTOMB = items;
    int choice = 1;
    Keys("Esc");
    TMENUZ(s_, state_, 3, choice, arrow::kLeave, arrow::kLeave);
    // Opens to the right of the second level: MO = MO1 + MSH1 + 1.
    EXPECT_EQ(screen().Text(first_row, 26, 4), " 1  ") << count;
    EXPECT_EQ(static_cast<uint8_t>(screen().at(first_row - 2, 25).ch), 0xDA) << count;
  }
}

TEST_F(MenuTest, KimutatasokThirdLevelOpensToTheLeft) {
  auto kim = Items({{"1  Főkönyvi számlalap"},
                    {"2  Főkönyvi kivonat"},
                    {"3  Főkönyvi kivonat összesítő"},
                    {"4  Egyéb kimutatások", true, true, "Főkönyvi számlák forgalma, adott havi naplók, terv - tény"},
                    {"5  Beszámoló", true, true},
                    {"6  Audit XML", true, false, "Adatexport - főkönyvi tételek"},
                    {"0  Előző menü"}});
  Keys("Down Down Down Enter");
  EXPECT_EQ(Level2(4, kim, 1), 4);
  auto egyeb = Items({{"1  Főkönyvi számlák forgalma"},
                      {"2  Adott havi naplók"},
                      {"3  Terv - tény elemzés"},
                      {"4  Költségkódra gyűjtött lista"},
                      {"5  Gyűjtökódra gyűjtött lista", false},
                      {"0  Előző menü"}});
  state_.MTOMB = egyeb;
  state_.MENU2 = 1;
  Keys("Down");
  const Screen* shown =
      ScreenWhenWaiting(backend_, [&] { TMENUZ(s_, state_, 3, state_.MENU2, arrow::kLeave, arrow::kLeave); });
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(MatchesGolden("tmenuz_kimutatasok_left", *shown));
  // Even with room on the right, top item 4 opens to the left: MO = max(MO1 - MSH - 1, 2).
  int msh = static_cast<int>(egyeb[0].text.size()) - 1;
  EXPECT_GT(79 - state_.MO1 - state_.MSH1, msh - 40);
  EXPECT_EQ(shown->Text(9, std::max(state_.MO1 - msh - 1, 2), 4), " 1  ");
}

TEST_F(MenuTest, TopBarColumnsHintsAndMouse) {
  Keys("Right");
  const Screen* shown = ScreenWhenWaiting(backend_, [&] { TopBar(s_, state_, TopItems()); });
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(MatchesGolden("topbar_konyveles", *shown));
  EXPECT_EQ(state_.MEO[1], 3);
  EXPECT_EQ(state_.MEO[2], 3 + 13 + 2);
  // A click on " Kimutatások " chooses it; a right click leaves.
  Keys("Click(2,45)");
  EXPECT_EQ(TopBar(s_, state_, TopItems()), 4);
  Keys("RClick(2,50)");
  EXPECT_EQ(TopBar(s_, state_, TopItems()), 0);
  EXPECT_EQ(state_.MENU0, 4);  // Esc keeps the last choice
}

TEST_F(MenuTest, EmptyFirstItemDrawsOnlyTheFrame) {
  state_.MTOMB = {{"", true, ""}};
  state_.MENU0 = 1;
  int choice = 1;
  EXPECT_EQ(TMENUZ(s_, state_, 2, choice, 'N', 'N'), 1);  // no key is read
  EXPECT_EQ(backend_->KeysLeft(), 0u);
}

}  // namespace
}  // namespace zv
