#include <gtest/gtest.h>

#include "term/color.h"
#include "term/console.h"
#include "term/headless.h"
#include "term/keys.h"
#include "term/screen.h"
#include "tests/support/testing.h"

namespace zv {
namespace {

using testing::H;

TEST(Color, PairsOfTheColourSettings) {
  struct Case {
    const char* text;
    Attr attr;
  } cases[] = {
      {"gr/n", 0x06},  {"n/gr", 0x60},  {"+g/n", 0x0A},  {"w+/gr", 0x6F}, {"n+", 0x08},   {"n/n*", 0x80},
      {"w/n*", 0x87},  {"+w/n*", 0x8F}, {"n*", 0x80},    {"n/g*", 0xA0},  {"bg+/b", 0x1B}, {"rb/r", 0x45},
      {"GR+/G", 0x2E}, {"b/bg", 0x31},  {"n/w", 0x70},   {"n", 0x00},     {"w", 0x07},     {"gr+/n*", 0x8E},
  };
  for (const auto& c : cases) {
    auto a = ParseColorPair(c.text);
    ASSERT_TRUE(a.ok()) << c.text;
    EXPECT_EQ(*a, c.attr) << c.text;
  }
  for (const char* bad : {"x/n", "w/n/b", "white", "gg"}) EXPECT_FALSE(ParseColorPair(bad).ok()) << bad;
  EXPECT_EQ(AttrName(0x8F), "w+/n*");
  EXPECT_EQ(AttrName(0x31), "b/bg");
}

TEST(Color, FivePartSettingsAndDefaults) {
  auto s = ColorSetting::Parse("n/bg,bg+/b,n,n,n+/bg");
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->standard, 0x30);
  EXPECT_EQ(s->enhanced, 0x1B);
  EXPECT_EQ(s->border, 0x00);
  EXPECT_EQ(s->unselected, 0x38);
  // Only two parts: unselected follows enhanced.
  auto k = ColorSetting::Parse("gr/n,n/gr,n,n");
  ASSERT_TRUE(k.ok());
  EXPECT_EQ(k->unselected, 0x60);
  auto one = ColorSetting::Parse("w/n*");
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(one->standard, 0x87);
  EXPECT_EQ(one->enhanced, 0x70);
  EXPECT_FALSE(ColorSetting::Parse("w/n,q/n").ok());
  // A disabled menu item loses the first character of the standard part.
  EXPECT_EQ(ColorSetting::Dimmed("+gr/n,w+/gr,n,n,+g/gr").standard, 0x06);
  EXPECT_EQ(ColorSetting::Dimmed("+bg/n,w+/gr,n,n,+bg/n").standard, 0x03);
}

TEST(Screen, ClipsSavesRestoresAndShades) {
  Screen s(25, 80);
  s.Put(0, 77, "abcdef", 0x07);
  EXPECT_EQ(s.Text(0, 76, 4), " abc");
  s.Put(1, -2, "xyz", 0x07);
  EXPECT_EQ(s.Text(1, 0, 2), "z ");
  SavedRegion saved = s.Save({0, 70, 2, 85});
  s.Box({0, 70, 2, 79}, kFrameDouble, 0x1E, ' ');
  EXPECT_EQ(static_cast<uint8_t>(s.at(0, 70).ch), 0xC9);
  EXPECT_EQ(static_cast<uint8_t>(s.at(2, 79).ch), 0xBC);
  EXPECT_EQ(s.at(1, 75).attr, 0x1E);
  s.Restore(saved);
  EXPECT_EQ(s.Text(0, 76, 4), " abc");
  EXPECT_EQ(s.at(1, 75).attr, 0x07);
  // Attribute-only change keeps the characters.
  s.SetAttr({0, 76, 0, 200}, 0x70);
  EXPECT_EQ(s.Text(0, 77, 3), "abc");
  EXPECT_EQ(s.at(0, 79).attr, 0x70);
}

TEST(Screen, RenderShowsHungarianLettersBoxesAndControlGlyphs) {
  Screen s(2, 6);
  s.Clear(0x07);
  s.Put(0, 0, H("őű┌─"), 0x1F);
  s.PutChar(1, 0, 0x10, 0x07);
  std::string r = RenderScreen(s);
  EXPECT_NE(r.find("|őű┌─  |"), std::string::npos) << r;
  EXPECT_NE(r.find("|►     |"), std::string::npos) << r;
  EXPECT_NE(r.find("a=w+/b  b=w/n"), std::string::npos) << r;
  EXPECT_NE(r.find("|aaaabb|"), std::string::npos) << r;
}

TEST(Keys, NamesAndScriptsRoundTrip) {
  auto keys = ParseKeys("Down Enter \"Ő1\" Ctrl+W Alt+x Shift+F5 Ctrl+F10 Alt+F1 Esc*2 Click(3,7) PgDn");
  ASSERT_TRUE(keys.ok()) << keys.status().ToString();
  std::vector<std::string> names;
  for (const Key& k : *keys) names.push_back(KeyName(k));
  EXPECT_EQ(names, (std::vector<std::string>{"Down", "Enter", "Ő", "1", "Ctrl+W", "Alt+X", "Shift+F5", "Ctrl+F10",
                                             "Alt+F1", "Esc", "Esc", "Click(3,7)", "PgDn"}));
  EXPECT_EQ((*keys)[4].code, 23);
  EXPECT_EQ((*keys)[2].code, 0x8A);  // Ő in code page 852
  EXPECT_EQ((*keys)[11].row, 3);
  EXPECT_FALSE(ParseKeys("Foo").ok());
  EXPECT_FALSE(ParseKeys("\"open").ok());
  EXPECT_TRUE(Key(key::kPgDn).IsCursorKey());
  EXPECT_FALSE(Key('a').IsCursorKey());
}

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { backend_ = InstallHeadlessConsole(); }
  Console& con() { return Console::Get(); }
  HeadlessBackend* backend_;
};

TEST_F(ConsoleTest, QueueComesBeforeTheUserAndCanBeCleared) {
  backend_->Feed(*ParseKeys("x"));
  con().PushKey(key::kEnter);
  con().PushText("ab");
  EXPECT_EQ(con().WaitKey().code, key::kEnter);
  con().ClearKeys();
  EXPECT_EQ(con().WaitKey().code, 'x');
  EXPECT_EQ(con().last_key().code, 'x');
}

TEST_F(ConsoleTest, RunningOutOfKeysFailsNamingTheScreen) {
  ScreenName name("a test screen");
  con().screen().Put(3, 4, "hello", 0x07);
  try {
    con().WaitKey();
    FAIL() << "no failure";
  } catch (const KeysExhausted& e) {
    std::string what = e.what();
    EXPECT_NE(what.find("\"a test screen\""), std::string::npos) << what;
    EXPECT_NE(what.find("hello"), std::string::npos) << what;
  }
}

TEST_F(ConsoleTest, TimedWaitEndsOnAKeyOrTimesOut) {
  backend_->Feed(*ParseKeys("a"));
  EXPECT_FALSE(con().Inkey(1000).has_value());  // the menu key is not eaten
  EXPECT_EQ(backend_->waited_ms(), 1000);
  backend_->FeedTimed(*ParseKeys("Esc"));
  auto k = con().Inkey(1000);
  ASSERT_TRUE(k.has_value());
  EXPECT_EQ(k->code, key::kEsc);
  EXPECT_EQ(backend_->waited_ms(), 1000);
  EXPECT_EQ(con().WaitKey().code, 'a');
}

TEST_F(ConsoleTest, HotKeysRunBeforeTheWidgetAndCanBeSuspended) {
  int runs = 0;
  con().hot_keys().Bind(key::kPgDn, "PGDN", [&](HotKeyContext& ctx) {
    ++runs;
    EXPECT_EQ(ctx.target, nullptr);
    ctx.console.PushKeys(std::vector<Key>(3, Key(key::kEnter)));
  });
  backend_->Feed(*ParseKeys("PgDn Esc PgDn"));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(con().WaitKey().code, key::kEnter);
  EXPECT_EQ(runs, 1);
  {
    HotKeys::Suspend off(con().hot_keys(), {key::kPgDn});
    EXPECT_EQ(con().WaitKey().code, key::kEsc);
    EXPECT_EQ(con().WaitKey().code, key::kPgDn);
    EXPECT_FALSE(con().hot_keys().IsBound(key::kPgDn));
  }
  EXPECT_EQ(con().hot_keys().OperationOf(key::kPgDn), "PGDN");
}

TEST_F(ConsoleTest, AHotKeyIsNotReenteredByItsOwnKeyAndMouseNeedsConsent) {
  std::vector<KeyCode> seen;
  con().hot_keys().Bind(key::F(2), "SZOVKONST", [&](HotKeyContext& ctx) {
    // A nested wait inside the operation sees its own key as a plain key.
    seen.push_back(ctx.console.WaitKey().code);
  });
  backend_->Feed(*ParseKeys("F2 F2 Click(1,2) x Click(4,5)"));
  EXPECT_EQ(con().WaitKey().code, 'x');  // the click before x is dropped
  EXPECT_EQ(seen, std::vector<KeyCode>{key::F(2)});
  Key click = con().WaitKey({.accept_mouse = true});
  EXPECT_EQ(click.code, key::kMouseLeft);
  EXPECT_EQ(click.row, 4);
  EXPECT_EQ(click.col, 5);
}

}  // namespace
}  // namespace zv
