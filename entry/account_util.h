// Small helpers shared by the chart-of-accounts files of entry/.
#pragma once

#include <string>
#include <string_view>

#include "app/run.h"
#include "term/console.h"
#include "ui/toolkit.h"
#include "util/cp852.h"

namespace zv::entry::account_detail {

inline bool ConsoleUp() { return Console::Get().backend() != nullptr; }

// A text on the status row that does not wait (blank text: the row cleared).
inline void StatusRow(const app::Run& run, std::string_view text) {
  if (!ConsoleUp()) return;
  Screen& scr = Console::Get().screen();
  const Attr attr = StdAttr(run.screen.SZINK);
  scr.Fill({run.screen.MXS, 0, run.screen.MXS, run.screen.MXO}, ' ', attr);
  if (!text.empty()) scr.Put(run.screen.MXS, 0, text, attr);
  Console::Get().Refresh();
}

// A message on the last row that waits for a key; nothing without a console.
inline void Message(const app::Run& run, std::string_view text) {
  if (ConsoleUp()) ALU(run.screen, text);
}

}  // namespace zv::entry::account_detail
