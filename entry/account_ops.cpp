// The operations of the chart-of-accounts menu that work on the whole
// books: the renumbering of an account (FKSZAMCSER) and the reset of the
// monthly totals (HAVINULLAZ).
#include <filesystem>

#include "app/open_failure.h"
#include "app/startup.h"
#include "app/waits.h"
#include "entry/accounts.h"
#include "term/console.h"
#include "ui/form.h"
#include "ui/toolkit.h"
#include "util/cp852.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::entry {
namespace {

namespace fs = std::filesystem;

// Account numbers are padded to this width for the writes and for the fksz1 seek key.
constexpr int kAccountCodeWidth = 8;

// Replaces `old_number` by `new_number` in the named account fields of
// every record (deleted ones too, so that a recalled record is not left
// behind).  The caller holds the table.
Status RenumberFields(xbase::Table& t, std::initializer_list<std::string_view> fields, std::string_view old_number,
                      const std::string& new_number) {
  // Only the listed fields this table has are touched; a table with none of them is left as it is.
  std::vector<int> columns;
  for (std::string_view f : fields) {
    if (int i = t.FieldIndex(f); i >= 0) columns.push_back(i);
  }
  if (columns.empty()) return Status::Ok();
  const uint32_t count = t.RecCount();
  for (uint32_t r = 1; r <= count; ++r) {
    ZV_RETURN_IF_ERROR(t.Go(r));
    bool changed = false;
    for (int c : columns) {
      Result<xbase::Value> v = t.Get(c);
      // The stored value is trimmed before the compare, so "311" matches "311" padded with blanks;
      // unreadable or non-character values are skipped.
      if (!v.ok() || !v->is_char() || AllTrim(v->str()) != old_number) continue;
      ZV_RETURN_IF_ERROR(t.Put(c, xbase::Value(new_number)));
      changed = true;
    }
    // Only records where a field changed are committed; the whole table is synced after the loop.
    if (changed) ZV_RETURN_IF_ERROR(t.Commit());
  }
  return t.Sync();
}

// A work area's table and position, put back when the renumbering ends.
struct Held {
  // recno is saved before locking and put back at the end; locked tells release which tables to
  // unlock.
  xbase::WorkArea* area = nullptr;
  uint32_t recno = 0;
  bool locked = false;
};

}  // namespace

// Checks both numbers, refuses a new number already in the chart, opens the posted lines, locks
// all four tables, then renumbers work, posted, postings and chart in that order. The first
// failure skips the remaining steps; release then unlocks, closes the posted table and reselects
// the caller's area.
Status RenumberAccount(app::Run& run, std::string_view old_number, std::string_view new_number,
                       xbase::Waiter* waiter, const std::function<void(std::string_view)>& status) {
  const std::string from = AllTrim(old_number);
  const std::string to = AllTrim(new_number);
  if (from.empty() || to.empty()) return BadInput(Hu("Üres főkönyvi szám !"));
  // The same number on both sides succeeds with nothing changed.
  if (from == to) return Status::Ok();
  auto say = [&](std::string_view text) {
    if (status) status(text);
  };

  Held chart{run.ws->Find("fkszam")}, work{run.ws->Find("fkforw")}, postings{run.ws->Find("fkszfo")};
  for (const Held* h : {&chart, &work, &postings}) {
    if (h->area == nullptr || h->area->table() == nullptr) {
      return NotFound("fkszam, fkforw, fkszfo: the tables of the company year are not open");
    }
  }
  // The new number must be new: two accounts of one number would merge
  // two accounts' postings under one key.
  {
    const int order = chart.area->order_number();
    const uint32_t recno = chart.area->recno();
    bool exists = false;
    if (chart.area->SetOrder("fksz1").ok()) {
      // The key is padded to 8 characters to match the stored FOKSZAM.
      Result<bool> found = chart.area->Seek(xbase::Value(PadRight(to, kAccountCodeWidth)), /*exact=*/true);
      exists = found.ok() && *found;
    } else {
      // Without fksz1, a scan compares each trimmed FOKSZAM; either path restores order and
      // position before the answer is used.
      Result<bool> found = chart.area->Locate([&](xbase::WorkArea& a) -> Result<bool> {
        ZV_ASSIGN_OR_RETURN(xbase::Value v, a.Get("FOKSZAM"));
        return AllTrim(v.str()) == to;
      });
      // A failed seek or scan counts as not found, so the renumbering goes on.
      exists = found.ok() && *found;
    }
    chart.area->SetOrder(order).IgnoreError();
    chart.area->GoTo(recno).IgnoreError();
    if (exists) {
      return AlreadyExists(Hu("A ") + to + Hu(" főkönyvi szám már van a törzsben! Nem történt csere."));
    }
  }

  xbase::Waiter& wait = app::InteractiveWaiterOf(waiter);
  // The posted lines: opened before anything changes.
  const std::string posted_path = run.HKOZ + "fkforg" + run.EV + ".dbf";
  const int selected = run.ws->selected();
  Held posted;
  {
    Result<fs::path> host = run.paths.Map(posted_path);
    Result<bool> opened(false);
    if (!host.ok()) {
      opened = host.status();
    } else {
      ZV_RETURN_IF_ERROR(run.ws->Select(0));
      // The posted table is opened shared unless the chart is open exclusive, following the
      // chart's mode.
      opened = xbase::NETUSE(*run.ws, *host, "fkforg_c", /*shared=*/!chart.area->table()->exclusive(), 5, wait);
    }
    if (Status refused = app::OpenRefused(run, opened, posted_path); !refused.ok()) {
      run.ws->Select(selected).IgnoreError();
      return refused;
    }
    // After NETUSE the current area is the posted table, so release can reselect and close it by
    // number.
    posted.area = &run.ws->Current();
  }
  // The lock order is work, posted, postings, then chart.
  std::vector<Held*> all = {&work, &posted, &postings, &chart};
  auto release = [&] {
    for (Held* h : all) {
      if (h->locked) h->area->table()->UnlockTable().IgnoreError();
      h->locked = false;
    }
    run.ws->Select(posted.area->number()).IgnoreError();
    run.ws->Close().IgnoreError();
    run.ws->Select(selected).IgnoreError();
  };
  // Every table locked before the first change (an exclusive table is
  // locked at once).
  for (Held* h : all) {
    h->recno = h->area->recno();
    run.ws->Select(h->area->number()).IgnoreError();
    // A lock that fails or is refused unlocks what is already held and closes the posted table; a
    // refusal gives Locked with MATATSZ.
    Result<bool> locked = xbase::FILLOCK(*run.ws, 5, wait);
    if (!locked.ok() || !*locked) {
      release();
      return locked.ok() ? Locked(run.MATATSZ) : locked.status();
    }
    h->locked = true;
  }

  const std::string to8 = PadRight(to, kAccountCodeWidth);
  Status s = Status::Ok();
  say(Hu("forgalom ...       "));
  s = RenumberFields(*work.area->table(), {"FOKSZAM", "ELLENSZLA", "KTGNEM", "VSZFOKSZ"}, from, to8);
  if (s.ok()) {
    say(Hu("könyvelt forgalom ."));
    s = RenumberFields(*posted.area->table(), {"FOKSZAM", "ELLENSZLA", "KTGNEM", "VSZFOKSZ"}, from, to8);
  }
  if (s.ok()) {
    say(Hu("könyvelt forgalom 2"));
    // The postings table is searched without VSZFOKSZ.
    s = RenumberFields(*postings.area->table(), {"FOKSZAM", "ELLENSZLA", "KTGNEM"}, from, to8);
  }
  // The chart last, the account's own number as the very last change: until
  // then a second run finds the old account and finishes the work.
  if (s.ok()) {
    say(Hu("fk.szám ...        "));
    s = RenumberFields(*chart.area->table(), {"DKFOKSZ"}, from, to8);
  }
  if (s.ok()) s = RenumberFields(*chart.area->table(), {"FOKSZAM"}, from, to8);

  // The posted area is not repositioned because release closes it.
  for (Held* h : {&work, &postings, &chart}) h->area->GoTo(h->recno).IgnoreError();
  release();
  return s;
}

// Always returns true to the dispatcher. With HALO, the user must be alone in the year; KARBAN
// "FFF" runs first and reopen_shared calls KARBAN "TFF" on each later exit.
bool FKSZAMCSER(app::Run& run, app::Operations& ops, xbase::Waiter* waiter) {
  // A network installation needs the company year for itself.
  if (run.HALO) {
    if (!app::AloneInTheYear(run, Hu("Valaki még benn csücsül !"))) return true;
    ops.Call(run, "KARBAN", "FFF");
  }
  auto reopen_shared = [&] {
    if (run.HALO) ops.Call(run, "KARBAN", "TFF");
  };
  const ScreenSettings& s = run.screen;
  Screen& scr = Console::Get().screen();
  const Attr label = StdAttr(s.SZINK);
  scr.Fill({s.MXS, 0, s.MXS, s.MXO}, ' ', label);
  scr.Put(s.MXS, 0, Hu("Régi:"), label);
  scr.Put(s.MXS, 16, Hu("új:"), label);
  std::string old_number(kAccountCodeWidth, ' ');
  std::string new_number(kAccountCodeWidth, ' ');
  Form form(s.SZING, "FKSZAMCSER");
  form.Text(s.MXS, 6, "REGI", &old_number, "99999999");
  form.Text(s.MXS, 20, "UJ", &new_number, "99999999");
  FormResult read = form.Read();
  // Esc or either number left blank ends with nothing changed.
  if (read.how == FormExit::kEsc || AllTrim(old_number).empty() || AllTrim(new_number).empty()) {
    reopen_shared();
    return true;
  }
  // MFEL starts at 2, so the preselected answer is the second choice.
  int MFEL = 2;
  ALKERD(s, 56, Hu("Folytatja:"), {"Igen", "Nem"}, MFEL);
  if (MFEL != 1) {
    reopen_shared();
    return true;
  }
  Status done = RenumberAccount(run, old_number, new_number, waiter,
                                [&run](std::string_view text) { StatusRow(run.screen, text); });
  // Only a sharing failure calls HQUIT; other failures show their message at the end.
  if (done.code() == Code::kSharing) {
    // The posted lines belong to the books: without them the run stops.
    ALU(s, done.message());
    app::HQUIT(run, false);
  }
  // The lists are rebuilt only after a successful renumbering, so they show the new number.
  if (done.ok()) FOKSZAMBE(run).IgnoreError();
  reopen_shared();
  ALU(s, done.ok() ? Hu("Kész!") : done.message());
  return true;
}

// Zeroes HAVITART and HAVIKOV on every chart record under a table lock. Returns false when the
// user declines, the chart is not open, the lock fails or a write fails.
bool HAVINULLAZ(app::Run& run, xbase::Waiter* waiter) {
  const ScreenSettings& s = run.screen;
  if (xbase::WorkArea* work = run.ws->Find("fkforw"); work != nullptr) {
    const uint32_t recno = work->recno();
    // The question is asked only when the work area has a line; its position is put back first.
    const bool lines = work->GoTop().ok() && !work->Eof();
    work->GoTo(recno).IgnoreError();
    if (lines) {
      int MFEL = 2;
      ALKERD(s, 0, Hu("Könyveletlen tételek vannak a forgalomban! Folytatja:"), {"Igen", "Nem"}, MFEL);
      if (MFEL != 1) return false;
    }
  }
  xbase::WorkArea* chart = run.ws->Find("fkszam");
  if (chart == nullptr || chart->table() == nullptr) return false;
  const int selected = run.ws->selected();
  // The chart area is selected only for FILLOCK, then the caller's area is reselected.
  run.ws->Select(chart->number()).IgnoreError();
  xbase::Waiter& wait = app::InteractiveWaiterOf(waiter);
  Result<bool> locked = xbase::FILLOCK(*run.ws, 5, wait);
  run.ws->Select(selected).IgnoreError();
  if (!locked.ok() || !*locked) {
    Message(run.screen, locked.ok() ? run.MATATSZ : locked.status().message());
    return false;
  }
  xbase::Table& t = *chart->table();
  const uint32_t recno = chart->recno();
  const int debit = t.FieldIndex("HAVITART");
  const int credit = t.FieldIndex("HAVIKOV");
  Status st = Status::Ok();
  const uint32_t count = t.RecCount();
  // Every record number is visited, deleted records too; the first failing Go or Put ends the
  // loop.
  for (uint32_t r = 1; st.ok() && r <= count; ++r) {
    st = t.Go(r);
    if (st.ok()) st = t.Put(debit, xbase::Value(Decimal()));
    if (st.ok()) st = t.Put(credit, xbase::Value(Decimal()));
  }
  if (st.ok()) st = t.Sync();
  // The table is unlocked whether the zeroing succeeded or not.
  t.UnlockTable().IgnoreError();
  chart->GoTo(recno).IgnoreError();
  if (!st.ok()) {
    Message(run.screen, st.message());
    return false;
  }
  return true;
}

// Each registered handler returns true; the return values of FOKSZAMBE and HAVINULLAZ are dropped.
void RegisterAccountOperations(app::Operations& ops) {
  ops.Register("FOKSZAMBE", [](app::Run& run, app::Operations&, std::string_view) {
    FOKSZAMBE(run).IgnoreError();
    return true;
  });
  ops.Register("VSZNEVBE", [](app::Run& run, app::Operations&, std::string_view) {
    Status s = VSZNEVBE(run);
    // A sharing or not-found failure of VSZNEVBE shows its message and calls HQUIT; any other
    // failure only shows it.
    if (s.code() == Code::kSharing || s.code() == Code::kNotFound) {
      Message(run.screen, s.message());
      app::HQUIT(run, false);
    }
    if (!s.ok()) Message(run.screen, s.message());
    return true;
  });
  ops.Register(
      "FKSZAMCSER", [](app::Run& run, app::Operations& o, std::string_view) { return FKSZAMCSER(run, o); },
      {"KARBAN"});
  ops.Register("HAVINULLAZ", [](app::Run& run, app::Operations&, std::string_view) {
    HAVINULLAZ(run);
    return true;
  });
}

}  // namespace zv::entry
