#include "reports/adott_ops.h"

#include "app/business_months.h"
#include "print/choices.h"
#include "print/console_print.h"
#include "term/console.h"
#include "ui/form.h"
#include "ui/toolkit.h"
#include "util/cp852.h"
#include "util/text.h"

namespace zv::reports {
namespace {

bool TwoDigitMonth(std::string_view m) {
  return m.size() == 2 && m[0] >= '0' && m[0] <= '9' && m[1] >= '0' && m[1] <= '9';
}

// A month of the business year not before `from` and not after its last.
bool MonthFrom(std::string_view m, const AdottSettings& s, std::string_view from) {
  return TwoDigitMonth(m) && app::MonthOfBusinessYear(m, s.VKHO, s.EUEV) && m >= from && m <= s.VVHO;
}

}  // namespace

AdottSettings AdottSettingsOf(app::Run& run, bool DEVBEN) {
  AdottSettings s;
  s.VKHO = run.VKHO;
  s.VVHO = run.VVHO;
  s.EUEV = run.EUEV;
  s.NYBE = run.company.NYBE;
  s.HEVES = run.company.HEVES;
  s.EGYSES = run.company.EGYSES;
  s.DEVBEN = DEVBEN;
  return s;
}

std::optional<AdottQuery> AskAdott(app::Run& run, const AdottSettings& settings) {
  const ScreenSettings& s = run.screen;
  AdottQuery q;
  q.KHO = settings.VKHO;
  q.VHO = settings.VVHO;
  int basis = 1;
  ALKERD(s, 0, "", {"Teljes", Hu("Adott időszak"), Hu("Zárás nélkül")}, basis);
  if (basis == 0) return q;  // the preset months, the chart as posted
  if (basis == 1) {
    q.KHO = q.VHO = "  ";
    return q;
  }
  if (basis == 3) {
    q.basis = AdottBasis::kZarasNelkul;
    return q;
  }
  q.basis = AdottBasis::kAdott;
  Screen& scr = Console::Get().screen();
  const Attr label = StdAttr(s.SZINK);
  scr.Fill({s.MXS, 0, s.MXS, s.MXO}, ' ', label);
  const std::string caption = Hu("Adott hó:");
  const int at = static_cast<int>(caption.size()) + 1;
  scr.Put(s.MXS, 0, caption, label);
  scr.Put(s.MXS, at + 2, "-", label);
  std::string unit(8, ' ');
  Form form(s.SZING, "ADOTT");
  form.Text(s.MXS, at, "KHO", &q.KHO, "99").Valid([&](Form&, FormField&) {
    return MonthFrom(q.KHO, settings, settings.VKHO);
  });
  form.Text(s.MXS, at + 3, "VHO", &q.VHO, "99").Valid([&](Form&, FormField&) {
    return MonthFrom(q.VHO, settings, q.KHO);
  });
  if (settings.EGYSES) {
    const std::string unit_label = AllTrim(run.EGYSNEV) + ":";
    scr.Put(s.MXS, 50, unit_label, label);
    form.Text(s.MXS, 50 + static_cast<int>(unit_label.size()) + 1, "QEGYSEG", &unit, "XXXXXXXX");
  }
  if (form.Read().how == FormExit::kEsc) return std::nullopt;
  q.QEGYSEG = AllTrim(unit);
  if (settings.NYBE) {
    ScreenSettings third_from_bottom = s;
    third_from_bottom.MXS = s.MXS - 2;
    int opening = 1;
    ALKERD(third_from_bottom, 0, Hu("Nyitó is:"), {"Igen", "Nem"}, opening);
    scr.Fill({s.MXS - 2, 0, s.MXS - 2, s.MXO}, ' ', StdAttr("n"));
    if (opening == 0) return std::nullopt;
    q.NYIS = opening == 1;
  }
  return q;
}

ScreenAdottQuestions::ScreenAdottQuestions(app::Run& run)
    : run_(run), painter_(std::make_unique<print::ConsoleProgressPainter>(run.screen)) {}

ScreenAdottQuestions::~ScreenAdottQuestions() {
  if (bar_) bar_->SEQBDEL();
}

void ScreenAdottQuestions::Message(std::string_view cp852) { ALU(run_.screen, cp852); }

void ScreenAdottQuestions::Progress(uint64_t done, uint64_t total) {
  if (!ConsoleUp()) return;
  if (!bar_) {
    bar_.emplace(run_.screen.MXS, painter_.get());
    bar_->SEQBCREAT(Hu(" Gyűjtögetek ..."), 100);
  }
  const int64_t percent = total == 0 ? 100 : static_cast<int64_t>(done * 100 / total);
  while (bar_->counter() < percent) bar_->SEQBAR(0);
}

Result<AdottQuery> AdottQueryOf(const std::optional<std::string>& period, const std::optional<std::string>& opening,
                                const std::optional<std::string>& unit, const AdottSettings& settings) {
  AdottQuery q;
  const std::string p = period.value_or("full");
  if (p == "full") {
    q.KHO = q.VHO = "  ";
  } else if (p == "no-closing") {
    q.basis = AdottBasis::kZarasNelkul;
    q.KHO = settings.VKHO;
    q.VHO = settings.VVHO;
  } else if (p.size() == 5 && p[2] == '-') {
    q.basis = AdottBasis::kAdott;
    q.KHO = p.substr(0, 2);
    q.VHO = p.substr(3);
  } else {
    return BadInput("--period takes full, MM-MM or no-closing");
  }
  const std::string o = opening.value_or("yes");
  if (o != "yes" && o != "no") return BadInput("--opening takes yes or no");
  q.NYIS = o == "yes";
  if (unit && !settings.EGYSES) return BadInput("the company keeps no units (--unit)");
  if (unit && q.basis != AdottBasis::kAdott) return BadInput("--unit goes with a period of months");
  q.QEGYSEG = Utf8ToCp852BestEffort(unit.value_or(""));
  return q;
}

}  // namespace zv::reports
