// Real processes on one directory, as workstations on a network drive.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/support/testing.h"
#include "util/decimal.h"
#include "xbase/netuse.h"
#include "xbase/table.h"
#include "xbase/workarea.h"

namespace zv::xbase {
namespace {

using zv::testing::TempDir;

// A child process that runs `body` and reports over pipes: the parent says
// when to go on, the child says how far it got.
class Child {
 public:
  explicit Child(const std::function<int(Child&)>& body) {
    if (pipe(to_child_) != 0 || pipe(to_parent_) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      close(to_child_[1]);
      close(to_parent_[0]);
      _exit(body(*this));
    }
    close(to_child_[0]);
    close(to_parent_[1]);
  }
  ~Child() {
    if (pid_ > 0) Wait();
  }
  // In the child.
  void Tell(char c) { (void)!write(to_parent_[1], &c, 1); }
  char Hear() {
    char c = 0;
    return read(to_child_[0], &c, 1) == 1 ? c : 0;
  }
  // In the parent.
  void Say(char c) { (void)!write(to_child_[1], &c, 1); }
  char Listen() {
    char c = 0;
    return read(to_parent_[0], &c, 1) == 1 ? c : 0;
  }
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    close(to_child_[1]);
    close(to_parent_[0]);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int to_child_[2];
  int to_parent_[2];
};

std::filesystem::path MakeProcessTable(const TempDir& dir, int n) {
  const auto path = dir / "fkforw24.dbf";
  auto t = Table::Create(path, {{"N", Type::kNumeric, 6, 0}});
  EXPECT_TRUE(t.ok());
  for (int i = 1; i <= n; ++i) {
    EXPECT_TRUE((*t)->Append().ok());
    EXPECT_TRUE((*t)->Put(0, Value::Int(i)).ok());
  }
  EXPECT_TRUE((*t)->Close().ok());
  return path;
}

TEST(Processes, ExclusiveOpenWaitsUntilTheSharedOneCloses) {
  TempDir dir;
  const auto path = MakeProcessTable(dir, 3);
  Child child([&](Child& me) {
    auto t = Table::Open(path);
    if (!t.ok()) return 1;
    me.Tell('o');
    me.Hear();
    if (!(*t)->Close().ok()) return 2;
    (*t).reset();
    me.Tell('c');
    return 0;
  });
  ASSERT_EQ(child.Listen(), 'o');
  auto refused = Table::Open(path, {.exclusive = true});
  EXPECT_EQ(refused.status().code(), Code::kSharing);
  {
    auto shared = Table::Open(path);  // sharing with it is fine
    EXPECT_TRUE(shared.ok());
  }
  child.Say('x');
  ASSERT_EQ(child.Listen(), 'c');
  EXPECT_EQ(child.Wait(), 0);
  auto alone = Table::Open(path, {.exclusive = true});
  EXPECT_TRUE(alone.ok()) << alone.status().ToString();
}

class CountingSleeper : public Waiter {
 public:
  bool Wait(std::chrono::milliseconds d) override {
    ++waits;
    return real.Wait(d);
  }
  SleepWaiter real;
  int waits = 0;
};

// The other workstation holds record 5 for two seconds; RECLOCK(5) gets it
// on a later retry, in real time.
TEST(Processes, ReclockGetsARecordReleasedTwoSecondsLater) {
  TempDir dir;
  const auto path = MakeProcessTable(dir, 6);
  Child child([&](Child& me) {
    auto t = Table::Open(path);
    if (!t.ok() || !(*t)->LockRecord(5).ok()) return 1;
    if (!(*t)->Go(5).ok() || !(*t)->Put(0, Value::Int(555)).ok() || !(*t)->Commit().ok()) return 2;
    me.Tell('l');
    std::this_thread::sleep_for(std::chrono::seconds(2));
    if (!(*t)->UnlockAll().ok()) return 3;
    me.Hear();
    return 0;
  });
  Workspace ws;
  ASSERT_TRUE(ws.Use(path, "fkforw", {}).ok());
  ASSERT_TRUE(ws.Current().GoTo(5).ok());
  ASSERT_EQ(child.Listen(), 'l');
  const auto start = std::chrono::steady_clock::now();
  CountingSleeper w;
  auto r = RECLOCK(ws, 5, w);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(r.ok()) << r.status().ToString();
  EXPECT_TRUE(*r);
  EXPECT_GE(w.waits, 4);  // the retry after the fourth or fifth wait
  EXPECT_LE(w.waits, 5);
  EXPECT_GT(took, 1.8);
  EXPECT_LT(took, 3.2);
  // The record shown is the one the other process wrote.
  EXPECT_EQ(ws.Get("N")->num(), Decimal::FromInt(555));
  child.Say('x');
  EXPECT_EQ(child.Wait(), 0);
}

// Appends of several processes under the append lock: nothing lost, nothing
// doubled (the tool's "append" does the same through the command line).
TEST(Processes, ConcurrentAppendsLoseNothing) {
  TempDir dir;
  const auto path = dir / "log.dbf";
  {
    auto t = Table::Create(path, {{"P", Type::kNumeric, 2, 0}, {"I", Type::kNumeric, 6, 0}});
    ASSERT_TRUE(t.ok());
  }
  constexpr int kProcs = 4, kRows = 1000;
  std::vector<std::unique_ptr<Child>> children;
  for (int p = 0; p < kProcs; ++p) {
    children.push_back(std::make_unique<Child>([&, p](Child& me) {
      me.Hear();  // start together
      Workspace ws;
      SleepWaiter w;
      auto opened = NETUSE(ws, path, "", true, 5, w);
      if (!opened.ok() || !*opened) return 1;
      for (int i = 0; i < kRows; ++i) {
        auto added = ADDREC(ws, 5, w);
        if (!added.ok() || !*added) return 2;
        if (!ws.Put("P", Value::Int(p)).ok() || !ws.Put("I", Value::Int(i)).ok()) return 3;
        Table* t = ws.Current().table();
        if (!t->UnlockRecord(t->recno()).ok()) return 4;
      }
      return ws.CloseAll().ok() ? 0 : 5;
    }));
  }
  for (auto& c : children) c->Say('g');
  for (auto& c : children) EXPECT_EQ(c->Wait(), 0);
  auto t = Table::Open(path, {.exclusive = true});
  ASSERT_TRUE(t.ok());
  ASSERT_EQ((*t)->RecCount(), static_cast<uint32_t>(kProcs * kRows));
  EXPECT_EQ((*t)->header().record_count, static_cast<uint32_t>(kProcs * kRows));
  std::vector<std::vector<int>> seen(kProcs, std::vector<int>(kRows, 0));
  for (uint32_t r = 1; r <= (*t)->RecCount(); ++r) {
    ASSERT_TRUE((*t)->Scan(r).ok());
    const int64_t p = (*t)->Get("P")->num().ToInt();
    const int64_t i = (*t)->Get("I")->num().ToInt();
    ASSERT_TRUE(p >= 0 && p < kProcs && i >= 0 && i < kRows) << "record " << r;
    ++seen[p][i];
  }
  for (int p = 0; p < kProcs; ++p) {
    for (int i = 0; i < kRows; ++i) ASSERT_EQ(seen[p][i], 1) << p << "/" << i;
  }
}

}  // namespace
}  // namespace zv::xbase
