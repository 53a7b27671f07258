// Helpers of the tests that play the program's surroundings: another
// workstation holding a table (a real child process, as locks are per
// process), a waiter that never waits, and the current directory changed
// for a test's length.
#pragma once

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "xbase/netuse.h"
#include "xbase/table.h"

namespace zv::testing {

// A waiter whose every wait ends the retries at once.
class NoWait : public xbase::Waiter {
 public:
  bool Wait(std::chrono::milliseconds) override { return false; }
};

// Changes the current directory for the object's life (the program works
// in the year directory in local mode).
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::filesystem::path& dir) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~ScopedCwd() { std::filesystem::current_path(saved_); }

 private:
  std::filesystem::path saved_;
};

// Another workstation: a child process that opens `table` shared and
// holds it, with what `hold` says, until the object goes (a minute at
// most).  holding() tells whether it got it.
class OtherWorkstation {
 public:
  enum class Hold { kOpen, kRecordLock, kTableLock };

  explicit OtherWorkstation(const std::filesystem::path& table, Hold hold = Hold::kOpen, uint32_t recno = 0) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(done_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(done_[1]);
      auto held = xbase::Table::Open(table);
      bool ok = held.ok();
      if (ok && hold == Hold::kRecordLock) ok = (*held)->LockRecord(recno).ok();
      if (ok && hold == Hold::kTableLock) ok = (*held)->LockTable().ok();
      char c = ok ? 'y' : 'n';
      (void)!write(ready[1], &c, 1);
      pollfd wait_for_parent{done_[0], POLLIN, 0};
      poll(&wait_for_parent, 1, 60000);
      _exit(0);
    }
    close(ready[1]);
    close(done_[0]);
    char c = 0;
    holding_ = read(ready[0], &c, 1) == 1 && c == 'y';
    close(ready[0]);
  }
  ~OtherWorkstation() {
    close(done_[1]);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  OtherWorkstation(const OtherWorkstation&) = delete;
  OtherWorkstation& operator=(const OtherWorkstation&) = delete;
  bool holding() const { return holding_; }

 private:
  int done_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool holding_ = false;
};

}  // namespace zv::testing
