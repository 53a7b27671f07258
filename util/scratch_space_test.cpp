#include "util/scratch_space.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "tests/support/golden.h"
#include "tests/support/testing.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

std::set<std::string> EntryNames(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// Two runs at once each get a directory of their own, and each leaves
// nothing behind.
TEST(ScratchSpace, EachRunHasItsOwnDirectoryAndLeavesNothing) {
  testing::TempDir root;
  {
    auto a = ScratchSpace::Create(root.path());
    auto b = ScratchSpace::Create(root.path());
    ASSERT_TRUE(a.ok() && b.ok());
    ASSERT_NE((*a)->dir(), (*b)->dir());
    std::ofstream((*a)->File("tempfksz.dbf")) << "a";
    std::ofstream((*b)->File("tempfksz.dbf")) << "b";
    EXPECT_EQ(testing::ReadFileBytes((*a)->File("tempfksz.dbf")), "a");
    EXPECT_EQ(testing::ReadFileBytes((*b)->File("tempfksz.dbf")), "b");
    // A live run's directory is never taken for a dead one's.
    ASSERT_TRUE(RemoveDeadScratch(root.path()).ok());
    EXPECT_TRUE(fs::exists((*a)->File("tempfksz.dbf")));
    EXPECT_EQ(EntryNames(root.path()).size(), 2u);
  }
  EXPECT_TRUE(EntryNames(root.path()).empty());
}

// A run in another process: it makes its scratch directory with a file
// in it, says so, and then either ends at once without cleaning up (as a
// crash leaves it) or waits for a word first.
class OtherRun {
 public:
  OtherRun(const fs::path& root, bool wait) : waits_(wait) {
    int up[2], down[2];
    if (pipe(up) != 0 || pipe(down) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(up[0]);
      close(down[1]);
      auto space = ScratchSpace::Create(root);
      if (!space.ok()) _exit(3);
      std::ofstream((*space)->File("kforg1.dbf")) << "data";
      char c = 'x';
      if (write(up[1], &c, 1) != 1) _exit(4);
      if (wait && read(down[0], &c, 1) != 1) _exit(5);
      _exit(0);  // no destructor
    }
    close(up[1]);
    close(down[0]);
    char c;
    started_ = read(up[0], &c, 1) == 1;
    close(up[0]);
    word_ = down[1];
  }
  ~OtherRun() { End(); }
  bool started() const { return started_; }
  // Tells it to end and waits for it; its exit status.
  int End() {
    if (pid_ <= 0) return -1;
    // Only a run that waits reads the word: writing it to one that has
    // ended would be a write to a pipe nobody reads (SIGPIPE).
    char c = 'q';
    if (waits_ && word_ >= 0 && write(word_, &c, 1) != 1) {}
    if (word_ >= 0) close(word_);
    word_ = -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  bool waits_ = false;
  pid_t pid_ = -1;
  int word_ = -1;
  bool started_ = false;
};

// A run that died leaves its directory; the next run removes it, and a run
// still alive in another process keeps its own.
TEST(ScratchSpace, TheDirectoryOfARunThatDiedGoesAtTheNextStart) {
  testing::TempDir root;
  OtherRun dead(root.path(), false);
  ASSERT_TRUE(dead.started());
  ASSERT_EQ(dead.End(), 0);
  const std::set<std::string> left_by_dead = EntryNames(root.path());
  ASSERT_EQ(left_by_dead.size(), 1u);
  EXPECT_TRUE(fs::exists(root / *left_by_dead.begin() / "kforg1.dbf"));

  // The next run (in another process) takes the dead run's directory away.
  OtherRun alive(root.path(), true);
  ASSERT_TRUE(alive.started());
  const std::set<std::string> after_alive = EntryNames(root.path());
  ASSERT_EQ(after_alive.size(), 1u);
  EXPECT_NE(after_alive, left_by_dead);

  // One more run here leaves the live one alone.
  auto next = ScratchSpace::Create(root.path());
  ASSERT_TRUE(next.ok()) << next.status().message();
  const std::string mine = (*next)->dir().filename().string();
  std::set<std::string> left = EntryNames(root.path());
  EXPECT_EQ(left.size(), 2u);
  EXPECT_TRUE(left.contains(mine));
  EXPECT_TRUE(left.contains(*after_alive.begin()));

  ASSERT_EQ(alive.End(), 0);
  auto removed = RemoveDeadScratch(root.path());
  ASSERT_TRUE(removed.ok());
  EXPECT_EQ(*removed, 1);
  EXPECT_EQ(EntryNames(root.path()), std::set<std::string>{mine});
}

}  // namespace
}  // namespace zv
