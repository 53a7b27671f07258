// A product root made by the real installer (zarevov-install) in a
// temporary directory that stands for drive C: the company "Minta Kft."
// (directory MINTA, company 1, so WHERE is 00101) with one business year.
// For the tests that run the real program: its batch commands, or its menus
// in a terminal (tests/support/tmux.h).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/testing.h"

namespace zv::testing {

class InstalledYear {
 public:
  // `extra`: more installer words for the company, e.g. {"--demo",
  // "--months", "1"}.  ok() tells whether both installer runs succeeded.
  explicit InstalledYear(const std::string& installer, std::vector<std::string> extra = {}, int year = 2026)
      : year_(year) {
    if (RunProgram({installer, root().string()}) != 0) return;
    std::vector<std::string> argv = {installer,  root().string(), "--company",
                                     "Minta Kft.", "--dir",         "MINTA",
                                     "--year",     std::to_string(year)};
    argv.insert(argv.end(), extra.begin(), extra.end());
    ok_ = RunProgram(argv) == 0;
  }

  bool ok() const { return ok_; }
  const std::filesystem::path& drive() const { return drive_.path(); }
  std::filesystem::path root() const { return drive_.path() / "KORVANT"; }
  std::filesystem::path company_dir() const { return root() / "REZUZUR" / "MINTA"; }
  std::filesystem::path year_dir() const { return company_dir() / std::to_string(year_); }

  // The shell line that starts `program` on this year in the year
  // directory, drive C on this drive, as a user would in a terminal, then
  // `tail` (by default: its exit status, and the window kept open).
  std::string TerminalCommand(const std::string& program,
                              std::string_view tail = "; echo EXIT=$?; sleep 60") const {
    return "cd '" + year_dir().string() + "' && env TERM=screen KORVANT_DRIVE_C='" + drive().string() + "' '" +
           program + "' 00101 " + std::to_string(year_) + std::string(tail);
  }

 private:
  TempDir drive_;
  int year_;
  bool ok_ = false;
};

// KORVANT_DRIVE_C (the directory standing for drive C) set for the
// programs this test starts, while the object lives.
class ScopedDriveC {
 public:
  explicit ScopedDriveC(const std::filesystem::path& drive) { EXPECT_EQ(setenv("KORVANT_DRIVE_C", drive.c_str(), 1), 0); }
  ~ScopedDriveC() { unsetenv("KORVANT_DRIVE_C"); }
  ScopedDriveC(const ScopedDriveC&) = delete;
  ScopedDriveC& operator=(const ScopedDriveC&) = delete;
};

}  // namespace zv::testing
