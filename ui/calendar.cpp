#include "ui/calendar.h"

#include <string>
#include <vector>

#include "term/console.h"
#include "ui/toolkit.h"
#include "util/calendar.h"
#include "util/cp852.h"
#include "util/text.h"

namespace zv {
namespace {

// Column offsets inside the box.
constexpr int kFirstDayCol = 3;  // Sunday's three cells start here
constexpr int kDayStep = 4;
constexpr int kTitleCentre = 17;
constexpr int kLastWeekRow = 7;  // the sixth week row

struct DayHeading {
  const char* text;
  const char* colour;
};
constexpr DayHeading kHeadings[7] = {{"  V", "r+/bg"}, {"  H", "w+/bg"}, {"  K", "w+/bg"}, {" Sz", "w+/bg"},
                                     {" Cs", "w+/bg"}, {"  P", "w+/bg"}, {" Sz", "g+/bg"}};

// The screen cell of a day of the shown month.
int DayRow(int top, const MonthGrid& g, int day) { return top + 2 + g.Row(day); }
int DayCol(int left, const MonthGrid& g, int day) { return left + kFirstDayCol + kDayStep * g.Column(day); }

// The day of the shown month under a screen cell, 0 when there is none.
int DayAt(int top, int left, Date shown, int row, int col) {
  MonthGrid g = MonthGridOf(shown);
  for (int day = 1; day <= g.days; ++day) {
    int c = DayCol(left, g, day);
    if (row == DayRow(top, g, day) && col >= c && col < c + 3) return day;
  }
  return 0;
}

Date WithDay(Date d, int day) {
  Result<Date> r = Date::FromYmd(d.year(), d.month(), day);
  return r.ok() ? *r : d;
}

// A move that would leave the years the dates can hold keeps the day.
Date Moved(Date from, Date to) { return to.empty() ? from : to; }

}  // namespace

void DrawCalendar(int top, int left, Date current) {
  Screen& scr = Console::Get().screen();
  const Attr box = StdAttr("n/bg");
  const int bottom = top + kCalendarRows - 1;
  const int right = left + kCalendarCols - 1;
  scr.Box({top, left, bottom, right}, kFrameDouble, box, ' ');

  std::string title = "  " + std::to_string(current.year()) + "  " + HMONTH(current) + "  ";
  scr.Put(top, left + kTitleCentre - static_cast<int>(title.size()) / 2, title, box);

  for (int wd = 0; wd < 7; ++wd) {
    scr.Put(top + 1, left + kFirstDayCol + kDayStep * wd, kHeadings[wd].text, StdAttr(kHeadings[wd].colour));
  }
  scr.Fill({top + 2, left + 1, top + 7, right - 1}, ' ', StdAttr("w/bg"));

  const MonthGrid g = MonthGridOf(current);
  for (int day = 1; day <= g.days; ++day) {
    Date d = WithDay(current, day);
    Attr a;
    if (day == current.day()) {
      a = StdAttr(UNNEP(d) ? "w+/r" : "w+/b");
    } else {
      a = StdAttr(UNNEP(d) ? "r/bg" : "n/bg");
    }
    scr.Put(DayRow(top, g, day), DayCol(left, g, day), PadLeft(std::to_string(day), 3), a);
  }
}

Date POPUPCAL(int top, int left, Date start, bool& escaped) {
  Console& con = Console::Get();
  Screen& scr = con.screen();
  const SavedRegion under = scr.Save({top, left, top + kCalendarRows - 1, left + kCalendarCols - 1});
  const int cursor_row = scr.cursor_row();
  const int cursor_col = scr.cursor_col();
  const CursorShape shape = scr.cursor_shape();
  ScreenName name("POPUPCAL");

  escaped = false;
  Date current = start.empty() ? Clock::Today() : start;
  Date result = current;
  scr.SetCursorShape(CursorShape::kHidden);
  for (bool done = false; !done;) {
    DrawCalendar(top, left, current);
    Key k = con.WaitKey({.accept_mouse = true, .hot_keys = false});
    switch (k.code) {
      case key::kLeft: current = Moved(current, current.AddDays(-1)); break;
      case key::kRight: current = Moved(current, current.AddDays(1)); break;
      case key::kUp: current = Moved(current, current.AddDays(-7)); break;
      case key::kDown: current = Moved(current, current.AddDays(7)); break;
      case key::kPgUp: current = Moved(current, CADDMONTH(current, -1)); break;
      case key::kPgDn: current = Moved(current, CADDMONTH(current, 1)); break;
      case '-': current = Moved(current, CADDMONTH(current, -12)); break;
      case '+': current = Moved(current, CADDMONTH(current, 12)); break;
      case key::kHome: current = Clock::Today(); break;
      case key::kEnter:
        result = current;
        done = true;
        break;
      case key::kEsc:
      case key::kMouseRight:
        escaped = true;
        done = true;
        break;
      case key::kF1: CalendarKeyHelp(); break;
      case key::kMouseLeft:
      case key::kMouseDouble: {
        const bool twice = k.code == key::kMouseDouble;
        if (twice && k.row == top && k.col == left) {
          escaped = true;
          done = true;
          break;
        }
        if (int day = DayAt(top, left, current, k.row, k.col); day != 0) {
          current = WithDay(current, day);
          if (twice) {
            result = current;
            done = true;
          }
          break;
        }
        if (k.row != top + kLastWeekRow) break;
        const int c = k.col - left;
        if (c >= 4 && c <= 9) current = Moved(current, CADDMONTH(current, -12));
        if (c >= 11 && c <= 15) current = Moved(current, CADDMONTH(current, -1));
        if (c >= 17 && c <= 21) current = Moved(current, CADDMONTH(current, 1));
        if (c >= 23 && c <= 28) current = Moved(current, CADDMONTH(current, 12));
        break;
      }
      default: break;  // other keys are ignored
    }
  }
  if (escaped) result = start;
  scr.Restore(under);
  scr.SetCursor(cursor_row, cursor_col);
  scr.SetCursorShape(shape);
  return result;
}

void CalendarKeyHelp() {
  Console& con = Console::Get();
  Screen& scr = con.screen();
  constexpr int kTop = 1;
  constexpr int kBottom = 22;
  constexpr int kWidth = 39;
  const int half = con.cols() / 2;
  // On the half of the screen the cursor is not in.
  const int left = scr.cursor_col() < half ? half : half - kWidth;
  const int right = left + kWidth - 1;
  const SavedRegion under = scr.Save({kTop, left, kBottom, right});
  ScreenName name("POPUPCAL help");
  const Attr a = StdAttr("n/bg");

  scr.Box({kTop, left, kBottom, right}, kFrameDouble, a, ' ');
  for (int row : {15, 20}) {
    // A single line joined to the double frame (the code page has no
    // single-to-double junction, so the frame's own ╠ and ╣).
    scr.PutChar(row, left, 0xCC, a);
    scr.Put(row, left + 1, Replicate("\xC4", kWidth - 2), a);
    scr.PutChar(row, right, 0xB9, a);
  }
  auto centred = [&](int row, const std::string& text) {
    scr.Put(row, left + (kWidth - static_cast<int>(text.size())) / 2, text, a);
  };
  centred(2, "Navigation Keys");
  centred(16, "Return Keys");
  centred(21, "Press <Esc> or <F1> when done");
  struct Line {
    const char* keys;
    const char* what;
  };
  static constexpr Line kNavigation[] = {
      {"Left Arrow", "Move back one day"},      {"Right Arrow", "Move forward one day"},
      {"Up Arrow", "Move back one week"},       {"Down Arrow", "Move forward one week"},
      {"PgUp ", "Move back one month"},         {"PgDn ", "Move forward one month"},
      {"-", "Move back one year"},              {"+", "Move forward one year"},
      {"Shifted -", "Move back ten years"},     {"Shifted +", "Move forward ten years"},
      {"Home", "Move to original date"},
  };
  static constexpr Line kReturn[] = {{"Enter ", "Return the highlit date"}, {"Esc ", "Return empty date field"}};
  int row = 4;
  for (const Line& l : kNavigation) {
    scr.Put(row, left + 2, l.keys, a);
    scr.Put(row++, left + 15, l.what, a);
  }
  row = 18;
  for (const Line& l : kReturn) {
    scr.Put(row, left + 2, l.keys, a);
    scr.Put(row++, left + 15, l.what, a);
  }
  for (;;) {
    Key k = con.WaitKey({.hot_keys = false});
    if (k.code == key::kEsc || k.code == key::kF1) break;
  }
  scr.Restore(under);
}

}  // namespace zv
