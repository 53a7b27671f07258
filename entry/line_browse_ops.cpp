/*
 * Runs the voucher-line browse on the screen and its batch form. BONGESZ picks the area (the
 * posted lines opened into a free area, or the work file already open as "fkforw"), asks the
 * filter on the bottom row, and Browse turns the filter into rows: a list of matching record
 * numbers worked out once for a voucher or account filter, or the live area placed at its start
 * for no filter or a start voucher. The grid hands every key to VALTFUNC, which on the posted
 * lines gets rules that keep booked fields fixed and carry copied ones to the postings.
 * LinesBatchMain parses its arguments, opens the year's table read-only and writes LinesCsv's
 * pieces to standard output.
 */
#include "entry/line_browse_ops.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

#include "app/open_failure.h"
#include "app/operations.h"
#include "app/run.h"
#include "app/table_grid.h"
#include "app/valtfunc.h"
#include "app/waits.h"
#include "entry/line_browse.h"
#include "print/csv.h"
#include "store/headless_year.h"
#include "term/console.h"
#include "ui/form.h"
#include "ui/toolkit.h"
#include "util/cp852.h"
#include "util/text.h"

namespace zv::entry {
namespace fs = std::filesystem;

namespace {

// The bottom-line form of the filter; false on Esc.
bool AskFilter(const ScreenSettings& s, LineFilter* filter) {
  Screen& scr = Console::Get().screen();
  // Each value starts as blanks of a fixed width (six, six and eight characters) before the form
  // is bound to it.
  filter->from = std::string(6, ' ');
  filter->voucher = std::string(6, ' ');
  filter->account = std::string(8, ' ');
  const Attr label = StdAttr(s.SZINK);
  scr.Fill({s.MXS, 0, s.MXS, s.MXO}, ' ', label);
  const std::string l1 = Hu("Biz.számtól:"), l2 = "v    egy bizonylat:", l3 = Hu("v    fk.szám:");
  const int f1 = static_cast<int>(l1.size());
  // Each later label starts three columns after the six-character field before it; the second
  // label is 19 bytes, so a 12-byte first label gives f1 12, c2 21 and f2 40.
  const int c2 = f1 + 6 + 3, f2 = c2 + static_cast<int>(l2.size());
  const int c3 = f2 + 6 + 3, f3 = c3 + static_cast<int>(l3.size());
  scr.Put(s.MXS, 0, l1, label);
  scr.Put(s.MXS, c2, l2, label);
  scr.Put(s.MXS, c3, l3, label);
  Form form(s.SZING, "BONGESZ");
  form.Text(s.MXS, f1, "XBIZTOL", &filter->from, "@!");
  form.Text(s.MXS, f2, "XEGYBIZ", &filter->voucher, "@!").Valid([](Form&, FormField& f) { return JOBB(*f.text()); });
  form.Text(s.MXS, f3, "XFKSZAM", &filter->account);
  scr.SetCursorShape(CursorShape::kNormal);
  const FormResult r = form.Read();
  // The bottom row is cleared again however the form ended, so the browse's own bottom line starts
  // on a blank row.
  scr.Fill({s.MXS, 0, s.MXS, s.MXO}, ' ', label);
  // Every exit but Esc confirms the filter, even with all three fields left blank, which is kAll.
  return r.how != FormExit::kEsc;
}

// The record number and the count on the frame's top edge, ending at the
// right edge; wider once the year passes 99,999 lines.
void ShowCounter(app::Run& run, xbase::WorkArea& area) {
  const ScreenSettings& s = run.screen;
  char text[40];
  const uint32_t count = area.RecCount();
  // Past the last record the number shown is 0.
  const uint32_t recno = area.Eof() ? 0 : area.recno();
  // Both numbers are padded to five digits, so the text is 11 characters up to 99,999 and grows
  // past it.
  std::snprintf(text, sizeof text, "%5u/%5u", recno, count);
  const int width = static_cast<int>(std::string_view(text).size());
  // Starting at MXO + 1 - width puts the last character on column MXO: with MXO 79 and width 11
  // the text fills columns 69 to 79.
  Console::Get().screen().Put(3, s.MXO + 1 - width, text, StdAttr(s.SZINDBE));
}

// What the posted lines keep in step with the ledger.
app::CellRules PostedLineRules(app::Run& run, xbase::WorkArea& lines) {
  app::CellRules rules;
  rules.fixed = BookedFields();
  // The lambda keeps references to run and lines, so the rules must not outlive them; here they
  // live only as long as the editor inside Browse.
  rules.followers = [&run, &lines](std::string_view field) -> Result<std::vector<app::FollowerWrite>> {
    std::vector<app::FollowerWrite> out;
    const auto& copied = FieldsCopiedToPostings();
    // A field not on the copied list takes nothing else with it.
    if (std::find(copied.begin(), copied.end(), field) == copied.end()) return out;
    xbase::WorkArea* postings = run.ws->Find("fkszfo");
    if (postings == nullptr || postings->table() == nullptr) {
      return NotFound("fkszfo" + run.EV + ": the postings are not open");
    }
    // The postings are matched on SORSZ and BIZSZAM of the lines area's current record.
    ZV_ASSIGN_OR_RETURN(std::vector<uint32_t> recnos,
                        PostingsOfLine(*postings->table(), lines.Text("SORSZ"), lines.Text("BIZSZAM")));
    // One write of the same field per posting found, so a line's debit and credit postings both
    // change with it.
    for (uint32_t r : recnos) out.push_back({postings->table(), r, std::string(field)});
    return out;
  };
  return rules;
}

void Browse(app::Run& run, xbase::WorkArea& area, const LineFilter& filter, bool ARCH, xbase::Waiter* waiter) {
  const ScreenSettings& s = run.screen;
  Screen& scr = Console::Get().screen();
  std::unique_ptr<RowSource> rows;
  const LineFilter::Kind kind = filter.kind();
  // For these two kinds the matches are collected once before the grid starts, and the grid pages
  // over that list.
  if (kind == LineFilter::Kind::kVoucher || kind == LineFilter::Kind::kAccount) {
    Result<std::vector<uint32_t>> shown = LinesShown(area, filter);
    if (!shown.ok()) {
      ALU(s, shown.status().message());
      return;
    }
    rows = std::make_unique<app::MatchRows>(area, std::move(*shown));
  } else {
    // Going to the top first means no filter starts at the first record, and a start voucher that
    // fails or finds nothing also leaves the browse at the top.
    area.GoTop().IgnoreError();
    if (kind == LineFilter::Kind::kFrom) {
      Result<uint32_t> first = FirstFrom(area, filter);
      if (first.ok() && *first != 0) area.GoTo(*first).IgnoreError();
    }
    rows = std::make_unique<app::AreaRows>(area);
  }
  const Attr browse = StdAttr(s.SZINDBE);
  scr.Fill({3, 0, s.MXS - 1, s.MXO}, ' ', browse);
  scr.Box({3, 0, s.MXS - 1, s.MXO}, kFrameDouble, browse);
  scr.Fill({s.MXS, 0, s.MXS, s.MXO}, ' ', StdAttr(s.SZINK));
  scr.Put(s.MXS, 32, "Esc  -  kil\x82p\x82s", StdAttr(s.SZINK));
  scr.SetCursorShape(CursorShape::kHidden);
  app::TableColumns columns = app::ColumnsOf(area);
  BrowseGrid grid(*rows, columns.columns, {4, 1, s.MXS - 2, s.MXO - 1}, s.SZINDBE);
  // Only the posted lines get the booked and follower rules; the work file is edited with empty
  // rules.
  app::VALTFUNC editor(run, area, columns, ARCH ? PostedLineRules(run, area) : app::CellRules{}, waiter);
  // While the browse runs, PgUp, PgDn and Ctrl+W are taken from the hot keys so the grid receives
  // them.
  HotKeys::Suspend unbound(Console::Get().hot_keys(), {key::kPgUp, key::kPgDn, key::Ctrl('W')});
  grid.Run([&](GridMode mode, int column, const Key& k, BrowseGrid& g) {
    // The counter is drawn again before every key, so it follows the record the grid moves to.
    ShowCounter(run, area);
    return editor(mode, column, k, g);
  });
}

}  // namespace

void BONGESZ(app::Run& run, bool ARCH, xbase::Waiter* waiter) {
  const ScreenSettings& s = run.screen;
  Screen& scr = Console::Get().screen();
  // The selection on entry is restored on every way out, including a refused open.
  const int previous = run.ws->selected();
  xbase::WorkArea* area = nullptr;
  if (ARCH) {
    // With HKOZ "X:\\" and EV "26" this is "X:\\fkforg26.dbf", mapped to a host path.
    const std::string path = run.HKOZ + "fkforg" + run.EV + ".dbf";
    Result<fs::path> host = run.paths.Map(path);
    Status refused = host.ok() ? run.ws->Select(0) : host.status();
    if (refused.ok()) {
      refused = app::OpenRefused(
          run, xbase::NETUSE(*run.ws, *host, "fkforg", /*shared=*/run.HALO, 5, app::WaiterOf(waiter)), path);
    } else {
      refused = app::OpenRefused(run, refused, path);
    }
    if (!refused.ok()) {
      ALU(s, refused.message());
      run.ws->Select(previous).IgnoreError();
      return;
    }
    area = &run.ws->Current();
  } else {
    // The work file must already be open under its alias; when it isn't, nothing is shown.
    area = run.ws->Find("fkforw");
    if (area == nullptr) return;
  }
  SavedRegion saved = scr.SaveAll();
  LineFilter filter;
  if (AskFilter(s, &filter)) Browse(run, *area, filter, ARCH, waiter);
  scr.Restore(saved);
  area->GoTop().IgnoreError();
  // Only the posted lines are closed; the work file stays open for the run.
  if (ARCH) run.ws->CloseArea(area->number()).IgnoreError();
  run.ws->Select(previous).IgnoreError();
}

void RegisterLineBrowseOperations(app::Operations& ops) {
  ops.Register("BONGESZ", [](app::Run& run, app::Operations&, std::string_view argument) {
    // The argument "KONYVELT" picks the posted lines, any other the work file.
    BONGESZ(run, argument == "KONYVELT");
    return true;
  });
}

// ---- zarevov --batch lines

int LinesBatchMain(const std::vector<std::string>& args) {
  auto usage = [] { return BatchMessage(BatchUsage(LineBrowseBatchCommands()), kBatchRefused); };
  // args[0] and args[1] are WHERE and ATEV; options begin at index 2.
  if (args.size() < 2) return usage();
  bool posted = false;
  LineFilter filter;
  int filters = 0;
  for (size_t i = 2; i < args.size(); ++i) {
    // An option needing a value as the last argument falls through to the usage message.
    const bool has_value = i + 1 < args.size();
    if (args[i] == "--posted") {
      posted = true;
    } else if (args[i] == "--from" && has_value) {
      // Values are turned into code page 852, the form the filter compares against the record
      // bytes.
      Result<std::string> v = Utf8ToCp852(args[++i]);
      if (!v.ok()) return usage();
      filter.from = *v;
      ++filters;
    } else if (args[i] == "--voucher" && has_value) {
      Result<std::string> v = Utf8ToCp852(args[++i]);
      if (!v.ok()) return usage();
      filter.voucher = *v;
      ++filters;
    } else if (args[i] == "--account" && has_value) {
      Result<std::string> v = Utf8ToCp852(args[++i]);
      if (!v.ok()) return usage();
      filter.account = *v;
      ++filters;
    } else {
      return usage();
    }
  }
  // Unlike LineFilter, which keeps the first filter given, the batch form refuses more than one.
  if (filters > 1) return usage();
  app::Run run;
  const store::BatchYear year = store::OpenYearForBatch(run, args[0], args[1]);
  if (year.exit != kBatchDone) return year.exit;
  const fs::path path = year.year_dir / ((posted ? "fkforg" : "fkforw") + run.EV + ".dbf");
  Result<std::unique_ptr<xbase::Table>> table = xbase::Table::Open(path, {.read_only = true});
  if (!table.ok()) {
    const std::string shown = path.string();
    // A file another user holds gets the MATATJA text with the path and the refused exit; any
    // other failure gets the failed exit.
    if (table.status().code() == Code::kSharing) return BatchMessage(run.MATATJA + shown, kBatchRefused);
    return BatchMessage(table.status().message(), kBatchFailed);
  }
  xbase::Table& t = **table;
  // Only the work file is read in HONAP + SORSZ order; the posted lines come in file order.
  Result<std::vector<std::string>> csv = LinesCsv(t, filter, /*work_file_order=*/!posted);
  if (!csv.ok()) return BatchMessage(csv.status().message(), kBatchFailed);
  for (const std::string& piece : *csv) std::fwrite(piece.data(), 1, piece.size(), stdout);
  return kBatchDone;
}

std::span<const BatchCommand> LineBrowseBatchCommands() {
  // A static array, so the returned span stays valid after the call.
  static constexpr BatchCommand kCommands[] = {
      {"lines", "WHERE ATEV [--posted] [--from N|--voucher N|--account PREFIX]",
       "the voucher lines the browse shows, as CSV on standard output", LinesBatchMain},
  };
  return kCommands;
}

}  // namespace zv::entry
