#include "xbase/netuse.h"

#include <unistd.h>

#include <cmath>
#include <system_error>
#include <thread>

namespace zv::xbase {

bool SleepWaiter::Wait(std::chrono::milliseconds duration) {
  const auto deadline = std::chrono::steady_clock::now() + duration;
  for (;;) {
    if (key_pressed_ && key_pressed_()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(deadline - now, poll_));
  }
}

namespace {

// The shared pattern of RECLOCK, FILLOCK and ADDREC.  `attempt` gives ok,
// kLocked (try again) or another error (give up at once).
Result<bool> RetryWithBudget(double seconds, Waiter& waiter, const std::function<Status()>& attempt) {
  Status s = attempt();
  if (s.ok()) return true;
  if (s.code() != Code::kLocked) return s;
  const bool unlimited = seconds == 0;
  int64_t budget_ms = std::llround(seconds * 1000);
  for (;;) {
    s = attempt();
    if (s.ok()) return true;
    if (s.code() != Code::kLocked) return s;
    waiter.Wait(kLockRetryWait);
    budget_ms -= kLockRetryWait.count();
    if (!unlimited && budget_ms <= 0) return false;
  }
}

Result<Table*> SelectedTable(Workspace& workspace) {
  Table* t = workspace.Current().table();
  if (!t) return NotFound("no table is open in work area " + std::to_string(workspace.selected()));
  return t;
}

}  // namespace

Result<bool> NETUSE(Workspace& workspace, const std::filesystem::path& path, std::string_view alias, bool shared,
                    int attempts, Waiter& waiter) {
  OpenOptions options;
  options.exclusive = !shared;
  for (int used = 0; attempts <= 0 || used < attempts;) {
    Status s = workspace.Use(path, alias, options);
    if (s.ok()) return true;
    if (!workspace.net_error()) return s;  // missing, damaged: not somebody else's doing
    waiter.Wait(kOpenRetryWait);
    if (attempts > 0) ++used;
  }
  return false;
}

Result<bool> RECLOCK(Workspace& workspace, double seconds, Waiter& waiter) {
  ZV_ASSIGN_OR_RETURN(Table * t, SelectedTable(workspace));
  if (t->at_end()) return NotFound(t->name() + ": no current record to lock (end of table)");
  const uint32_t recno = t->recno();
  return RetryWithBudget(seconds, waiter, [t, recno] { return t->LockRecord(recno); });
}

Result<bool> RECLOCKS(const std::vector<RecordRef>& records, double seconds, Waiter& waiter) {
  return RetryWithBudget(seconds, waiter, [&records] {
    std::vector<size_t> taken;
    for (size_t i = 0; i < records.size(); ++i) {
      if (records[i].table->RecordLocked(records[i].recno)) continue;
      Status s = records[i].table->LockRecord(records[i].recno);
      if (s.ok()) {
        taken.push_back(i);
        continue;
      }
      for (size_t j : taken) records[j].table->UnlockRecord(records[j].recno).IgnoreError();
      return s;
    }
    return Status::Ok();
  });
}

Result<bool> FILLOCK(Workspace& workspace, double seconds, Waiter& waiter) {
  ZV_ASSIGN_OR_RETURN(Table * t, SelectedTable(workspace));
  return RetryWithBudget(seconds, waiter, [t] { return t->LockTable(); });
}

Result<bool> ADDREC(Workspace& workspace, double seconds, Waiter& waiter) {
  ZV_RETURN_IF_ERROR(SelectedTable(workspace).status());
  return RetryWithBudget(seconds, waiter, [&workspace] { return workspace.Append(); });
}

bool ISDIR(const std::filesystem::path& path) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_directory(path, ec)) return false;
  return ::access(path.c_str(), X_OK) == 0;
}

}  // namespace zv::xbase
