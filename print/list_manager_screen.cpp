#include "print/list_manager_screen.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "print/list_manager.h"
#include "term/color.h"
#include "term/console.h"
#include "term/keys.h"
#include "ui/picklist.h"
#include "ui/toolkit.h"
#include "util/cp852.h"
#include "util/text.h"

namespace zv::print {
namespace {

namespace fs = std::filesystem;

constexpr int kMenuWidth = 59;  // the file menu, frame included

std::string HostName(const fs::path& p) { return Utf8ToCp852BestEffort(p.filename().string()); }

// The year picker: 0 for Esc, else the chosen year.
int PickYear(const ScreenSettings& s, const std::vector<int>& years) {
  Screen& scr = Console::Get().screen();
  const ColorSetting c = ColorSetting::Of(s.SZINM2);
  const int n = static_cast<int>(years.size());
  const std::string caption = Hu(" Év:   ");
  scr.Fill({s.MXS, 0, s.MXS, s.MXO}, ' ', c.standard);
  scr.Put(s.MXS, 0, caption, c.standard);
  // The column starts where the caption ends, inside the main screen's
  // frame, its shadow on the frame's last row.
  const int left = static_cast<int>(caption.size());
  const Rect frame{s.MXS - 3 - n, left, s.MXS - 2, left + 5};
  scr.Box(frame, kFrameSingle, c.standard, ' ');
  BOXSHADOW(frame.top, frame.left, frame.bottom, frame.right);
  std::vector<PickItem> items;
  for (int year : years) items.push_back({std::to_string(year), true});
  PickListOptions o;
  o.area = {frame.top + 1, frame.left + 1, frame.bottom - 1, frame.right - 1};
  o.colour = s.SZINM2;
  o.start = n;  // the newest
  o.screen_name = "NYOMI years";
  const int chosen = PickList(items, o);
  return chosen == 0 ? 0 : years[static_cast<size_t>(chosen - 1)];
}

// The framed menu of a year's lists.  Up and Down (wrapping), PgUp, PgDn,
// Home and End move; Enter, a selector key or a click on a line chooses;
// Esc and a right click leave with 0.  The lines scroll inside the frame
// when there are more than the screen holds.
class FileMenu {
 public:
  FileMenu(const ScreenSettings& s, int year, std::vector<std::string> lines)
      : s_(s), c_(ColorSetting::Of(s.SZINM2)), year_(year), lines_(std::move(lines)) {
    const int n = static_cast<int>(lines_.size());
    height_ = std::min(n, s.MXS - 2);
    const int top = std::max(0, (s.MXS - height_ - 2) / 2);
    const int left = std::max(0, (s.MXO + 1 - kMenuWidth) / 2);
    frame_ = {top, left, top + height_ + 1, left + kMenuWidth - 1};
  }

  // Runs the menu with line `start` (1-based) highlighted first; returns
  // the chosen line, 0 for Esc.
  int Choose(int start) {
    Console& con = Console::Get();
    Screen& scr = con.screen();
    ScreenName name("NYOMI " + std::to_string(year_));
    const int n = static_cast<int>(lines_.size());
    cur_ = std::clamp(start, 1, n) - 1;
    DrawFrame();
    for (;;) {
      Draw();
      scr.SetCursor(frame_.top + 1 + cur_ - first_, frame_.left + 1);
      const Key k = con.WaitKey({.accept_mouse = true});
      switch (k.code) {
        case key::kEsc:
        case key::kMouseRight: return 0;
        case key::kUp: cur_ = cur_ > 0 ? cur_ - 1 : n - 1; break;
        case key::kDown: cur_ = cur_ < n - 1 ? cur_ + 1 : 0; break;
        case key::kPgUp: cur_ = std::max(cur_ - height_, 0); break;
        case key::kPgDn: cur_ = std::min(cur_ + height_, n - 1); break;
        case key::kHome:
        case key::kCtrl | key::kPgUp: cur_ = 0; break;
        case key::kEnd:
        case key::kCtrl | key::kPgDn: cur_ = n - 1; break;
        case key::kEnter: return cur_ + 1;
        case key::kMouseLeft:
        case key::kMouseDouble: {
          const int i = first_ + k.row - (frame_.top + 1);
          if (k.row > frame_.top && k.row < frame_.bottom && k.col > frame_.left && k.col < frame_.right &&
              i < n) {
            cur_ = i;
            return cur_ + 1;
          }
          break;
        }
        default:
          if (k.IsChar()) {
            const unsigned char want = Cp852Upper(k.Char());
            for (int i = 0; i < n; ++i) {
              if (Cp852Upper(static_cast<unsigned char>(lines_[static_cast<size_t>(i)][0])) == want) {
                cur_ = i;
                return cur_ + 1;
              }
            }
          }
          break;
      }
    }
  }

  // Shows the menu with line `chosen` (1-based) highlighted, without
  // waiting: the line the question on the message row is about.
  void Highlight(int chosen) {
    cur_ = chosen - 1;
    DrawFrame();
    Draw();
  }

 private:
  void DrawFrame() {
    Screen& scr = Console::Get().screen();
    scr.Box(frame_, kFrameSingle, c_.standard, ' ');
    BOXSHADOW(frame_.top, frame_.left, frame_.bottom, frame_.right);
    const std::string title = " " + std::to_string(year_) + " ";
    scr.Put(frame_.top, frame_.left + (kMenuWidth - static_cast<int>(title.size())) / 2, title, c_.standard);
    scr.Fill({s_.MXS, 0, s_.MXS, s_.MXO}, ' ', c_.standard);
  }

  void Draw() {
    Screen& scr = Console::Get().screen();
    const int n = static_cast<int>(lines_.size());
    if (cur_ < first_) first_ = cur_;
    if (cur_ >= first_ + height_) first_ = cur_ - height_ + 1;
    first_ = std::clamp(first_, 0, std::max(0, n - height_));
    for (int r = 0; r < height_; ++r) {
      const int i = first_ + r;
      const std::string text = PadRight(lines_[static_cast<size_t>(i)], kMenuWidth - 2);
      scr.Put(frame_.top + 1 + r, frame_.left + 1, text, i == cur_ ? c_.enhanced : c_.standard);
    }
  }

  const ScreenSettings& s_;
  ColorSetting c_;
  int year_;
  std::vector<std::string> lines_;
  Rect frame_;
  int height_ = 1;
  int first_ = 0;  // the first line shown
  int cur_ = 0;
};

enum class Action { kNone, kPrinter, kScreen, kDelete, kPdf };

Action AskAction(const ScreenSettings& s, bool VIEW) {
  std::vector<std::string> options = {Hu("Nyomtatóra"), Hu("Képernyőre"), Hu("Törlés")};
  if (VIEW) options.push_back("Pdf-be");
  int MFEL = 2;
  ALKERD(s, 0, "", options, MFEL);
  switch (MFEL) {
    case 1: return Action::kPrinter;
    case 2: return Action::kScreen;
    case 3: return Action::kDelete;
    case 4: return Action::kPdf;
    default: return Action::kNone;
  }
}

// Runs the manager on the screen the caller saved.
Status RunManager(const ScreenSettings& s, const ListManagerSetup& setup, const SavedLists& stnames,
                  DeliveryServices& services) {
  const std::vector<int> years = SavedListYears(setup.LISTK, setup.MUEV, setup.US);
  if (years.empty()) {
    ALU(s, "Nincs lista!");
    return Status::Ok();
  }
  const int year = PickYear(s, years);
  if (year == 0) return Status::Ok();

  const std::vector<SavedListEntry> entries =
      SavedListEntries(setup.LISTK / std::to_string(year), setup.US, stnames);
  std::vector<std::string> lines;
  for (const SavedListEntry& e : entries) lines.push_back(e.line);
  lines.push_back(SavedListExitLine());
  FileMenu menu(s, year, lines);
  Screen& scr = Console::Get().screen();
  const SavedRegion before_menu = scr.SaveAll();

  int last = 1;
  for (;;) {
    scr.Restore(before_menu);
    const int chosen = menu.Choose(last);
    if (chosen == 0 || chosen == static_cast<int>(lines.size())) return Status::Ok();
    last = chosen;
    const SavedListEntry& entry = entries[static_cast<size_t>(chosen - 1)];
    menu.Highlight(chosen);
    Target target;
    switch (AskAction(s, setup.VIEW)) {
      case Action::kNone: continue;
      case Action::kDelete: {
        std::error_code ec;
        if (!fs::remove(entry.file, ec) || ec) {
          const std::string reason = ec ? ec.message() : std::strerror(ENOENT);
          ALU(s, Hu("A lista nem törölhető: ") + HostName(entry.file) + " (" +
                     Utf8ToCp852BestEffort(reason) + ")");
        }
        return Status::Ok();
      }
      case Action::kPrinter: target.ANYOM = true; break;
      case Action::kScreen: target.KEPRE = true; break;
      case Action::kPdf: target.PDFBE = true; break;
    }
    const Status delivered = KINYOM(entry.file, target, setup.printer, services);
    if (delivered.code() == Code::kCancelled) return delivered;
    if (!delivered.ok()) ALU(s, Utf8ToCp852BestEffort(delivered.message()));
  }
}

}  // namespace

Status NYOMI(const ScreenSettings& s, const ListManagerSetup& setup, const SavedLists& stnames,
             DeliveryServices& services) {
  Screen& scr = Console::Get().screen();
  const SavedRegion saved = scr.SaveAll();
  const Status result = RunManager(s, setup, stnames, services);
  scr.Restore(saved);
  return result;
}

}  // namespace zv::print
