#include "util/durable_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <vector>

#include "tests/support/testing.h"

namespace zv {
namespace {
using ::zv::testing::ReadFile;
using ::zv::testing::WriteFile;

namespace fs = std::filesystem;
using testing::TempDir;

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// Removes the hook when the test ends, whatever happens.
struct HookGuard {
  ~HookGuard() { SetFsHook(nullptr); }
};

// A whole-file write makes exactly these changes, and a failure at any of
// them leaves the old file (or, after the rename, the new one) and nothing
// beside it.
TEST(DurableFile, ReplacingAFileFlushesItRenamesItAndFlushesTheDirectory) {
  TempDir dir;
  const fs::path place = dir / "konyv.jnl";
  WriteFile(place, "old");
  HookGuard guard;
  std::vector<std::pair<FsOp, std::string>> seen;
  SetFsHook([&](const FsCall& call) {
    seen.emplace_back(call.op, fs::path(call.path).filename().string());
    return Status::Ok();
  });
  ASSERT_TRUE(WriteFileDurably(place, "new").ok());
  const std::string beside = BesideName(place).filename().string();
  const std::vector<std::pair<FsOp, std::string>> expected = {
      {FsOp::kCreate, beside}, {FsOp::kWrite, beside},     {FsOp::kFlush, beside},
      {FsOp::kRename, beside}, {FsOp::kFlush, dir.path().filename().string()},
  };
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(ReadFile(place), "new");

  for (uint64_t fail_at = 1; fail_at <= expected.size(); ++fail_at) {
    WriteFile(place, "old");
    SetFsHook([fail_at](const FsCall& call) {
      return call.count == fail_at ? IoError("injected failure") : Status::Ok();
    });
    Status s = WriteFileDurably(place, "new");
    SetFsHook(nullptr);
    EXPECT_EQ(s.code(), Code::kIo) << fail_at;
    // Only the last change, the directory flush, comes after the rename.
    EXPECT_EQ(ReadFile(place), fail_at == expected.size() ? "new" : "old") << fail_at;
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"konyv.jnl"}) << fail_at;
  }
}

// A second name is a change the hook sees and can refuse; it never takes
// a name that is in use.
TEST(DurableFile, ASecondNameGoesThroughTheSeamAndNeverReplacesAFile) {
  TempDir dir;
  WriteFile(dir / "fkforw26.dbf", "lines");
  HookGuard guard;
  SetFsHook([](const FsCall& call) {
    return call.op == FsOp::kLink ? IoError("injected failure") : Status::Ok();
  });
  EXPECT_EQ(LinkPath(dir / "fkforw26.dbf", dir / "fkforw26.konyv").code(), Code::kIo);
  EXPECT_FALSE(fs::exists(dir / "fkforw26.konyv"));
  SetFsHook(nullptr);
  ASSERT_TRUE(LinkPath(dir / "fkforw26.dbf", dir / "fkforw26.konyv").ok());
  EXPECT_EQ(ReadFile(dir / "fkforw26.konyv"), "lines");
  WriteFile(dir / "other.dbf", "other");
  EXPECT_EQ(LinkPath(dir / "other.dbf", dir / "fkforw26.konyv").code(), Code::kExists);
  EXPECT_EQ(ReadFile(dir / "fkforw26.konyv"), "lines");
}

TEST(DurableFile, StraysOfAPlaceGoAndNothingElse) {
  TempDir dir;
  const fs::path place = dir / "t.dbf";
  EXPECT_EQ(BesideName(place), dir / ("t.dbf." + std::to_string(::getpid()) + ".tmp"));
  for (const char* name : {"t.dbf", "t.dbf.123.tmp", "T.DBF.9.tmp", "t.dbf.tmp", "t.dbf.12a.tmp", "u.dbf.5.tmp",
                           "t.dbf.uj", "x.123.tmp"}) {
    WriteFile(dir / name, name);
  }
  fs::create_directory(dir / "t.dbf.77.tmp");  // a staging directory
  WriteFile(dir / "t.dbf.77.tmp" / "inside.dbf", "x");
  ASSERT_TRUE(RemoveStrays(place).ok());
  EXPECT_EQ(Names(dir.path()),
            (std::set<std::string>{"t.dbf", "t.dbf.tmp", "t.dbf.12a.tmp", "u.dbf.5.tmp", "t.dbf.uj", "x.123.tmp"}));
  ASSERT_TRUE(RemoveStraysIn(dir.path()).ok());
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"t.dbf", "t.dbf.tmp", "t.dbf.12a.tmp", "t.dbf.uj"}));
  EXPECT_TRUE(IsBesideName("fkfw1.cdx.4242.tmp"));
  EXPECT_FALSE(IsBesideName(".4242.tmp"));
}

TEST(DurableFile, CopiesAreWholeAndANewNameIsNeverOverwritten) {
  TempDir dir;
  std::string big;
  for (int i = 0; big.size() < (size_t{3} << 20) / 2; ++i) big += std::to_string(i) + ",";
  WriteFile(dir / "from.dbf", big);
  ASSERT_TRUE(CopyFileFlushed(dir / "from.dbf", dir / "to.dbf").ok());
  EXPECT_EQ(ReadFile(dir / "to.dbf"), big);
  WriteFile(dir / "kept.001", "safety copy");
  EXPECT_EQ(CopyFileFlushed(dir / "from.dbf", dir / "kept.001", /*must_be_new=*/true).code(), Code::kExists);
  EXPECT_EQ(ReadFile(dir / "kept.001"), "safety copy");
  EXPECT_EQ(CopyFileFlushed(dir / "missing.dbf", dir / "x.dbf").code(), Code::kNotFound);
  EXPECT_FALSE(fs::exists(dir / "x.dbf"));
}

}  // namespace
}  // namespace zv
