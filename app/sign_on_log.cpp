// The sign-on log of the company year (log.dbf): the record a start
// appends, its end at a normal end of the run, the records of starts that
// never got past the start screen (HQUIT), and who is inside (BELEPETT).
#include "app/startup.h"

#include <string>

#include "app/errors.h"
#include "app/scratch.h"
#include "app/startup_internal.h"
#include "app/waits.h"
#include "ui/toolkit.h"
#include "util/cp852.h"
#include "util/date.h"
#include "util/text.h"

namespace zv::app {

using namespace startup_internal;

namespace startup_internal {

// Appends this start's record to the company year's log under HKOZ with user, booking date and
// time. The network name (cut to 10) and the version go in only where the log has those fields, so
// older logs still take the record. A failed add only shows a message, and the table is closed
// either way.
void WriteSignOnRecord(Run& run, xbase::Waiter* waiter) {
  const std::string log_path = run.HKOZ + "log.dbf";
  if (!OpenTable(run, log_path, "log", run.HALO, 5, waiter)) Refuse(run, Hu("Más zárolta!  ") + log_path);
  xbase::WorkArea& area = run.ws->Current();
  Result<bool> added = xbase::ADDREC(*run.ws, 5, InteractiveWaiterOf(waiter));
  if (!added.ok()) Unexpected(added.status(), log_path);
  if (*added) {
    if (HasField(area, "NUSER")) Put(area, "NUSER", Left(run.network_name, 10));
    Put(area, "USER", run.WHO);
    Put(area, "SDATE", run.KDATE);
    Put(area, "STIME", Clock::TimeOfDay());
    if (HasField(area, "HVERZIO")) Put(area, "HVERZIO", run.VERZIO);
    Check(area.table()->Commit(), log_path);
    Check(area.table()->UnlockAll(), log_path);
  } else {
    Message(run.screen, Hu("Láthatatlan lett!"));
  }
  CloseSelected(run);
}

// Ends the last record of a log.dbf in the current directory, opened exclusively. A missing or
// unopenable log is passed over silently, and an empty one (Eof right after GoBottom) is left
// alone.
void CloseLocalSignOn(Run& run, xbase::Waiter* waiter) {
  const std::string path = "log.dbf";
  if (!Exists(run, path) || !OpenTable(run, path, "log", /*shared=*/false, 5, waiter)) return;
  xbase::WorkArea& area = run.ws->Current();
  Check(area.GoBottom(), path);
  if (!area.Eof()) {
    Result<bool> locked = xbase::RECLOCK(*run.ws, 5, InteractiveWaiterOf(waiter));
    if (!locked.ok()) Unexpected(locked.status(), path);
    if (*locked) {
      // The end date here is the booking date KDATE, whereas HQUIT stamps today's date.
      Put(area, "EDATE", run.KDATE);
      Put(area, "ETIME", Clock::TimeOfDay());
      Put(area, "UPDBF", run.MUPD);
      Check(area.table()->Commit(), path);
      Check(area.table()->UnlockAll(), path);
    } else {
      Message(run.screen, run.MATATSZ);
    }
  }
  CloseSelected(run);
}

}  // namespace startup_internal

// Closes every work area and releases scratch storage first. Each path out, including a missing or
// locked log, ends the program with a normal exit.
void HQUIT(Run& run, bool VEG, xbase::Waiter* waiter) {
  OperationScope operation("HQUIT");
  run.ws->CloseAll().IgnoreError();
  ReleaseScratch(run);
  const std::string path = run.HKOZ + "log.dbf";
  if (!Exists(run, path)) EndProgram(kExitNormal);
  if (!OpenTable(run, path, "log", run.HALO, 8, waiter)) {
    Message(run.screen, Hu("Más zárolta!  ") + path);
    EndProgram(kExitNormal);
  }
  xbase::WorkArea& area = run.ws->Current();
  // This workstation's records that never got past the start screen.
  const std::string station = AllTrim(Left(run.network_name, 10));
  const uint32_t n = area.RecCount();
  for (uint32_t rec = 1; rec <= n; ++rec) {
    Check(area.GoTo(rec), path);
    if (area.Deleted()) continue;
    if (AllTrim(FieldText(area, "USER")) != station || !Field(area, "SDATE").date().empty()) continue;
    Result<bool> locked = xbase::RECLOCK(*run.ws, 5, InteractiveWaiterOf(waiter));
    if (!locked.ok()) Unexpected(locked.status(), path);
    if (!*locked) {
      Message(run.screen, Hu("Látható maradt!"));
      continue;
    }
    Check(area.table()->Delete(), path);
    Check(area.table()->Commit(), path);
    Check(area.table()->UnlockAll(), path);
  }
  // This user's own record gets its end.
  if (VEG) {
    // Searching from the last record back finds this user's latest signed-on record. Only that
    // record gets its end, and the break stops the search even when its lock fails.
    for (uint32_t rec = n; rec > 0; --rec) {
      Check(area.GoTo(rec), path);
      if (area.Deleted()) continue;
      if (AllTrim(FieldText(area, "USER")) != run.WHO || Field(area, "SDATE").date().empty()) continue;
      Result<bool> locked = xbase::RECLOCK(*run.ws, 5, InteractiveWaiterOf(waiter));
      if (!locked.ok()) Unexpected(locked.status(), path);
      if (*locked) {
        Put(area, "EDATE", Clock::Today());
        Put(area, "ETIME", Clock::TimeOfDay());
        Put(area, "UPDBF", run.MUPD);
        Check(area.table()->Commit(), path);
        Check(area.table()->UnlockAll(), path);
      } else {
        Message(run.screen, run.MATATJA + path);
      }
      break;
    }
  }
  run.ws->CloseAll().IgnoreError();
  EndProgram(kExitNormal);
}

// Lists the USER of every record with an empty SDATE. The previously selected work area is
// selected again on both the failure and the normal path, so the caller's current table is
// unchanged.
void BELEPETT(Run& run, xbase::Waiter* waiter) {
  OperationScope operation("BELEPETT");
  const int previous = run.ws->selected();
  const std::string path = run.HKOZ + "log.dbf";
  if (!OpenTable(run, path, "", run.HALO, 8, waiter)) {
    Message(run.screen, Hu("Más zárolta!  ") + path);
    run.ws->Select(previous).IgnoreError();
    return;
  }
  xbase::WorkArea& area = run.ws->Current();
  std::string text = "Bent:";
  Check(area.GoTop(), path);
  while (!area.Eof()) {
    if (Field(area, "SDATE").date().empty()) text += " " + AllTrim(FieldText(area, "USER")) + ",";
    Check(area.Skip(1), path);
  }
  CloseSelected(run);
  run.ws->Select(previous).IgnoreError();
  Message(run.screen, text);
}

}  // namespace zv::app
