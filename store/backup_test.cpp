/*
 * Exercises the save before posting and its restore on a scratch company year: SetUp builds the
 * year folder, and each test compares folders as maps of file name to bytes. The year folder is
 * also the working folder, so MENTES, konyv.baj and vissza.baj sit beside the tables. The crash
 * tests hand `testing::KillAtEveryChange` three callbacks: one that resets the files, the save or
 * restore to run, and a check that receives the number of the change the run was cut at. The check
 * repairs the year through FinishInterruptedRestore, as start-up does, and then expects the next
 * save or restore to go through.
 */
#include "store/backup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "store/backup.h"
#include "tests/support/testing.h"
#include "tests/support/workstation.h"
#include "util/durable_file.h"
#include "xbase/table.h"

namespace zv::store {
namespace {
using ::zv::testing::ReadFile;
using ::zv::testing::WriteFile;

namespace fs = std::filesystem;
using testing::H;

using Files = std::map<std::string, std::string>;

// Every file of `dir` (not below it) with its bytes.
Files Contents(const fs::path& dir) {
  // Only regular files directly in `dir` are listed, so subfolders such as MENTES never appear in
  // Contents(year_). A folder that does not exist gives an empty map.
  Files out;
  if (!fs::is_directory(dir)) return out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.is_regular_file()) out[e.path().filename().string()] = ReadFile(e.path());
  }
  return out;
}

// The ledger postings: a real table (the exclusive test opens it) with
// `records` postings.
void MakePostings(const fs::path& p, int records) {
  // The file is removed first so that Create always starts a new table; BadPosting calls this
  // again on the existing file. Each record gets "384" plus its index, e.g. "3840" and "3841" for
  // two records.
  fs::remove(p);
  auto t = xbase::Table::Create(p, {{.name = "FOKSZAM", .type = xbase::Type::kChar, .width = 8}});
  ASSERT_TRUE(t.ok());
  for (int i = 0; i < records; ++i) {
    ASSERT_TRUE((*t)->Append().ok());
    ASSERT_TRUE((*t)->Put("FOKSZAM", xbase::Value("384" + std::to_string(i))).ok());
  }
  ASSERT_TRUE((*t)->Close().ok());
}

class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is named 2026 and EV is "26", so every per-year table ends in 26.
    year_ = tmp_.path() / "2026";
    fs::create_directories(year_);
    source_ = {.year_dir = year_, .work_dir = year_, .EV = "26"};
    // The save is taken with no postings, and BadPosting writes two, so the saved and posted
    // versions of this table always differ.
    MakePostings(year_ / "fkszfo26.dbf", 0);
    WriteFile(year_ / "fkszam26.dbf", "accounts v1");
    WriteFile(year_ / "fkszam26.fpt", "memo v1");
    // Each file holds its own name, so no two tables share bytes and a restored table can be
    // recognised by its content.
    for (const char* t : {"fkforw26.dbf", "fkforg26.dbf", "fknagy26.dbf"}) WriteFile(year_ / t, std::string(t) + " v1");
    // The index file and the text file are not "*.db*" files: the save leaves them out, the
    // restore deletes the index and keeps notes.txt.
    WriteFile(year_ / "fksz1.cdx", "index");
    WriteFile(year_ / "notes.txt", "not a table");
  }
  // The year as a posting that went wrong leaves it: every table changed,
  // the marker and the run journal there.
  void BadPosting() {
    // fkforg26.dbf and fknagy26.dbf keep their v1 bytes, so they read the same saved or posted;
    // the crash test skips such tables.
    MakePostings(year_ / "fkszfo26.dbf", 2);
    WriteFile(year_ / "fkszam26.dbf", "accounts after a bad posting");
    WriteFile(year_ / "fkforw26.dbf", "emptied work file");
    WriteFile(year_ / "konyv.baj", "Y");
    WriteFile(year_ / "konyv.jnl", "journal");
  }
  testing::TempDir tmp_;
  fs::path year_;
  SaveSource source_;
};

TEST_F(BackupTest, SavingTwiceKeepsOnlyTheSecondSave) {
  // The second save comes after fkszam26.fpt is removed, so its absence from MENTES shows that the
  // new save replaced the folder rather than adding to it.
  ASSERT_TRUE(*SaveCompanyYear(source_, *Date::FromYmd(2026, 3, 1), "09:00:00"));
  fs::remove(year_ / "fkszam26.fpt");
  WriteFile(year_ / "fkszam26.dbf", "accounts v2");
  ASSERT_TRUE(*SaveCompanyYear(source_, *Date::FromYmd(2026, 3, 2), "14:05:33"));
  const fs::path saved = year_ / "MENTES";
  EXPECT_EQ(ReadFile(saved / "fkszam26.dbf"), "accounts v2");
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
  // With no save yet, ReadSaveInfo succeeds with nullopt, while the restore itself fails.
  auto none = ReadSaveInfo(year_);
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
  EXPECT_FALSE(RestoreCompanyYear(source_).ok());  // "Nincs a winchesteren mentés !"
  ASSERT_TRUE(*SaveCompanyYear(source_));
  WriteFile(year_ / "fkszam26.dbf", "accounts after a bad posting");
  WriteFile(year_ / "konyv.baj", "Y");
  WriteFile(year_ / "konyv.jnl", "journal");
  auto restored = RestoreCompanyYear(source_);
  ASSERT_TRUE(restored.ok()) << restored.status().message();
  EXPECT_TRUE(*restored);
  EXPECT_EQ(ReadFile(year_ / "fkszam26.dbf"), "accounts v1");
  EXPECT_FALSE(fs::exists(year_ / "fksz1.cdx"));
  EXPECT_FALSE(fs::exists(year_ / "konyv.baj"));
  EXPECT_FALSE(fs::exists(year_ / "konyv.jnl"));
  EXPECT_TRUE(fs::exists(year_ / "notes.txt"));
}

TEST_F(BackupTest, RestoreFromAChosenFolderPutsItsTablesBack) {
  // A save copied elsewhere; the save folder of the year goes.
  ASSERT_TRUE(*SaveCompanyYear(source_, *Date::FromYmd(2026, 3, 2), "14:05:33"));
  // The save is copied out and MENTES deleted, so the restore can only have read the chosen
  // folder.
  const fs::path floppy = tmp_.path() / "floppy";
  fs::copy(year_ / "MENTES", floppy);
  fs::remove_all(year_ / "MENTES");
  const Files saved = Contents(floppy);
  BadPosting();
  auto info = ReadSaveFolderInfo(floppy);
  ASSERT_TRUE(info.ok() && info->has_value());
  EXPECT_EQ((*info)->MENTTIM, "14:05:33");

  auto restored = RestoreCompanyYearFrom(source_, floppy);
  ASSERT_TRUE(restored.ok()) << restored.status().message();
  EXPECT_TRUE(*restored);
  const Files now = Contents(year_);
  for (const auto& [name, bytes] : saved) {
    // datum.dbm describes the save and is not copied back into the year.
    if (name == "datum.dbm") continue;
    ASSERT_TRUE(now.count(name)) << name;
    EXPECT_EQ(now.at(name), bytes) << name;
  }
  EXPECT_FALSE(now.count("datum.dbm"));
  EXPECT_FALSE(now.count("fksz1.cdx"));
  EXPECT_FALSE(now.count("konyv.baj"));
  EXPECT_FALSE(now.count("konyv.jnl"));
  EXPECT_FALSE(now.count("vissza.baj"));
  EXPECT_EQ(now.at("notes.txt"), "not a table");
  // No "<table>.vissza" copy of the two-step restore may be left behind.
  for (const auto& [name, bytes] : now) EXPECT_EQ(name.find(".vissza"), std::string::npos) << name;
  EXPECT_EQ(Contents(floppy), saved) << "the save is read, not changed";
}

TEST_F(BackupTest, AFolderWithoutAWholeSaveRefusesAndChangesNothing) {
  ASSERT_TRUE(*SaveCompanyYear(source_));
  BadPosting();
  const Files before = Contents(year_);
  // Each case removes one file from its own copy of the save. Without datum.dbm the folder counts
  // as holding no save; without a posting table the message names the missing table. In every case
  // the year must stay byte for byte as it was.
  struct Case {
    const char* removed;  // from a copy of the save
    const char* message;
  } cases[] = {
      {"datum.dbm", "Nincs a megadott helyen mentés !"},
      {"fkforg26.dbf", "Hiányzik a mentésből: fkforg26.dbf"},
      {"fkszfo26.dbf", "Hiányzik a mentésből: fkszfo26.dbf"},
  };
  for (const Case& c : cases) {
    // The folder is named after the removed file, so the cases never share a folder.
    const fs::path folder = tmp_.path() / c.removed;
    fs::copy(year_ / "MENTES", folder);
    fs::remove(folder / c.removed);
    auto r = RestoreCompanyYearFrom(source_, folder);
    ASSERT_FALSE(r.ok()) << c.removed;
    EXPECT_EQ(r.status().code(), Code::kNotFound) << c.removed;
    EXPECT_EQ(r.status().message(), H(c.message)) << c.removed;
    EXPECT_EQ(Contents(year_), before) << c.removed;
  }
  // An empty folder, and the year's own save folder gone.
  fs::create_directories(tmp_.path() / "ures");
  // An empty folder is refused like a folder without datum.dbm.
  EXPECT_FALSE(RestoreCompanyYearFrom(source_, tmp_.path() / "ures").ok());
  fs::remove_all(year_ / "MENTES");
  auto none = RestoreCompanyYear(source_);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.status().message(), H("Nincs a winchesteren mentés !"));
  EXPECT_EQ(Contents(year_), before);
}

TEST_F(BackupTest, AnotherWorkstationInsideRefusesSaveAndRestore) {
  ASSERT_TRUE(*SaveCompanyYear(source_));
  const fs::path floppy = tmp_.path() / "floppy";
  fs::copy(year_ / "MENTES", floppy);
  WriteFile(year_ / "fkszam26.dbf", "changed");
  const Files before = Contents(year_);
  // A shared open of the posting table is enough for the save, the restore and the restore from a
  // folder to refuse.
  testing::OtherWorkstation other(year_ / "fkszfo26.dbf");  // a shared open, like a workstation at work
  ASSERT_TRUE(other.holding());
  auto save = SaveCompanyYear(source_);
  auto restore = RestoreCompanyYear(source_);
  auto from_folder = RestoreCompanyYearFrom(source_, floppy);
  // A refusal is a successful result holding false, not an error.
  ASSERT_TRUE(save.ok() && restore.ok() && from_folder.ok());
  EXPECT_FALSE(*save);
  EXPECT_FALSE(*restore);
  EXPECT_FALSE(*from_folder);
  EXPECT_EQ(Contents(year_), before);
}

// A save ended by a crash at every change it makes to the files: after
// start-up's repair the save folder is the previous save or the new one,
// whole, and the next save runs through.
TEST_F(BackupTest, SaveKilledAtAnyChangeLeavesThePreviousSaveOrTheNew) {
  ASSERT_TRUE(*SaveCompanyYear(source_, *Date::FromYmd(2026, 3, 1), "09:00:00"));
  const Files previous = Contents(year_ / "MENTES");
  WriteFile(year_ / "fkszam26.dbf", "accounts v2");
  fs::remove(year_ / "fkszam26.fpt");
  auto save = [&]() -> Status {
    auto r = SaveCompanyYear(source_, *Date::FromYmd(2026, 3, 2), "14:05:33");
    if (!r.ok()) return r.status();
    // A refusal is turned into an error so that the run counts as failed.
    return *r ? Status::Ok() : IoError("refused");
  };
  ASSERT_TRUE(save().ok());
  const Files next = Contents(year_ / "MENTES");
  ASSERT_NE(next, previous);
  // Every cut run starts from the previous save alone in MENTES, with no MENTES.new or MENTES.old.
  auto reset = [&] {
    for (const char* d : {"MENTES", "MENTES.new", "MENTES.old"}) fs::remove_all(year_ / d);
    fs::create_directory(year_ / "MENTES");
    for (const auto& [name, bytes] : previous) WriteFile(year_ / "MENTES" / name, bytes);
  };
  int kept = 0, replaced = 0;
  const uint64_t changes = testing::KillAtEveryChange(reset, save, [&](uint64_t n) {
    // The repair puts back MENTES.old if the save was cut between its two renames; only then can
    // MENTES be the previous save again.
    auto started = FinishInterruptedRestore(source_);
    ASSERT_TRUE(started.ok()) << started.status().message();
    const Files now = Contents(year_ / "MENTES");
    ASSERT_TRUE(now == previous || now == next) << "change " << n;
    (now == previous ? kept : replaced) += 1;
    ASSERT_TRUE(save().ok()) << "change " << n;
    EXPECT_EQ(Contents(year_ / "MENTES"), next) << "change " << n;
    EXPECT_FALSE(fs::exists(year_ / "MENTES.new")) << "change " << n;
    EXPECT_FALSE(fs::exists(year_ / "MENTES.old")) << "change " << n;
  });
  // Both counters must be above zero, so that some cut points kept the previous save and others
  // already had the new one.
  EXPECT_GT(changes, 10u);
  EXPECT_GT(kept, 0);
  EXPECT_GT(replaced, 0);
}

// A restore ended by a crash at every change it makes to the files: the
// year is never left a mix of restored and unrestored tables without the
// posting marker standing without its journal (a start then asks for the
// restore instead of undoing a posting), finishing it afterwards gives
// either the year as it was or the whole save, and the restore runs again.
TEST_F(BackupTest, RestoreKilledAtAnyChangeIsFinishedOrLeftWhole) {
  ASSERT_TRUE(*SaveCompanyYear(source_));
  BadPosting();
  // `posted` is the year after a bad posting, the marker and journal included; `saved` is the save
  // without datum.dbm, the files a restore puts back.
  const Files posted = Contents(year_);
  Files saved = Contents(year_ / "MENTES");
  saved.erase("datum.dbm");
  // Only regular files are reset, so MENTES survives between runs.
  auto reset = [&] {
    for (const auto& e : fs::directory_iterator(year_)) {
      if (e.is_regular_file()) fs::remove(e.path());
    }
    for (const auto& [name, bytes] : posted) WriteFile(year_ / name, bytes);
  };
  enum Table { kPosted, kSaved, kOther };
  // kOther means a table that is missing or matches neither version. Any such table at a cut point
  // fails the test: each table must be wholly old or wholly restored.
  auto state_of = [&](const Files& now, const std::string& name) {
    if (!now.count(name)) return kOther;
    if (now.at(name) == saved.at(name)) return kSaved;
    return now.at(name) == posted.at(name) ? kPosted : kOther;
  };
  auto restore = [&]() -> Status {
    auto r = RestoreCompanyYear(source_);
    if (!r.ok()) return r.status();
    return *r ? Status::Ok() : IoError("refused");
  };
  int committed_runs = 0;
  const uint64_t changes = testing::KillAtEveryChange(reset, restore, [&](uint64_t n) {
    const Files crashed = Contents(year_);
    int restored_tables = 0, posted_tables = 0;
    for (const auto& [name, bytes] : saved) {
      // Tables whose saved and posted bytes are equal cannot show which side they are on.
      if (bytes == posted.at(name)) continue;  // not told apart
      const Table t = state_of(crashed, name);
      ASSERT_NE(t, kOther) << name << " at change " << n;
      (t == kSaved ? restored_tables : posted_tables) += 1;
    }
    // A mix of restored and posted tables is allowed only while konyv.baj stands without
    // konyv.jnl.
    if (restored_tables > 0 && posted_tables > 0) {
      EXPECT_TRUE(crashed.count("konyv.baj")) << "change " << n;
      EXPECT_FALSE(crashed.count("konyv.jnl")) << "change " << n;
    }
    // A cut run counts as committed exactly when vissza.baj exists, and FinishInterruptedRestore
    // must report true for exactly those runs.
    const bool committed = crashed.count("vissza.baj") > 0;
    committed_runs += committed;
    auto done = FinishInterruptedRestore(source_);
    ASSERT_TRUE(done.ok()) << done.status().message();
    EXPECT_EQ(*done, committed) << "change " << n;
    const Files after = Contents(year_);
    for (const auto& [name, bytes] : after) EXPECT_FALSE(IsBesideName(name)) << name << " at change " << n;
    if (committed) {
      for (const auto& [name, bytes] : saved) EXPECT_EQ(state_of(after, name), kSaved) << name << " " << n;
      for (const char* gone : {"konyv.baj", "konyv.jnl", "fksz1.cdx", "vissza.baj"}) {
        EXPECT_FALSE(after.count(gone)) << gone << " at change " << n;
      }
    } else if (after != posted) {
      // Killed after the swap ended, before its last flush.
      for (const auto& [name, bytes] : saved) EXPECT_EQ(state_of(after, name), kSaved) << name << " " << n;
      EXPECT_FALSE(after.count("vissza.baj")) << "change " << n;
      EXPECT_FALSE(after.count("konyv.baj")) << "change " << n;
    }
    // Whatever the cut point, a fresh restore must still succeed and leave every saved table
    // restored.
    ASSERT_TRUE(restore().ok()) << "change " << n;
    for (const auto& [name, bytes] : saved) EXPECT_EQ(state_of(Contents(year_), name), kSaved) << name << " " << n;
  });
  EXPECT_GT(changes, 10u);
  // More than five cut points must fall after the commit, so the swap path is exercised more than
  // once.
  EXPECT_GT(committed_runs, 5);
}

// A folder is refused on drive A with a name, but a bare A or b is accepted, lower case included.
// A rooted path of plain names is accepted. "..", a second drive, a control byte, "*", ";", a
// blank and a "..." component are each refused.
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
  // The folder's surrounding blanks are trimmed before the trailing backslash is added.
  EXPECT_EQ(DRVSUB("D", " \\MENTES  "), "D:\\MENTES\\");
}

}  // namespace
}  // namespace zv::store
