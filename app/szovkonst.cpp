/*
 * Offers the stored text constants of szoveg.dbf as a pick list on F2 and copies the chosen text
 * into the text field being edited. ReadTextConstants loads every row into memory and closes the
 * table again, ConstantRows lets the browse grid walk that vector, and SZOVKONST places the
 * window, runs the grid and restores the screen and cursor. BindTextConstantKey must run once the
 * console is up; start-up calls it among the workstation hot keys.
 */
#include "app/szovkonst.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "app/errors.h"
#include "app/run.h"
#include "app/startup.h"
#include "app/waits.h"
#include "ui/browse.h"
#include "ui/toolkit.h"
#include "util/cp852.h"
#include "util/text.h"

namespace zv::app {
namespace {

namespace fs = std::filesystem;

// One row of szoveg: the code SZR and the text SZOVEG, both empty when a field is not
// character-typed.
struct TextConstant {
  std::string SZR;
  std::string SZOVEG;
};

// The rows of the list, in memory, with a current row.
class ConstantRows : public RowSource {
 public:
  // Keeps only a reference: the vector must outlive this source, as the local rows in SZOVKONST
  // do.
  explicit ConstantRows(const std::vector<TextConstant>& rows) : rows_(rows) {}
  bool Empty() override { return rows_.empty(); }
  void GoTop() override { current_ = 0; }
  void GoBottom() override { current_ = rows_.empty() ? 0 : static_cast<int>(rows_.size()) - 1; }
  int Skip(int n) override {
    if (rows_.empty()) return 0;
    // Moves are clamped to the rows and the real distance is returned: with five rows and current
    // 3, Skip(4) stops at 4 and returns 1.
    const int to = std::clamp(current_ + n, 0, static_cast<int>(rows_.size()) - 1);
    const int moved = to - current_;
    current_ = to;
    return moved;
  }
  const TextConstant& Current() const { return rows_[static_cast<size_t>(current_)]; }
  int current() const { return current_; }

 private:
  const std::vector<TextConstant>& rows_;
  int current_ = 0;
};

// Reads `szoveg` in the order of its codes; ends the program when another
// workstation keeps it.
std::vector<TextConstant> ReadTextConstants(Run& run, xbase::Waiter* waiter) {
  const std::string path = run.HKOZ + "szoveg.dbf";
  Result<fs::path> host = run.paths.Map(path);
  if (!host.ok()) Unexpected(host.status(), path);
  // The previous selection is restored after closing, so the field being edited keeps its work
  // area.
  const int previous = run.ws->selected();
  Status sel = run.ws->Select(0);
  if (!sel.ok()) Unexpected(sel, path);
  // Opened shared only in network mode; five open attempts.
  Result<bool> opened = xbase::NETUSE(*run.ws, *host, "szoveg", run.HALO, 5, WaiterOf(waiter));
  if (!opened.ok()) Unexpected(opened.status(), path);
  if (!*opened) {
    ALU(run.screen, run.MATATJA + path);
    // A table kept by another workstation ends the program without closing the sign-on record.
    HQUIT(run, false, waiter);
  }
  std::vector<TextConstant> rows;
  xbase::WorkArea& area = run.ws->Current();
  for (Status s = area.GoTop(); !area.Eof(); s = area.Skip(1)) {
    if (!s.ok()) Unexpected(s, path);
    Result<xbase::Value> szr = area.Get("SZR");
    Result<xbase::Value> szoveg = area.Get("SZOVEG");
    if (!szr.ok()) Unexpected(szr.status(), path);
    if (!szoveg.ok()) Unexpected(szoveg.status(), path);
    rows.push_back({szr->is_char() ? szr->str() : "", szoveg->is_char() ? szoveg->str() : ""});
  }
  run.ws->Close().IgnoreError();
  run.ws->Select(previous).IgnoreError();
  // The order of the codes (the szov1 index is on SZR).
  std::stable_sort(rows.begin(), rows.end(), [](const TextConstant& a, const TextConstant& b) { return a.SZR < b.SZR; });
  return rows;
}

}  // namespace

void SZOVKONST(Run& run, EditTarget* field, xbase::Waiter* waiter) {
  // 1. Only in a text field of an "X" or "Q" variable.
  if (field == nullptr || field->Type() != 'C') return;
  const std::string name = field->VariableName();
  // Anything other than a character field of a variable named X... or Q... returns before the
  // screen is touched.
  if (name.empty() || (name[0] != 'X' && name[0] != 'Q')) return;
  const int width = field->Width();
  OperationScope operation("SZOVKONST");

  // 2.
  Console& con = Console::Get();
  Screen& scr = con.screen();
  // F2 itself is suspended, so pressing it inside the list cannot open a second list.
  HotKeys::Suspend off(con.hot_keys(), {key::kF1, key::F(2), key::kPgUp, key::kPgDn});
  const SavedRegion saved = scr.SaveAll();
  const CursorShape cursor = scr.cursor_shape();
  scr.SetCursorShape(CursorShape::kHidden);

  // 3.
  const std::vector<TextConstant> rows = ReadTextConstants(run, waiter);

  // 4. The window.
  const ScreenSettings& s = run.screen;
  // The window starts below the field but never lower than row 5.
  const int top = std::min(field->Row() + 1, 5);
  const int left = s.MXO - 38;
  // A field on row 2 with four rows and MXS 24 gives top 3, height min(6, 19) = 6 and bottom 10;
  // the box runs from column MXO - 38 to MXO - 1.
  const int height = std::min(static_cast<int>(rows.size()) + 2, s.MXS - 2 - top);
  const int bottom = top + height + 1;
  scr.Box({top, left, bottom, s.MXO - 1}, kFrameSingle, StdAttr(s.SZINHELP), ' ');
  ConstantRows source(rows);
  std::vector<GridColumn> columns{
      {"SZR", 3, [&source] { return source.Empty() ? std::string() : source.Current().SZR; }},
      {"SZOVEG", 30, [&source] { return source.Empty() ? std::string() : source.Current().SZOVEG; }},
  };
  BrowseGrid grid(source, columns, {top + 1, left + 1, bottom - 1, s.MXO - 2}, s.SZINHELP);

  // 5. SZDBFUNC: the keys of the list.
  grid.Run([&](GridMode mode, int, const Key& k, BrowseGrid& g) -> int {
    if (mode != GridMode::kException && mode != GridMode::kEmpty) return kGridContinue;
    if (k.code == key::kEsc) return kGridEnd;
    if (mode == GridMode::kEmpty) return kGridContinue;
    if (k.code == key::kEnter) {
      // The text is cut to the field's width, a negative width counting as zero.
      field->Assign(source.Current().SZOVEG.substr(0, static_cast<size_t>(std::max(width, 0))));
      return kGridEnd;
    }
    if (k.IsChar() && std::isalnum(static_cast<unsigned char>(k.Char()))) {
      // The key is upper-cased in code page 852, and the first row whose code starts with that
      // letter becomes current; with no match the key does nothing.
      const char wanted = static_cast<char>(Cp852Upper(static_cast<unsigned char>(k.Char())));
      for (size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].SZR.empty() && rows[i].SZR[0] == wanted) {
          source.Skip(static_cast<int>(i) - source.current());
          g.Redraw();
          return kGridRedraw;
        }
      }
    }
    return kGridContinue;
  });

  // 6.
  scr.Restore(saved);
  scr.SetCursorShape(cursor);
}

void BindTextConstantKey(Run& run) {
  Console::Get().hot_keys().Bind(key::F(2), "SZOVKONST",
                                 [&run](HotKeyContext& ctx) { SZOVKONST(run, ctx.target); });
}

}  // namespace zv::app
