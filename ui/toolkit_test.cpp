#include <gtest/gtest.h>

#include "term/headless.h"
#include "tests/screens/golden.h"
#include "tests/support/testing.h"
#include "ui/toolkit.h"

namespace zv {
namespace {

using testing::H;
using testing::MatchesGolden;
using testing::ScreenWhenWaiting;

class ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override { backend_ = InstallHeadlessConsole(); }
  void Keys(const char* script) { backend_->Feed(*ParseKeys(script)); }
  Screen& screen() { return Console::Get().screen(); }
  ScreenSettings s_;
  HeadlessBackend* backend_;
};

TEST_F(ToolkitTest, BackgroundPatternAndFrame) {
  KEPALAP(s_, s_.SZINALAP);
  EXPECT_TRUE(MatchesGolden("kepalap", screen()));
  // Large screen: the pattern reaches column 95 and row 28; row 29 stays black.
  InstallHeadlessConsole(30, 96);
  ScreenSettings big = ScreenSettings::For(true, "1", "");
  KEPALAP(big, big.SZINALAP);
  EXPECT_EQ(static_cast<uint8_t>(screen().at(28, 95).ch), 0xD9);
  EXPECT_EQ(static_cast<uint8_t>(screen().at(5, 94).ch), 0xFA);
  EXPECT_EQ(screen().at(5, 95).attr, 0x87);
  EXPECT_EQ(screen().at(29, 40).attr, 0x00);
}

TEST_F(ToolkitTest, ShadowKeepsCharactersAndStopsAtTheEdge) {
  screen().Fill({0, 0, 24, 79}, 'x', 0x1E);
  BOXSHADOW(5, 10, 8, 20);
  EXPECT_EQ(screen().at(9, 12).attr, kAttrShadow);
  EXPECT_EQ(screen().at(9, 11).attr, 0x1E);
  EXPECT_EQ(screen().at(9, 22).attr, kAttrShadow);
  EXPECT_EQ(screen().at(6, 21).attr, kAttrShadow);
  EXPECT_EQ(screen().at(5, 21).attr, 0x1E);
  EXPECT_EQ(screen().at(8, 22).attr, kAttrShadow);
  EXPECT_EQ(screen().at(8, 23).attr, 0x1E);
  EXPECT_EQ(screen().at(9, 12).ch, 'x');
  // A box touching the right edge and the bottom row shades nothing beyond.
  BOXSHADOW(20, 70, 24, 79);
  EXPECT_EQ(screen().at(21, 79).attr, 0x1E);  // inside the box stays
  EXPECT_EQ(screen().at(0, 0).attr, 0x1E);     // nothing wrapped around
  BOXSHADOW(10, 60, 12, 78);
  EXPECT_EQ(screen().at(11, 79).attr, kAttrShadow);
  EXPECT_EQ(screen().at(13, 79).attr, kAttrShadow);
  EXPECT_EQ(screen().at(12, 0).attr, 0x1E);
  EXPECT_EQ(screen().at(14, 0).attr, 0x1E);
}

TEST_F(ToolkitTest, ChoiceBarLayoutAndChoices) {
  KEPALAP(s_, s_.SZINALAP);
  int MFEL = 2;
  Keys("Right");
  const Screen* shown = ScreenWhenWaiting(backend_, [&] {
    ALKERD(s_, 10, H("Mely listát:"), {H("Nyomtatóra"), H("Képernyőre"), "PDF-be"}, MFEL);
  });
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(MatchesGolden("alkerd", *shown));
  EXPECT_EQ(shown->Text(24, 10, 50), H("Mely listát:   Nyomtatóra   Képernyőre   PDF-be   "));
  struct Case {
    const char* keys;
    int start;
    int want;
  } cases[] = {
      {"Enter", 2, 2},       {"Right Right Enter", 1, 3}, {"Left Enter", 1, 3},  // wraps
      {"p", 1, 3},           {"k", 1, 2},                 {"Esc", 2, 0},
      {"Click(24,30)", 1, 2}, {"RClick(24,30)", 1, 0},     {"End Home Enter", 2, 1},
  };
  for (const auto& c : cases) {
    Keys(c.keys);
    MFEL = c.start;
    EXPECT_TRUE(ALKERD(s_, 10, "", {H("Nyomtatóra"), H("Képernyőre"), "PDF-be"}, MFEL));
    EXPECT_EQ(MFEL, c.want) << c.keys;
  }
  // Without a prompt the options start at the start column.
  EXPECT_EQ(screen().Text(24, 10, 13), H(" Nyomtatóra  "));
  // ALKERD drops keys the program pushed before; ChoiceBar takes them.
  Console::Get().PushKeys({key::kRight, key::kEnter});
  Keys("Esc");
  MFEL = 1;
  ALKERD(s_, 0, "", {"Felvitel", "Vissza"}, MFEL);
  EXPECT_EQ(MFEL, 0);
  Console::Get().PushKeys({key::kRight, key::kEnter});
  MFEL = 1;
  ChoiceBar(s_, 0, "", {"Felvitel", "Vissza"}, MFEL);
  EXPECT_EQ(MFEL, 2);
}

TEST_F(ToolkitTest, YesNoQuestions) {
  int MFEL = 2;
  Keys("Enter");
  INEM(s_, H("Biztosan törölni akarja"), MFEL);
  EXPECT_EQ(MFEL, 2);
  EXPECT_EQ(screen().Text(24, 0, 39), H("Biztosan törölni akarja:   Igen   Nem  "));
  Keys("i");
  INEM(s_, "Uj rekord", MFEL);
  EXPECT_EQ(MFEL, 1);
  Keys("Enter");
  EXPECT_TRUE(JOKER(s_));
  EXPECT_EQ(screen().Text(24, 0, 17), H("Jó:   Igen   Nem "));
  Keys("n");
  EXPECT_FALSE(JOKER(s_));
  Keys("Esc");
  EXPECT_FALSE(JOKER(s_));
}

TEST_F(ToolkitTest, MessageBeepsWaitsAndClearsTheRow) {
  KEPALAP(s_, s_.SZINALAP);
  Console::Get().PushKeys({key::kEnter, key::kEnter});  // typed ahead: dropped
  Keys("x");
  backend_->FeedTimed(*ParseKeys("y"));  // a bounce right after the key
  const Screen* shown = ScreenWhenWaiting(backend_, [&] {
    ALU(s_, H("Más matat itt!"));
    Console::Get().WaitKey();
  });
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(backend_->beeps().size(), 1u);
  EXPECT_EQ(backend_->beeps()[0].hz, 150);
  EXPECT_EQ(Console::Get().last_key().code, 'y');  // swallowed, not handed on
  EXPECT_EQ(shown->Text(24, 0, 20), std::string(20, ' '));
  EXPECT_EQ(shown->at(24, 5).attr, 0x07);
  // While it waits the text stands at column 0 in w/n; a long text is cut.
  Keys("");
  const Screen* waiting = ScreenWhenWaiting(backend_, [&] { ALU(s_, std::string(100, 'a') + "END"); });
  ASSERT_NE(waiting, nullptr);
  EXPECT_EQ(waiting->Text(24, 78, 2), "aa");
}

TEST_F(ToolkitTest, InfoLine) {
  INFO(s_, {H("Főkönyvi számok"), H("Felvitel"), "2024", "03", H("Próba Kft.")});
  EXPECT_EQ(screen().Text(0, 0, 40), H("Főkönyvi számok   Felvitel 2024.03      "));
  EXPECT_EQ(screen().Text(0, 68, 12), H(" Próba Kft. "));  // at MXO - len(CN) - 1
  EXPECT_EQ(screen().at(0, 40).attr, 0x20);  // n/g
}

TEST_F(ToolkitTest, RightAlignment) {
  struct Case {
    std::string in, want;
  } cases[] = {{"12    ", "    12"}, {"      ", "      "}, {"", ""}, {" 1 2  ", "   1 2"}, {"123456", "123456"}};
  for (auto c : cases) {
    EXPECT_TRUE(JOBB(c.in));
    EXPECT_EQ(c.in, c.want);
  }
}

TEST_F(ToolkitTest, PageKeysPushFiftySixEnters) {
  BindPageKeys(s_);
  Keys("Ctrl+W x");
  EXPECT_EQ(Console::Get().WaitKey().code, key::kEnter);
  EXPECT_EQ(Console::Get().PendingKeys(), 55u);
  EXPECT_EQ(Console::Get().hot_keys().OperationOf(key::kPgUp), "PGDN");
}

}  // namespace
}  // namespace zv
