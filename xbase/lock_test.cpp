// Sharing and locks between two opens of one table (each open behaves as a
// workstation of its own), and the retry helpers with counted waits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "tests/support/testing.h"
#include "util/decimal.h"
#include "util/os_file.h"
#include "xbase/lock_scheme.h"
#include "xbase/netuse.h"
#include "xbase/table.h"
#include "xbase/workarea.h"

namespace zv::xbase {
namespace {

using zv::testing::TempDir;

std::filesystem::path MakeLockTable(const TempDir& dir, int n) {
  const auto path = dir / "fkszam24.dbf";
  auto t = Table::Create(path, {{"N", Type::kNumeric, 6, 0}});
  EXPECT_TRUE(t.ok());
  for (int i = 1; i <= n; ++i) {
    EXPECT_TRUE((*t)->Append().ok());
    EXPECT_TRUE((*t)->Put(0, Value::Int(i)).ok());
  }
  EXPECT_TRUE((*t)->Close().ok());
  return path;
}

std::unique_ptr<Table> MustOpen(const std::filesystem::path& p, OpenOptions o = {}) {
  auto t = Table::Open(p, o);
  EXPECT_TRUE(t.ok()) << t.status().ToString();
  return t.ok() ? std::move(*t) : nullptr;
}

TEST(Sharing, OpenModesExcludeEachOther) {
  TempDir dir;
  const auto path = MakeLockTable(dir, 3);
  struct Case {
    bool first_exclusive, second_exclusive;
    bool second_opens;
  } cases[] = {
      {false, false, true},
      {false, true, false},
      {true, false, false},
      {true, true, false},
  };
  for (const auto& c : cases) {
    auto first = MustOpen(path, {.exclusive = c.first_exclusive});
    auto second = Table::Open(path, {.exclusive = c.second_exclusive});
    EXPECT_EQ(second.ok(), c.second_opens) << c.first_exclusive << c.second_exclusive;
    if (!second.ok()) {
      EXPECT_EQ(second.status().code(), Code::kSharing);
      EXPECT_NE(second.status().message().find("fkszam24.dbf"), std::string::npos);
    }
  }
  // A read-only open is a shared one.
  auto reader = MustOpen(path, {.read_only = true});
  EXPECT_EQ(Table::Open(path, {.exclusive = true}).status().code(), Code::kSharing);
  EXPECT_EQ(reader->Append().code(), Code::kUnsupported);
}

TEST(Sharing, RecordAndTableLocks) {
  TempDir dir;
  const auto path = MakeLockTable(dir, 5);
  auto a = MustOpen(path);
  auto b = MustOpen(path);
  ASSERT_TRUE(a->LockRecord(3).ok());
  EXPECT_EQ(b->LockRecord(3).code(), Code::kLocked);
  EXPECT_TRUE(b->LockRecord(2).ok());
  EXPECT_EQ(a->LockTable().code(), Code::kLocked);  // b holds record 2
  ASSERT_TRUE(b->UnlockRecord(2).ok());
  ASSERT_TRUE(a->LockTable().ok());
  EXPECT_EQ(b->LockRecord(5).code(), Code::kLocked);
  EXPECT_EQ(b->LockTable().code(), Code::kLocked);
  EXPECT_EQ(b->Append().code(), Code::kLocked);
  // Releasing the table lock keeps a's own record lock on 3.
  ASSERT_TRUE(a->UnlockTable().ok());
  EXPECT_TRUE(b->LockRecord(2).ok());
  EXPECT_TRUE(b->LockRecord(4).ok());
  EXPECT_EQ(b->LockRecord(3).code(), Code::kLocked);
  ASSERT_TRUE(a->UnlockAll().ok());
  EXPECT_TRUE(b->LockRecord(3).ok());
  EXPECT_EQ(a->LockRecord(9).code(), Code::kNotFound);
}

// The locks belong to the open table, not to the process: closing another
// open of the same file (which drops every classic POSIX lock of the
// process) leaves them alone.
TEST(Sharing, LocksSurviveClosingOtherOpens) {
  TempDir dir;
  const auto path = MakeLockTable(dir, 5);
  auto a = MustOpen(path);
  ASSERT_TRUE(a->LockRecord(5).ok());
  {
    auto c = MustOpen(path);
    ASSERT_TRUE(c->Close().ok());
  }
  auto b = MustOpen(path);
  EXPECT_EQ(b->LockRecord(5).code(), Code::kLocked);
  EXPECT_EQ(Table::Open(path, {.exclusive = true}).status().code(), Code::kSharing);
}

TEST(Sharing, WritesNeedALockAndLockingRereads) {
  TempDir dir;
  const auto path = MakeLockTable(dir, 2);
  auto a = MustOpen(path);
  auto b = MustOpen(path);
  ASSERT_TRUE(a->Go(1).ok());
  EXPECT_EQ(a->Put(0, Value::Int(7)).code(), Code::kLocked);
  EXPECT_EQ(a->Delete().code(), Code::kLocked);
  // b changes record 1 under its lock; a still shows what it read ...
  ASSERT_TRUE(b->LockRecord(1).ok());
  ASSERT_TRUE(b->Go(1).ok());
  ASSERT_TRUE(b->Put(0, Value::Int(100)).ok());
  ASSERT_TRUE(b->Commit().ok());
  EXPECT_EQ(a->Get(0)->num(), Decimal::FromInt(1));
  ASSERT_TRUE(b->UnlockRecord(1).ok());
  // ... until it locks the record, which reads it again.
  ASSERT_TRUE(a->LockRecord(1).ok());
  EXPECT_EQ(a->Get(0)->num(), Decimal::FromInt(100));
  ASSERT_TRUE(a->Put(0, Value::Int(101)).ok());
  ASSERT_TRUE(a->UnlockRecord(1).ok());  // writes the record through
  ASSERT_TRUE(b->Go(1).ok());
  EXPECT_EQ(b->Get(0)->num(), Decimal::FromInt(101));
}

TEST(Sharing, AppendsOfTwoOpensInterleave) {
  TempDir dir;
  const auto path = MakeLockTable(dir, 0);
  auto a = MustOpen(path);
  auto b = MustOpen(path);
  for (int i = 0; i < 50; ++i) {
    Table* t = i % 2 ? b.get() : a.get();
    ASSERT_TRUE(t->Append().ok());
    ASSERT_TRUE(t->Put(0, Value::Int(i)).ok());
    ASSERT_TRUE(t->UnlockRecord(t->recno()).ok());
  }
  EXPECT_EQ(a->RecCount(), 50u);
  ASSERT_TRUE(a->Close().ok());
  ASSERT_TRUE(b->Close().ok());
  auto t = MustOpen(path, {.exclusive = true});
  EXPECT_EQ(t->header().record_count, 50u);
  for (uint32_t r = 1; r <= 50; ++r) {
    ASSERT_TRUE(t->Go(r).ok());
    EXPECT_EQ(t->Get(0)->num(), Decimal::FromInt(r - 1));
  }
}

// Some writers put the new count into the header before the record: while
// such a writer holds the header lock, a shared open must not call the table
// cut short; without the lock it is.
TEST(Sharing, CountAheadOfTheFileDuringAnAppend) {
  TempDir dir;
  const auto path = MakeLockTable(dir, 3);
  {
    auto raw = OsFile::Open(path, true);
    ASSERT_TRUE(raw.ok());
    ASSERT_TRUE(raw->WriteAt(4, std::string("\x04", 1)).ok());
  }
  auto appender = OsFile::Open(path, true);
  ASSERT_TRUE(appender.ok());
  ASSERT_TRUE(appender->TryLock(lock_scheme::kHeaderOffset, 1, OsFile::LockKind::kWrite).ok());
  auto t = Table::Open(path);
  ASSERT_TRUE(t.ok()) << t.status().ToString();
  EXPECT_EQ((*t)->RecCount(), 3u);
  ASSERT_TRUE((*t)->Close().ok());
  ASSERT_TRUE(appender->Unlock(lock_scheme::kHeaderOffset, 1).ok());
  EXPECT_EQ(Table::Open(path).status().code(), Code::kCorrupt);
}

// ---------------------------------------------------------------- helpers

// Counts the waits and can run something at a given wait.
class CountingWaiter : public Waiter {
 public:
  bool Wait(std::chrono::milliseconds d) override {
    waits.push_back(d.count());
    if (at_wait && static_cast<int>(waits.size()) == at_wait_number) at_wait();
    return false;
  }
  std::vector<int64_t> waits;
  int at_wait_number = 0;
  std::function<void()> at_wait;
};

TEST(Helpers, ReclockRetriesForItsBudget) {
  TempDir dir;
  const auto path = MakeLockTable(dir, 5);
  auto other = MustOpen(path);
  ASSERT_TRUE(other->LockRecord(5).ok());
  Workspace ws;
  ASSERT_TRUE(ws.Use(path, "", {}).ok());
  ASSERT_TRUE(ws.Current().GoTo(5).ok());

  CountingWaiter w;
  auto r = RECLOCK(ws, 5, w);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(*r);
  EXPECT_EQ(w.waits, std::vector<int64_t>(10, 500));  // ten retries half a second apart

  CountingWaiter w2;
  r = RECLOCK(ws, 1.5, w2);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(*r);
  EXPECT_EQ(w2.waits.size(), 3u);

  // 0 = no limit: keeps trying until the other side lets go (here at the 25th wait).
  CountingWaiter w3;
  w3.at_wait_number = 25;
  w3.at_wait = [&] { ASSERT_TRUE(other->UnlockAll().ok()); };
  r = RECLOCK(ws, 0, w3);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(*r);
  EXPECT_EQ(w3.waits.size(), 25u);
  EXPECT_TRUE(ws.Current().table()->RecordLocked(5));

  // Nothing to lock at the end of the table: an error, not a wait.
  ASSERT_TRUE(ws.Current().GoTo(6).ok());
  CountingWaiter w4;
  EXPECT_EQ(RECLOCK(ws, 5, w4).status().code(), Code::kNotFound);
  EXPECT_TRUE(w4.waits.empty());
}

TEST(Helpers, FillockAndAddrec) {
  TempDir dir;
  const auto path = MakeLockTable(dir, 3);
  auto other = MustOpen(path);
  ASSERT_TRUE(other->LockRecord(2).ok());
  Workspace ws;
  ASSERT_TRUE(ws.Use(path, "", {}).ok());
  CountingWaiter w;
  auto r = FILLOCK(ws, 5, w);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(*r);
  EXPECT_EQ(w.waits.size(), 10u);

  ASSERT_TRUE(other->UnlockAll().ok());
  ASSERT_TRUE(other->LockTable().ok());
  CountingWaiter w2;
  w2.at_wait_number = 4;
  w2.at_wait = [&] { ASSERT_TRUE(other->UnlockAll().ok()); };
  r = ADDREC(ws, 5, w2);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(*r);
  EXPECT_EQ(w2.waits.size(), 4u);
  EXPECT_FALSE(ws.net_error());
  EXPECT_EQ(ws.Current().recno(), 4u);
  EXPECT_TRUE(ws.Current().table()->RecordLocked(4));
  ASSERT_TRUE(ws.Current().table()->UnlockAll().ok());

  // The append lock not obtained: false and the network-error flag.
  ASSERT_TRUE(other->LockTable().ok());
  CountingWaiter w3;
  r = ADDREC(ws, 2, w3);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(*r);
  EXPECT_TRUE(ws.net_error());
  EXPECT_EQ(ws.Current().RecCount(), 4u);
  ASSERT_TRUE(other->UnlockAll().ok());
  CountingWaiter w4;
  r = FILLOCK(ws, 5, w4);
  ASSERT_TRUE(r.ok() && *r);
  EXPECT_TRUE(w4.waits.empty());
}

TEST(Helpers, NetuseRetriesOncePerSecond) {
  TempDir dir;
  const auto path = MakeLockTable(dir, 3);
  auto holder = MustOpen(path, {.exclusive = true});
  Workspace ws;
  ASSERT_TRUE(ws.Select(7).ok());
  CountingWaiter w;
  auto r = NETUSE(ws, path, "fkszam", /*shared=*/true, 5, w);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(*r);
  EXPECT_TRUE(ws.net_error());
  EXPECT_EQ(w.waits, std::vector<int64_t>(5, 1000));
  EXPECT_FALSE(ws.Current().in_use());

  CountingWaiter w2;
  w2.at_wait_number = 8;
  w2.at_wait = [&] { ASSERT_TRUE(holder->Close().ok()); };
  r = NETUSE(ws, path, "fkszam", /*shared=*/false, 0, w2);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(*r);
  EXPECT_EQ(w2.waits.size(), 8u);
  EXPECT_EQ(ws.selected(), 7);
  EXPECT_EQ(ws.Find("FKSZAM"), &ws.Current());
  EXPECT_TRUE(ws.Current().table()->exclusive());

  // A missing or damaged table is not a sharing matter: no retries.
  CountingWaiter w3;
  EXPECT_EQ(NETUSE(ws, dir / "nincs.dbf", "", true, 5, w3).status().code(), Code::kNotFound);
  {
    std::ofstream bad(dir / "bad.dbf", std::ios::binary);
    bad << "not a table";
  }
  EXPECT_EQ(NETUSE(ws, dir / "bad.dbf", "", true, 5, w3).status().code(), Code::kCorrupt);
  EXPECT_TRUE(w3.waits.empty());
  EXPECT_FALSE(ws.net_error());
}

// A key press cuts every wait short: the budget runs out in no time.
TEST(Helpers, AKeyPressEndsTheWaits) {
  TempDir dir;
  const auto path = MakeLockTable(dir, 5);
  auto other = MustOpen(path);
  ASSERT_TRUE(other->LockTable().ok());
  Workspace ws;
  ASSERT_TRUE(ws.Use(path, "", {}).ok());
  int asked = 0;
  SleepWaiter impatient([&] { return ++asked > 0; });
  const auto start = std::chrono::steady_clock::now();
  auto r = RECLOCK(ws, 5, impatient);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(*r);
  EXPECT_EQ(asked, 10);
  EXPECT_LT(took, std::chrono::milliseconds(400));
}

TEST(Helpers, Isdir) {
  TempDir dir;
  std::filesystem::create_directory(dir / "2024");
  { std::ofstream f(dir / "fkey.dbf"); }
  const auto cwd = std::filesystem::current_path();
  EXPECT_TRUE(ISDIR(dir / "2024"));
  EXPECT_TRUE(ISDIR(dir.path()));
  EXPECT_FALSE(ISDIR(dir / "fkey.dbf"));
  EXPECT_FALSE(ISDIR(dir / "nincs"));
  EXPECT_FALSE(ISDIR(""));
  EXPECT_EQ(std::filesystem::current_path(), cwd);
}

}  // namespace
}  // namespace zv::xbase
