// The open and lock helpers with their retry budgets, and the directory test.
//
// Every open, lock and append of the system goes through these, with a
// bounded number of retries so that a workstation that holds a table for a
// moment does not stop the others:
//
//   NETUSE   tries the open; after each failure waits one second; gives up
//            after `attempts` tries (0: never).
//   RECLOCK, FILLOCK, ADDREC
//            try once; then repeatedly try, and on failure wait half a second
//            and take half a second off the budget, until the budget is used
//            up (0 seconds: never).  A 5-second budget gives one immediate
//            try and ten more about half a second apart.
//
// A key press ends a wait early (the budget still counts the whole wait), so
// an impatient user reaches the "somebody else has it" message sooner.  The
// waiting is a Waiter, so tests can count and skip the waits.
//
// The helpers answer false when the budget runs out (the caller shows its
// message and skips the write); any other failure (a missing or damaged
// file, an I/O error, no table in the area) comes back as an error status.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "util/status.h"
#include "xbase/workarea.h"

namespace zv::xbase {

class Waiter {
 public:
  virtual ~Waiter() = default;
  // Waits up to `duration`; true when a key press ended the wait early.
  virtual bool Wait(std::chrono::milliseconds duration) = 0;
};

// Sleeps for real, asking `key_pressed` every `poll` whether to stop early.
class SleepWaiter : public Waiter {
 public:
  explicit SleepWaiter(std::function<bool()> key_pressed = nullptr,
                       std::chrono::milliseconds poll = std::chrono::milliseconds(20))
      : key_pressed_(std::move(key_pressed)), poll_(poll) {}
  bool Wait(std::chrono::milliseconds duration) override;

 private:
  std::function<bool()> key_pressed_;
  std::chrono::milliseconds poll_;
};

inline constexpr std::chrono::milliseconds kOpenRetryWait{1000};
inline constexpr std::chrono::milliseconds kLockRetryWait{500};

// Opens `path` in the selected work area (closing the table open there)
// under `alias` (empty: the file name), shared or exclusive.  false when
// another user kept it through every attempt (the network-error flag of the
// workspace is then set).
Result<bool> NETUSE(Workspace& workspace, const std::filesystem::path& path, std::string_view alias, bool shared,
                    int attempts, Waiter& waiter);

// Locks the current record of the selected work area (and reads it again).
Result<bool> RECLOCK(Workspace& workspace, double seconds, Waiter& waiter);

// Locks the whole table of the selected work area.
Result<bool> FILLOCK(Workspace& workspace, double seconds, Waiter& waiter);

// Locks several records at once, perhaps of several tables: all of them or
// none.  Each attempt tries every lock once and, when one is refused,
// releases those it got before it waits, so nothing is held while waiting
// (one write that spans tables, say a line and its postings).
struct RecordRef {
  Table* table = nullptr;
  uint32_t recno = 0;
};
Result<bool> RECLOCKS(const std::vector<RecordRef>& records, double seconds, Waiter& waiter);

// Appends a blank record to the table of the selected work area; it becomes
// the current record, locked.  false when the append lock stayed taken (the
// network-error flag is then set).
Result<bool> ADDREC(Workspace& workspace, double seconds, Waiter& waiter);

// Whether `path` is an existing directory one could change into.  The
// current directory is not touched.
bool ISDIR(const std::filesystem::path& path);

}  // namespace zv::xbase
