#include "store/backup.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "store/konyvel.h"
#include "tests/support/testing.h"
#include "xbase/table.h"

namespace zv::store {
namespace {

namespace fs = std::filesystem;
using testing::H;

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
void Write(const fs::path& p, std::string_view bytes) { std::ofstream(p, std::ios::binary) << bytes; }

class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    year_ = tmp_.path() / "2026";
    fs::create_directories(year_);
    source_ = {.year_dir = year_, .work_dir = year_, .EV = "26"};
    auto t = xbase::Table::Create(year_ / "fkszfo26.dbf", {{.name = "FOKSZAM", .type = xbase::Type::kChar, .width = 8}});
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE((*t)->Close().ok());
    Write(year_ / "fkszam26.dbf", "accounts v1");
    Write(year_ / "fkszam26.fpt", "memo v1");
    Write(year_ / "fksz1.cdx", "index");
    Write(year_ / "notes.txt", "not a table");
  }
  testing::TempDir tmp_;
  fs::path year_;
  SaveSource source_;
};

TEST_F(BackupTest, SavingTwiceKeepsOnlyTheSecondSave) {
  ASSERT_TRUE(*SaveCompanyYear(source_, *Date::FromYmd(2026, 3, 1), "09:00:00"));
  fs::remove(year_ / "fkszam26.fpt");
  Write(year_ / "fkszam26.dbf", "accounts v2");
  ASSERT_TRUE(*SaveCompanyYear(source_, *Date::FromYmd(2026, 3, 2), "14:05:33"));
  const fs::path saved = year_ / "MENTES";
  EXPECT_EQ(Read(saved / "fkszam26.dbf"), "accounts v2");
  EXPECT_FALSE(fs::exists(saved / "fkszam26.fpt"));
  EXPECT_FALSE(fs::exists(saved / "notes.txt"));
  EXPECT_FALSE(fs::exists(saved / "fksz1.cdx"));
  auto info = ReadSaveInfo(year_);
  ASSERT_TRUE(info.ok()) << info.status().message();
  ASSERT_TRUE(info->has_value());
  EXPECT_EQ((*info)->MENTDAT, *Date::FromYmd(2026, 3, 2));
  EXPECT_EQ((*info)->MENTTIM, "14:05:33");
  // The question shows hours and minutes only.
  EXPECT_EQ(RestoreQuestion(**info), H("A mentés dátuma: 2026.03.02 14:05 ! Visszatölti ?"));
}

TEST_F(BackupTest, RestorePutsTheTablesBackAndDropsIndexesAndThePostingMarker) {
  auto none = ReadSaveInfo(year_);
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
  EXPECT_FALSE(RestoreCompanyYear(source_).ok());  // "Nincs a winchesteren mentés !"
  ASSERT_TRUE(*SaveCompanyYear(source_));
  Write(year_ / "fkszam26.dbf", "accounts after a bad posting");
  Write(year_ / "konyv.baj", "Y");
  Write(year_ / "konyv.jnl", "journal");
  auto restored = RestoreCompanyYear(source_);
  ASSERT_TRUE(restored.ok()) << restored.status().message();
  EXPECT_TRUE(*restored);
  EXPECT_EQ(Read(year_ / "fkszam26.dbf"), "accounts v1");
  EXPECT_FALSE(fs::exists(year_ / "fksz1.cdx"));
  EXPECT_FALSE(fs::exists(year_ / "konyv.baj"));
  EXPECT_FALSE(fs::exists(year_ / "konyv.jnl"));
  EXPECT_TRUE(fs::exists(year_ / "notes.txt"));
}

TEST_F(BackupTest, AnotherWorkstationInsideRefusesSaveAndRestore) {
  ASSERT_TRUE(*SaveCompanyYear(source_));
  Write(year_ / "fkszam26.dbf", "changed");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto t = xbase::Table::Open(year_ / "fkszfo26.dbf");  // a shared open, like a workstation at work
    char c = t.ok() ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  auto save = SaveCompanyYear(source_);
  auto restore = RestoreCompanyYear(source_);
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  ASSERT_TRUE(save.ok() && restore.ok());
  EXPECT_FALSE(*save);
  EXPECT_FALSE(*restore);
  EXPECT_EQ(Read(year_ / "fkszam26.dbf"), "changed");
}

TEST(DriveAndFolder, WhatThePromptAccepts) {
  struct Case {
    const char* drive;
    const char* folder;
    bool ok;
  } cases[] = {
      {"A", "", true},          {"A", "ADAT", false},      {"b", "", true},
      {"D", "", true},          {"D", "\\MENTES\\2026", true}, {"D", "..\\X", false},
      {"D", "C:\\X", false},    {"1", "", false},          {"", "", false},
      {"DD", "", false},        {"D", "A\\\x01", false},    {"D", "..", false},
      {"D", "\\A\\...\\B", false}, {"D", "ADAT*", false},     {"D", "a;b", false},
      {"D", "KET SZO", false},  {"D", "mentes_2026-1.v", true},
  };
  for (const Case& c : cases) EXPECT_EQ(FolderAccepted(c.drive, c.folder), c.ok) << c.drive << " " << c.folder;
  EXPECT_TRUE(FolderAccepted("D", H("\\Könyvelés\\Őszi")));
  EXPECT_EQ(DRVSUB("D", " \\MENTES  "), "D:\\MENTES\\");
}

}  // namespace
}  // namespace zv::store
