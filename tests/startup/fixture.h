// A product root in a temporary directory, made with the catalogue's
// layouts: the workstation users, the program register, the VAT codes, the
// company register and one business year per company with the tables the
// start-up reads.  And a way to run the start-up in this process on a
// headless console that remembers every screen it waited on.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/run.h"
#include "app/startup.h"
#include "term/headless.h"
#include "tests/support/testing.h"
#include "xbase/value.h"

namespace zv::testing {

struct FixtureUser {
  std::string US;
  std::string AZON;   // UTF-8
  std::string JOGSZ;
};

struct FixtureCompany {
  std::string CEGNEV;  // UTF-8
  std::string KONYVTAR;
  std::string HDRV;    // network drive letter; "" local
};

struct FixtureOptions {
  int year = 2026;
  std::vector<FixtureUser> users = {{"01", "Teszt Elek", "1"}, {"02", "", "1"}};
  std::vector<FixtureCompany> companies = {{"Minta Kft.", "MINTA", ""}};
  std::string EUEK;  // first month of a shifted business year ("" none)
};

using Fields = std::vector<std::pair<std::string, xbase::Value>>;

class Installation {
 public:
  explicit Installation(FixtureOptions options = {});

  const FixtureOptions& options() const { return options_; }
  // The directory standing for drive C (and N, the network drive).
  const std::filesystem::path& drive() const { return tmp_.path(); }
  std::filesystem::path root() const { return tmp_.path() / "KORVANT"; }
  std::filesystem::path year_dir(size_t company = 0) const;

  // Appends one record; fields not named stay blank.
  static void AddRecord(const std::filesystem::path& table, const Fields& fields);
  // Every record (deleted ones left out) as field name -> value.
  static std::vector<std::map<std::string, xbase::Value>> Records(const std::filesystem::path& table);

 private:
  void CreateYear(const FixtureCompany& company);

  TempDir tmp_;
  FixtureOptions options_;
};

// What the program showed each time it waited for a key.
struct Seen {
  std::string waiting;            // the waiting screen's name
  std::vector<std::string> rows;  // the screen rows, UTF-8
};

struct StartResult {
  int exit_code = -1;
  std::vector<Seen> seen;
  // True when some screen showed `text` (UTF-8) on row `row` (-1: any row).
  bool Showed(std::string_view text, int row = -1) const;
  // How many waits showed `text` on the message row `row`.
  int TimesShown(std::string_view text, int row) const;
};

// Runs `zarevov WHERE ATEV` in this process, starting in `start_dir`, with
// `keys` (ParseKeys notation) as the user's keys.  `adjust` may change the
// hooks (a menu loop that looks around, say).  The current directory is
// restored afterwards.
StartResult StartProgram(app::Run& run, const Installation& inst, const std::filesystem::path& start_dir,
                         std::string_view WHERE, std::string_view ATEV, std::string_view keys,
                         const std::function<void(app::StartupHooks&)>& adjust = {});

}  // namespace zv::testing
