#include <gtest/gtest.h>

#include "term/headless.h"
#include "tests/screens/golden.h"
#include "tests/support/testing.h"
#include "ui/calendar.h"
#include "ui/datefield.h"
#include "ui/form.h"
#include "ui/toolkit.h"
#include "util/calendar.h"

namespace zv {
namespace {

using testing::H;
using testing::MatchesGolden;
using testing::ScreenWhenWaiting;

Date D(int y, int m, int d) { return *Date::FromYmd(y, m, d); }

class CalendarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_ = InstallHeadlessConsole();
    SetInsertMode(false);
    Clock::SetFixed(D(2014, 4, 15));
    KEPALAP(s_, s_.SZINALAP);
  }
  void TearDown() override { Clock::SetFixed(Date()); }
  void Keys(const std::string& script) {
    auto keys = ParseKeys(script);
    ASSERT_TRUE(keys.ok()) << script;
    backend_->Feed(*keys);
  }
  Screen& screen() { return Console::Get().screen(); }
  // The day cell of `d` on a calendar at (top, left) showing d's month.
  Attr DayAttr(const Screen& s, int top, int left, Date d) {
    MonthGrid g = MonthGridOf(d);
    return s.at(top + 2 + g.Row(d.day()), left + 3 + 4 * g.Column(d.day()) + 2).attr;
  }
  // A one-field form with a date field at (row, col).
  FormResult ReadDate(Date* d, int row = 20, int col = 30) {
    Form form(s_.SZING, "datum");
    form.DateField(row, col, "XDATUM", d);
    return form.Read();
  }

  ScreenSettings s_;
  HeadlessBackend* backend_;
};

TEST_F(CalendarTest, AprilWithEasterMondayFromADateFieldOnRow20) {
  Date d = D(2014, 4, 15);
  Keys("F1");
  const Screen* shown = ScreenWhenWaiting(backend_, [&] { ReadDate(&d); });
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(MatchesGolden("calendar_2014_04", *shown));
  // Opened above the field: rows 11-19, left column 30 - 12.
  EXPECT_EQ(shown->at(11, 18).ch, 0xC9);  // ╔
  EXPECT_EQ(shown->at(19, 50).ch, 0xBC);  // ╝
  EXPECT_EQ(shown->Text(12, 21, 27), "  V   H   K  Sz  Cs   P  Sz");
  EXPECT_EQ(DayAttr(*shown, 11, 18, D(2014, 4, 21)), StdAttr("r/bg"));  // Easter Monday
  EXPECT_EQ(DayAttr(*shown, 11, 18, D(2014, 4, 20)), StdAttr("r/bg"));  // a Sunday
  EXPECT_EQ(DayAttr(*shown, 11, 18, D(2014, 4, 22)), StdAttr("n/bg"));
  EXPECT_EQ(DayAttr(*shown, 11, 18, D(2014, 4, 15)), StdAttr("w+/b"));  // the highlighted day
}

TEST_F(CalendarTest, HolidaysInRed) {
  struct Case {
    Date day;
    bool red;
  } cases[] = {
      {D(2014, 6, 9), true},     // Whit Monday
      {D(2014, 4, 21), true},    // Easter Monday
      {D(2014, 11, 2), true},    // a Sunday
      {D(2014, 11, 1), false},   // All Saints' Day is no holiday here
      {D(2014, 3, 15), true},    // a fixed holiday on a Saturday
      {D(2014, 12, 24), false},
      {D(2024, 4, 1), true},     // Easter Monday computed beyond the table years
  };
  for (const Case& c : cases) {
    // Highlight another day of the month, so the colour is the day's own.
    Date other = c.day.day() == 28 ? c.day.AddDays(-1) : D(c.day.year(), c.day.month(), 28);
    DrawCalendar(3, 10, other);
    EXPECT_EQ(DayAttr(screen(), 3, 10, c.day), StdAttr(c.red ? "r/bg" : "n/bg")) << c.day.ToDisplay();
  }
  // The highlight of a holiday is red too.
  DrawCalendar(3, 10, D(2014, 6, 9));
  EXPECT_EQ(DayAttr(screen(), 3, 10, D(2014, 6, 9)), StdAttr("w+/r"));
  EXPECT_EQ(screen().Text(3, 10 + 17 - 8, 16), H("  2014  Június  "));
}

TEST_F(CalendarTest, PlacementByTheFieldsPosition) {
  struct Case {
    int row, col, top, left;
  } cases[] = {
      {20, 30, 11, 18}, {5, 30, 6, 18}, {13, 30, 14, 18}, {14, 30, 5, 18}, {5, 3, 6, 1}, {5, 75, 6, 47},
  };
  for (const Case& c : cases) {
    CalendarPlace p = CalendarPlaceFor(c.row, c.col);
    EXPECT_EQ(p.top, c.top) << c.row;
    EXPECT_EQ(p.left, c.left) << c.col;
  }
  // A field on row 5 has the calendar below it.
  Date d = D(2014, 4, 15);
  Keys("F1");
  const Screen* shown = ScreenWhenWaiting(backend_, [&] { ReadDate(&d, 5, 30); });
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->at(6, 18).ch, 0xC9);
  EXPECT_EQ(shown->Text(5, 30, 10), "2014.04.15");
}

TEST_F(CalendarTest, KeysMoveTheDayAndEnterCompletesTheField) {
  struct Case {
    const char* keys;
    Date start;
    Date chosen;
  } cases[] = {
      {"F1 Right Down PgDn \"+\" Enter", D(2014, 4, 15), D(2015, 5, 23)},
      {"F1 Left Up PgUp \"-\" Enter", D(2014, 4, 15), D(2013, 3, 7)},
      {"F1 PgDn Enter", D(2024, 1, 31), D(2024, 2, 29)},
      {"F1 PgUp Enter", D(2023, 3, 31), D(2023, 2, 28)},
      {"F1 Right Home Enter", D(2020, 1, 1), D(2014, 4, 15)},  // Home: today
      {"F1 x F2 Enter", D(2020, 1, 1), D(2020, 1, 1)},         // other keys are ignored
      {"F1 Enter", Date(), D(2014, 4, 15)},                     // an empty field starts on today
  };
  for (const Case& c : cases) {
    Date d = c.start;
    Keys(c.keys);
    FormResult r = ReadDate(&d);
    EXPECT_EQ(r.how, FormExit::kCompleted) << c.keys;
    EXPECT_EQ(d, c.chosen) << c.keys << " gave " << d.ToDisplay();
  }
}

TEST_F(CalendarTest, EscLeavesTheFieldUnchangedAndInEdit) {
  Date d = D(2014, 4, 15);
  // Esc in the calendar: the field is still edited, so what is typed next
  // goes into it.
  Keys("F1 Right Right Esc");
  const Screen* shown = ScreenWhenWaiting(backend_, [&] { ReadDate(&d); });
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(d, D(2014, 4, 15));
  EXPECT_EQ(shown->Text(20, 30, 10), "2014.04.15");
  EXPECT_EQ(shown->at(20, 30).attr, ColorSetting::Of(s_.SZING).enhanced);  // still in edit
  EXPECT_EQ(RenderScreen(*shown).find(H("Április")), std::string::npos);  // the calendar is gone

  Keys("F1 Esc \"20140501\"");
  FormResult r = ReadDate(&d);
  EXPECT_EQ(r.how, FormExit::kCompleted);
  EXPECT_EQ(d, D(2014, 5, 1));
}

TEST_F(CalendarTest, EnterOnATextThatIsNoDateOpensTheCalendar) {
  Date d = D(2014, 4, 15);
  // 2014.13.45 fills the field but is refused; Enter then opens the
  // calendar on the value before editing, and its Enter completes.
  Keys("\"20141345\" Enter Right Enter");
  FormResult r = ReadDate(&d);
  EXPECT_EQ(r.how, FormExit::kCompleted);
  EXPECT_EQ(d, D(2014, 4, 16));
  // A valid date is taken without a calendar (a full field is left at once).
  Keys("\"20140102\"");
  ReadDate(&d);
  EXPECT_EQ(d, D(2014, 1, 2));
  // A blank field is the empty date, which is valid.
  Keys("Ctrl+Y Enter");
  ReadDate(&d);
  EXPECT_TRUE(d.empty());
  EXPECT_EQ(backend_->KeysLeft(), 0u);
}

TEST_F(CalendarTest, F1BelongsToTheCalendarOnlyInDateFields) {
  int help = 0;
  Console::Get().hot_keys().Bind(key::kF1, "SUGO", [&](HotKeyContext&) { ++help; });
  std::string text = "    ";
  Date d = D(2014, 4, 15);
  Form form(s_.SZING, "ket mezo");
  form.Text(4, 10, "XSZOVEG", &text);
  form.DateField(5, 10, "XDATUM", &d);
  Keys("F1 Enter F1 Right Enter");
  form.Read();
  EXPECT_EQ(help, 1);  // only the text field's F1
  EXPECT_EQ(d, D(2014, 4, 16));
  EXPECT_EQ(Console::Get().hot_keys().OperationOf(key::kF1), "SUGO");  // bound again afterwards
  // A date field made plain has no calendar.
  Form plain(s_.SZING, "sima");
  plain.DateField(5, 10, "XDATUM", &d).Reader(nullptr);
  Keys("F1 Enter");
  plain.Read();
  EXPECT_EQ(help, 2);
}

TEST_F(CalendarTest, Mouse) {
  struct Case {
    const char* keys;
    Date chosen;
    bool escaped;
  } cases[] = {
      // Calendar at (3, 10), April 2014: day 23 is a Wednesday in week row 3.
      {"Click(8,25) Enter", D(2014, 4, 23), false},
      {"DClick(8,26)", D(2014, 4, 23), false},
      {"Click(10,15) Enter", D(2013, 4, 15), false},  // last week row, back a year
      {"Click(10,22) Enter", D(2014, 3, 15), false},  // back a month
      {"Click(10,28) Enter", D(2014, 5, 15), false},  // forward a month
      {"Click(10,36) Enter", D(2015, 4, 15), false},  // forward a year
      {"Click(10,26) Click(1,1) Enter", D(2014, 4, 15), false},  // nothing there
      {"Right RClick(1,1)", D(2014, 4, 15), true},
      {"Right DClick(3,10)", D(2014, 4, 15), true},
  };
  for (const Case& c : cases) {
    Keys(c.keys);
    bool escaped = false;
    Date got = POPUPCAL(3, 10, D(2014, 4, 15), escaped);
    EXPECT_EQ(got, c.chosen) << c.keys << " gave " << got.ToDisplay();
    EXPECT_EQ(escaped, c.escaped) << c.keys;
  }
}

TEST_F(CalendarTest, KeyHelpOnTheOtherHalfOfTheScreen) {
  screen().SetCursor(20, 30);
  Keys("F1");
  const Screen* shown = ScreenWhenWaiting(backend_, [&] {
    bool escaped = false;
    POPUPCAL(11, 18, D(2014, 4, 15), escaped);
  });
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(MatchesGolden("calendar_help", *shown));
  EXPECT_EQ(shown->at(1, 40).ch, 0xC9);
  EXPECT_EQ(shown->at(15, 40).ch, 0xCC);  // ╠
  EXPECT_EQ(shown->Text(2, 52, 15), "Navigation Keys");

  // F1 closes it; the calendar is there again, and the screen comes back
  // whole after Enter.
  const std::string before = RenderScreen(screen());
  Keys("F1 F1 Enter");
  bool escaped = false;
  EXPECT_EQ(POPUPCAL(11, 18, D(2014, 4, 15), escaped), D(2014, 4, 15));
  EXPECT_EQ(RenderScreen(screen()), before);
  // With the cursor on the right the help goes left.
  screen().SetCursor(5, 60);
  shown = ScreenWhenWaiting(backend_, [&] { CalendarKeyHelp(); });
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->at(1, 1).ch, 0xC9);
  EXPECT_EQ(shown->at(22, 39).ch, 0xBC);
}

}  // namespace
}  // namespace zv
