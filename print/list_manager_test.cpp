#include "print/list_manager.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

#include "tests/support/testing.h"

namespace zv::print {
namespace {

using ::zv::testing::H;
using ::zv::testing::TempDir;

void Touch(const std::filesystem::path& p, size_t size, std::time_t when) {
  std::ofstream(p, std::ios::binary) << std::string(size, 'x');
  const struct timeval times[2] = {{when, 0}, {when, 0}};
  utimes(p.c_str(), times);
}

TEST(ListManager, YearsWithSavedListsInTheLastTen) {
  TempDir dir;
  for (int year : {2013, 2014, 2016, 2020, 2023}) std::filesystem::create_directory(dir / std::to_string(year));
  Touch(dir / "2013" / "kivona00.prn", 1, 0);  // more than nine years back
  Touch(dir / "2014" / "KIVONA00.PRN", 1, 0);  // upper case from an earlier program
  Touch(dir / "2016" / "kivona01.prn", 1, 0);  // another workstation's suffix
  Touch(dir / "2020" / "osslis00.prn", 1, 0);  // any six characters count here
  Touch(dir / "2023" / "kivona00.prn", 1, 0);
  EXPECT_EQ(SavedListYears(dir.path(), 2023, "00"), (std::vector<int>{2014, 2020, 2023}));
  EXPECT_TRUE(SavedListYears(dir.path(), 2040, "00").empty());
  EXPECT_TRUE(SavedListYears(dir / "nincs", 2023, "00").empty());
}

TEST(ListManager, ElevenSavedListsGetSelectorsOneToNineThenAAndB) {
  // File times are shown in local time; the test fixes the zone.
  const char* tz = std::getenv("TZ");
  const std::string saved_tz = tz ? tz : "";
  setenv("TZ", "UTC", 1);
  tzset();
  TempDir dir;
  SavedLists stnames;
  // Eleven report kinds in reverse table order, plus files the manager
  // does not offer.
  const std::time_t when = 1710505800;  // 2024.03.15 12:30 UTC
  for (size_t i = 0; i < 11; ++i) {
    std::string name = stnames.rows()[10 - i].prefix + "00.prn";
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    Touch(dir / name, 100 * (i + 1), when);
  }
  Touch(dir / "osslis00.prn", 5, when);
  Touch(dir / "kivona01.prn", 5, when);
  std::filesystem::create_directory(dir / "napfog00.prn");

  const auto entries = SavedListEntries(dir.path(), "00", stnames);
  ASSERT_EQ(entries.size(), 11u);
  std::string selectors;
  for (const auto& e : entries) selectors += e.selector;
  EXPECT_EQ(selectors, "123456789AB");
  EXPECT_EQ(entries[0].file.filename(), "sztuko00.prn");  // the table's order
  EXPECT_EQ(entries[0].line, H("1  Főkönyvi szám lista          2024.03.15  12:30    1100"));
  EXPECT_EQ(entries[10].line, H("B  Eredménykimutatás            2024.03.15  12:30     100"));
  EXPECT_EQ(entries[6].line.substr(0, 31), H("7  Költségszámlákra gyűjtés    "));
  for (const auto& e : entries) EXPECT_EQ(e.line.size(), 57u) << e.line;
  EXPECT_EQ(SavedListExitLine(), H("0  E l ö z ö   m e n ü"));
  if (tz) setenv("TZ", saved_tz.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace zv::print
