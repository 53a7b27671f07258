// The start-up run in this process on a headless console, against a product
// root made in a temporary directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "app/errors.h"
#include "app/operations.h"
#include "app/startup.h"
#include "main/program.h"
#include "tests/startup/fixture.h"
#include "tests/support/golden.h"
#include "util/calendar.h"
#include "util/cp852.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::testing {
namespace {

namespace fs = std::filesystem;

// Trims the blanks around the field's stored text first and converts it from CP852 to UTF-8
// afterwards, so that the result compares directly with the UTF-8 literals in these tests.
std::string Trimmed(const xbase::Value& v) { return Cp852ToUtf8(AllTrim(v.str())); }

// Gives the first ten characters of the host name. The tests expect exactly this text in the log's
// USER and NUSER fields and in the list of who is inside.
std::string HostName10() {
  // The buffer is zero-filled and gethostname gets one byte less than its size, so the text stays
  // NUL-terminated even if a long name is cut short.
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  return std::string(host).substr(0, 10);
}

// Accept the date, type the month, leave the menu with Esc.
std::string KeysForMonth(const std::string& typing) { return "Enter Home Ctrl+Y " + typing + " Enter"; }

// Pins the clock at 2026-03-15 09:30:00, so the start screen's date and the log's SDATE, STIME and
// EDATE can be checked as literals. TearDown sets a default-constructed Date in place of the
// pinned one.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override { Clock::SetFixed(*Date::FromYmd(2026, 3, 15), "09:30:00"); }
  void TearDown() override { Clock::SetFixed(Date()); }
};

// The items of a menu-items list (docs/menu-items.md's format): section,
// item text and operation -> the operations it waits for.
std::map<std::string, std::set<std::string>> PendingItems(const std::string& markdown) {
  // Keys have the form "section / item text / operation", so the same item text under two headings
  // stays two entries.
  std::map<std::string, std::set<std::string>> out;
  std::istringstream in(markdown);
  std::string line, section;
  while (std::getline(in, line)) {
    // A "## " heading names the section of the rows that follow it. Rows placed before any heading
    // get an empty section.
    if (StartsWith(line, "## ")) section = line.substr(3);
    // Keeps only table rows. The header row starts with "| Item ", and a separator row starts with
    // "|-", so neither gets past this test.
    if (!StartsWith(line, "| ") || StartsWith(line, "| Item ")) continue;
    std::vector<std::string> cells;
    // A cell runs from the position after the leading bar up to the next " |". For example, "| A |
    // B | `X` |" splits at 3, 7 and 13 into "A", "B" and "`X`".
    for (size_t at = 1, bar; (bar = line.find(" |", at)) != std::string::npos; at = bar + 2) {
      cells.push_back(AllTrim(line.substr(at, bar - at)));
    }
    // Rows that do not split into exactly three cells are ignored.
    if (cells.size() != 3) continue;
    // operator[] creates the entry even if the third cell has no backquoted name, so such an item
    // still counts as named.
    std::set<std::string>& waits = out[section + " / " + cells[0] + " / " + cells[1]];
    // Each backquoted span becomes one awaited operation: "`A`, `B`" gives {A, B}. A backquote
    // with no partner ends the scan for that cell.
    for (size_t open = cells[2].find('`'); open != std::string::npos;) {
      const size_t close = cells[2].find('`', open + 1);
      if (close == std::string::npos) break;
      waits.insert(cells[2].substr(open + 1, close - open - 1));
      open = cells[2].find('`', close + 1);
    }
  }
  return out;
}

// docs/menu-items.md names every item that does not work yet and what it
// waits for, so that nobody takes a missing item for a working one.  An
// item that has come to work since the file was written is only reported
// (the file is then written afresh with ZV_UPDATE_GOLDEN=1): an operation
// landing never fails this test.
TEST(StartupRules, TheListOfItemsThatDoNotWorkYetNamesEveryOne) {
  // ZV_SOURCE_DIR points into the source tree, so the check reads, and on update rewrites, the
  // file that is kept with the sources.
  const std::string path = std::string(ZV_SOURCE_DIR) + "/docs/menu-items.md";
  const std::string now = app::PendingMenuItemsMarkdown(ProgramOperations());
  // The file is rewritten before it is read back, so an updating run then compares the list with
  // itself and passes.
  if (testing::UpdatingGoldenFiles()) std::ofstream(path, std::ios::binary) << now;
  const std::map<std::string, std::set<std::string>> pending = PendingItems(now);
  const std::map<std::string, std::set<std::string>> documented = PendingItems(ReadFile(path));
  // Guards against a missing or unparsable file. If both lists were empty, the loops below would
  // check nothing.
  ASSERT_FALSE(documented.empty()) << path;
  // Every item still pending must be in the file, together with each operation it waits for. Extra
  // operations that appear only in the file cause no failure.
  for (const auto& [item, waits] : pending) {
    auto doc = documented.find(item);
    if (doc == documented.end()) {
      ADD_FAILURE() << "docs/menu-items.md does not name " << item << "; run with ZV_UPDATE_GOLDEN=1";
      continue;
    }
    for (const std::string& w : waits) {
      EXPECT_EQ(doc->second.count(w), 1u) << "docs/menu-items.md: " << item << " also waits for " << w;
    }
  }
  // Items that only the file names have started working, and they are printed instead of failing.
  for (const auto& [item, waits] : documented) {
    if (pending.count(item) == 0) std::cout << "docs/menu-items.md: " << item << " works now\n";
  }
  // Voucher entry and posting are built.
  EXPECT_EQ(now.find("`FELVITEL`"), std::string::npos);
  // A backquoted name in the generated list would mean the operation is still awaited by some
  // item.
  EXPECT_EQ(now.find("`KONYVEL`"), std::string::npos);
}

// "00301" gives company 3 and XUS "01": three digits, then two characters, which may be letters
// ("012AB"). The bad inputs have the wrong length, a letter in the company digits, or a dot,
// backslash, space or slash in the last two characters.
TEST(StartupRules, CommandLineParts) {
  auto where = app::ParseWhere("00301");
  ASSERT_TRUE(where.ok());
  EXPECT_EQ(where->company, 3);
  EXPECT_EQ(where->XUS, "01");
  EXPECT_EQ(app::ParseWhere("012AB")->XUS, "AB");
  for (const char* bad : {"", "0010", "001011", "00A01", "001.\\", "001 1", "001/1"}) {
    EXPECT_FALSE(app::ParseWhere(bad).ok()) << bad;
  }

  struct YearCase {
    const char* ATEV;
    const char* EV;
    const char* ELEV;
    const char* KEV;
  };
  // EV is the last two digits and ELEV the previous year. KEV does not follow EV in every case:
  // 2026 gives "26", while 2014 gives "15".
  for (const YearCase& c : {YearCase{"2026", "26", "2025", "26"}, YearCase{"2014", "14", "2013", "15"},
                            YearCase{"2000", "00", "1999", "01"}}) {
    app::Run run;
    ASSERT_TRUE(app::SetYearVariables(run, c.ATEV).ok()) << c.ATEV;
    EXPECT_EQ(run.MUEV, c.ATEV);
    EXPECT_EQ(run.EV, c.EV);
    EXPECT_EQ(run.ELEV, c.ELEV);
    EXPECT_EQ(run.KEV, c.KEV) << c.ATEV;
  }
  app::Run run;
  // Refused: a two-digit year, a non-digit, 1979, 2100, and five characters.
  for (const char* bad : {"26", "20x6", "1979", "2100", "02026"}) EXPECT_FALSE(app::SetYearVariables(run, bad).ok());
}

// With UEKHO empty, months 01 to 13 are accepted. With "05", the accepted months are 05 to 12 and
// 21 to 24, so 03, 13 and 25 are refused. " 1" and "  " show that the month is not padded.
TEST(StartupRules, WorkingMonthAndBusinessYear) {
  struct Case {
    const char* UEKHO;
    const char* HO;
    bool accepted;
  };
  for (const Case& c : {Case{"", "01", true}, Case{"", "12", true}, Case{"", "13", true}, Case{"", "14", false},
                        Case{"", "29", false}, Case{"", "00", false}, Case{"", " 1", false}, Case{"", "  ", false},
                        Case{"05", "03", false}, Case{"05", "05", true}, Case{"05", "13", false},
                        Case{"05", "21", true}, Case{"05", "24", true}, Case{"05", "25", false}}) {
    app::Run run;
    run.settings.UEKHO = c.UEKHO;
    run.HO = c.HO;
    app::SetBusinessYearMonths(run);
    EXPECT_EQ(app::MonthAccepted(run, c.HO), c.accepted) << c.UEKHO << " '" << c.HO << "'";
    // MonthOutsideBusinessYear reads run.HO and must be the exact negation of MonthAccepted for
    // the same month.
    EXPECT_EQ(app::MonthOutsideBusinessYear(run), !c.accepted) << c.UEKHO << " '" << c.HO << "'";
  }
  // With UEKHO "05", EUEV is set and the year runs from VKHO "05" to VVHO "24".
  app::Run shifted;
  shifted.settings.UEKHO = "05";
  app::SetBusinessYearMonths(shifted);
  EXPECT_TRUE(shifted.EUEV);
  EXPECT_EQ(shifted.VKHO, "05");
  EXPECT_EQ(shifted.VVHO, "24");
}

TEST(StartupRules, VersionOfTheUpdateNotice) {
  struct Case {
    const char* html;
    std::optional<std::string> version;
  };
  // A version is taken only when the title is the download page's title: the 404 page yields
  // nothing even though it contains a version. The second case expects the text that follows the
  // version as well, passed through H.
  const Case cases[] = {
      {"<html><title>Letöltés</title><p>Zarevov V5.24&nbsp;(2026.02.01)</p>", "V5.24"},
      {"<title>Letöltés</title><b>Zarevov V5.30 f\xC5\x91k\xC3\xB6nyv</b>", H("V5.30 főkönyv</b>")},
      {"<title>404 Not Found</title>Zarevov V9.99", std::nullopt},
      {"<title>Letöltés</title>nothing here", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(app::PublishedVersion(c.html), c.version) << c.html;
}

TEST(StartupRules, CrashMarkerRemovesIndexFilesOnly) {
  TempDir dir;
  for (const char* name : {"fkfw1.cdx", "FKSZ1.CDX", "old.idx", "x.ntx", "fkforw26.dbf", "notes.txt", "a.cx",
                           "gond.baj"}) {
    std::ofstream(dir / name).close();
  }
  // Four files go: .cdx in either case, .idx and .ntx. "a.cx" stays because the whole extension
  // must match, and the marker gond.baj is kept as well.
  EXPECT_EQ(app::DeleteIndexFiles(dir.path()), 4);
  for (const char* kept : {"fkforw26.dbf", "notes.txt", "a.cx", "gond.baj"}) EXPECT_TRUE(fs::exists(dir / kept));
  for (const char* gone : {"fkfw1.cdx", "FKSZ1.CDX", "old.idx", "x.ntx"}) EXPECT_FALSE(fs::exists(dir / gone));
}

// The drive chosen is the one whose mapping is the deepest directory containing the path. K wins
// for dir/k and everything below it, while dir itself lies only under C's "/".
TEST(StartupRules, CurrentDriveIsTheDeepestMappingHoldingTheDirectory) {
  TempDir dir;
  fs::create_directories(dir / "k" / "sub");
  PathMapper paths;
  paths.SetDrive('C', "/");
  paths.SetDrive('K', dir / "k");
  EXPECT_EQ(app::CurrentDrive(paths, dir / "k" / "sub"), 'K');
  EXPECT_EQ(app::CurrentDrive(paths, dir / "k"), 'K');
  EXPECT_EQ(app::CurrentDrive(paths, dir.path()), 'C');
}

TEST_F(StartupTest, ANormalRunFromStartScreenToTheEnd) {
  Installation inst;
  { std::ofstream(inst.root() / "letolt.html") << "<title>Letöltés</title><p>Zarevov V5.24&nbsp;(2026)</p>"; }
  app::Run run;
  bool marker_during_run = false;
  std::vector<std::string> main_screen;
  // The keys accept the date, type "05" as the month and leave the menu with Esc.
  StartResult r = StartProgram(run, inst, inst.year_dir(), "00101", "2026", KeysForMonth("\"05\"") + " Esc",
                               [&](app::StartupHooks& hooks) {
                                 // The original menu loop is captured by value, so the wrapper
                                 // calls that loop and not itself. The marker is looked up by its
                                 // relative name, resolved against the current directory while the
                                 // menu runs.
                                 hooks.menu_loop = [&, menu = hooks.menu_loop](app::Run& run) {
                                   marker_during_run = fs::exists("gond.baj");
                                   menu(run);
                                 };
                               });
  EXPECT_EQ(r.exit_code, app::kExitNormal);
  // The start screen.
  EXPECT_TRUE(r.Showed("Minta Kft.", 7));
  EXPECT_TRUE(r.Showed("F Ő K Ö N Y V I   K Ö N Y V E L É S", 9));
  EXPECT_TRUE(r.Showed("Teszt Elek", 11));
  // The installed version is shown on row 13, and the version found on the download page on row
  // 20.
  EXPECT_TRUE(r.Showed("V5.23", 13));
  EXPECT_TRUE(r.Showed("A könyvelés dátuma: 2026.03.15", 22));
  EXPECT_TRUE(r.Showed("C:\\KORVANT\\REZUZUR\\MINTA\\2026", 1));
  EXPECT_TRUE(r.Showed("A honlapon: V5.24", 20));
  // The main screen's title line, as the top bar waited.
  ASSERT_FALSE(r.seen.empty());
  // The last screen recorded is the main screen, which was waiting in the top bar when the menu
  // was left.
  EXPECT_EQ(r.seen.back().waiting, "top bar");
  EXPECT_EQ(r.seen.back().rows[0].rfind("Zarevov 2026.05. Teszt Elek", 0), 0u) << r.seen.back().rows[0];
  EXPECT_NE(r.seen.back().rows[0].find("Minta Kft."), std::string::npos);
  EXPECT_NE(r.seen.back().rows[0].find("2026.03.15"), std::string::npos);

  EXPECT_EQ(run.HO, "05");
  // WHO holds the user name cut to eight characters.
  EXPECT_EQ(run.WHO, "Teszt El");
  EXPECT_EQ(run.JOGSZ, "1");
  EXPECT_EQ(run.CN, "Minta Kft.");
  EXPECT_FALSE(run.HALO);
  EXPECT_TRUE(marker_during_run);
  // The marker existed while the menu ran and is gone after a normal end.
  EXPECT_FALSE(fs::exists(inst.year_dir() / "gond.baj")) << "a normal end deletes the marker";
  EXPECT_EQ(ReadFile(inst.root() / "munka.bat"), " menu REZUZUR01");
  // Record 1 of prgok.dbf holds the version that is running.
  EXPECT_EQ(Trimmed(Installation::Records(inst.root() / "prgok.dbf")[1].at("UVERZIO")), "V5.23");

  // One start and one end make exactly one log record, and both of its dates come from the pinned
  // clock.
  auto log = Installation::Records(inst.year_dir() / "log.dbf");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(Trimmed(log[0].at("USER")), "Teszt El");
  EXPECT_EQ(log[0].at("SDATE").date(), *Date::FromYmd(2026, 3, 15));
  EXPECT_EQ(Trimmed(log[0].at("STIME")), "09:30:00");
  EXPECT_EQ(Trimmed(log[0].at("HVERZIO")), "V5.23");
  EXPECT_EQ(log[0].at("EDATE").date(), *Date::FromYmd(2026, 3, 15));
}

// An empty message means the start is refused before the screen is up. In that case only the exit
// code and the empty log are checked.
TEST_F(StartupTest, StartsThatAreRefused) {
  struct Case {
    const char* WHERE;
    const char* ATEV;
    const char* message;  // on the message row, "" when the screen is not up yet
  };
  const Case cases[] = {
      {"00102", "2026", "Csak jelszóval!"},  // AZON empty
      {"00177", "2026", "Csak jelszóval!"},  // no param record at all
      {"00901", "2026", "Nincs ilyen sorszámú cég a cégnyilvántartásban: 9"},
      {"000..", "2026", ""},
      {"00101", "26", ""},
      {"00101", "2025", "Ebben az alkönyvtárban nincsenek adatok!"},  // no such year directory
  };
  for (const Case& c : cases) {
    Installation inst;
    app::Run run;
    // The start runs from the drive's root rather than from the year directory.
    StartResult r = StartProgram(run, inst, inst.drive(), c.WHERE, c.ATEV, "Enter");
    EXPECT_EQ(r.exit_code, app::kExitRefused) << c.WHERE;
    if (*c.message) {
      EXPECT_TRUE(r.Showed(c.message, 24)) << c.WHERE << " " << c.message;
    }
    // No refused start may leave a log record.
    EXPECT_TRUE(Installation::Records(inst.year_dir() / "log.dbf").empty()) << c.WHERE;
  }
}

TEST_F(StartupTest, MissingChartOfAccountsMeansNoDataForTheYear) {
  Installation inst;
  fs::remove(inst.year_dir() / "fkszam26.dbf");
  app::Run run;
  // The second Enter accepts the month, and the missing chart of accounts refuses the start after
  // that.
  StartResult r = StartProgram(run, inst, inst.year_dir(), "00101", "2026", "Enter Enter");
  EXPECT_EQ(r.exit_code, app::kExitRefused);
  EXPECT_TRUE(r.Showed("Nincs ilyen évi adat !", 24));
}

// A table of the year that is missing is named as missing, not as held by
// somebody else, and the start ends.
TEST_F(StartupTest, MissingTableOfTheYearIsNamedAndEndsTheStart) {
  Installation inst;
  fs::remove(inst.year_dir() / "fknagy26.dbf");
  app::Run run;
  // The run ends normally, but the menu is never reached. The message for a table held by someone
  // else must not appear instead of the one naming the missing file.
  StartResult r = StartProgram(run, inst, inst.year_dir(), "00101", "2026", KeysForMonth("\"05\"") + " Enter");
  EXPECT_EQ(r.exit_code, app::kExitNormal);
  EXPECT_TRUE(r.Showed("Hiányzik a file: fknagy26.dbf", 24));
  EXPECT_FALSE(r.Showed("Más matatja!", 24));
  EXPECT_NE(r.seen.back().waiting, "top bar") << "the menu was not reached";
}

// What the settings derived from the constants cannot make is told at the
// start, each message waiting for a key, and the work goes on: fewer than
// three VAT codes valid for the year, a file where the OSAXML folder goes.
TEST_F(StartupTest, SettingsThatCannotBeMadeAreToldAndTheRunGoesOn) {
  Installation inst;
  {
    // Opens the table exclusively and closes it before the start, so the program can open it
    // afterwards. Records 1 and 2 get VEGE "2025", which leaves them not valid for 2026.
    auto afakod = xbase::Table::Open(inst.root() / "AFAKOD.dbf", {.exclusive = true});
    ASSERT_TRUE(afakod.ok());
    for (uint32_t r : {1u, 2u}) {
      ASSERT_TRUE((*afakod)->Go(r).ok());
      ASSERT_TRUE((*afakod)->Put("VEGE", "2025").ok());
    }
    ASSERT_TRUE((*afakod)->Close().ok());
  }
  // A plain file where the folder belongs keeps the folder from being created.
  std::ofstream(inst.year_dir() / "OSAXML") << "not a folder";
  app::Run run;
  StartResult r =
      StartProgram(run, inst, inst.year_dir(), "00101", "2026", KeysForMonth("\"05\"") + " Enter Enter Esc");
  EXPECT_EQ(r.exit_code, app::kExitNormal);
  // Each message appears exactly once, and the run still reaches the menu.
  EXPECT_EQ(r.TimesShown("Nem hozható létre az OSAXML mappa: \\KORVANT\\REZUZUR\\MINTA\\2026\\OSAXML", 24), 1);
  EXPECT_EQ(r.TimesShown("Az áfakódok között kevesebb mint három érvényes van erre az évre (2026): 2", 24), 1);
  ASSERT_FALSE(r.seen.empty());
  EXPECT_EQ(r.seen.back().waiting, "top bar") << "the menu was reached";
  EXPECT_EQ(run.vat.KAFN, 2);
  EXPECT_EQ(run.vat.TAFN, 0);
}

TEST_F(StartupTest, EscOnTheDateLeavesBeforeSigningOn) {
  Installation inst;
  app::Run run;
  StartResult r = StartProgram(run, inst, inst.year_dir(), "00101", "2026", "Esc");
  EXPECT_EQ(r.exit_code, app::kExitNormal);
  EXPECT_TRUE(Installation::Records(inst.year_dir() / "log.dbf").empty());
  EXPECT_FALSE(fs::exists(inst.year_dir() / "gond.baj"));
}

// A month outside the business year is refused with a message naming the
// year's months, and the field stays open: "05" typed afterwards is what
// counts.  The months of a calendar year include the closing month 13; a
// year from May has no months 13 to 20.
TEST_F(StartupTest, MonthsOfTheBusinessYearOnTheStartScreen) {
  struct Case {
    const char* EUEK;
    const char* typed;
    bool accepted;
  };
  const Case cases[] = {
      {"", "\"00\"", false},  {"", "\"14\"", false},     {"", "\"29\"", false}, {"", "Right \"1\"", false},
      {"", "\"1\"", false},   {"", "\"13\"", true},      {"", "\"01\"", true},  {"05", "\"03\"", false},
      {"05", "\"13\"", false}, {"05", "\"20\"", false},   {"05", "\"25\"", false}, {"05", "\"12\"", true},
      {"05", "\"21\"", true},  {"05", "\"24\"", true},
  };
  for (const Case& c : cases) {
    FixtureOptions o;
    o.EUEK = c.EUEK;
    Installation inst(o);
    app::Run run;
    // After a refused month, Enter acknowledges the message, the field is cleared with Home
    // Ctrl+Y, and "05" is typed. An accepted month goes straight on to the menu.
    const std::string keys = KeysForMonth(c.typed) + (c.accepted ? "" : " Enter Home Ctrl+Y \"05\" Enter") + " Esc";
    StartResult r = StartProgram(run, inst, inst.year_dir(), "00101", "2026", keys);
    SCOPED_TRACE(std::string(c.EUEK) + " " + c.typed);
    EXPECT_EQ(r.exit_code, app::kExitNormal);
    const std::string refused = std::string("Rossz hónap! Az üzleti év hónapjai: ") +
                                (*c.EUEK ? "05-12 és 21-24" : "01-13");
    EXPECT_EQ(r.TimesShown(refused, 24), c.accepted ? 0 : 1);
    // The typed key text includes its quotes, so HO is compared with quotes added.
    if (c.accepted) { EXPECT_EQ("\"" + run.HO + "\"", c.typed); }
    if (!c.accepted) { EXPECT_EQ(run.HO, "05"); }
    // VKHO is the first month of the business year: 05 for a year starting in May, 01 otherwise.
    EXPECT_EQ(run.VKHO, *c.EUEK ? "05" : "01");
    // The warning that follows loading never appears here, because the loaded constants agree with
    // the start screen.
    EXPECT_EQ(r.TimesShown("A hónap kívül esik az üzleti év hónapjain!", 24), 0);
  }
}

// Constants that say otherwise once they are loaded (the read-ahead found
// none): the month is warned about twice, each warning waiting for a key.
TEST_F(StartupTest, MonthOutsideTheLoadedBusinessYearIsWarnedTwice) {
  Installation inst;
  app::Run run;
  StartResult r = StartProgram(run, inst, inst.year_dir(), "00101", "2026",
                               KeysForMonth("\"03\"") + " Enter Enter Esc", [](app::StartupHooks& hooks) {
                                 auto karban = hooks.KARBAN;
                                 hooks.KARBAN = [karban](app::Run& run) {
                                   Status s = karban ? karban(run) : Status::Ok();
                                   run.settings.UEKHO = "05";
                                   return s;
                                 };
                               });
  EXPECT_EQ(r.exit_code, app::kExitNormal);
  EXPECT_EQ(run.HO, "03");
  EXPECT_EQ(run.VKHO, "05");
  EXPECT_EQ(r.TimesShown("A hónap kívül esik az üzleti év hónapjain!", 24), 2);
}

TEST_F(StartupTest, DefaultMonthIsTheLastLineOfTheWorkFile) {
  Installation inst;
  // The default month comes from the HONAP of the last record, "04", and not from the first
  // record.
  Installation::AddRecord(inst.year_dir() / "fkforw26.dbf", {{"SORSZ", "    1"}, {"HONAP", "02"}});
  Installation::AddRecord(inst.year_dir() / "fkforw26.dbf", {{"SORSZ", "    2"}, {"HONAP", "04"}});
  app::Run run;
  // The two Enters accept the date and the proposed month unchanged.
  StartResult r = StartProgram(run, inst, inst.year_dir(), "00101", "2026", "Enter Enter Esc");
  EXPECT_EQ(r.exit_code, app::kExitNormal);
  EXPECT_EQ(run.HO, "04");
}

TEST_F(StartupTest, LeftoverMarkerInLocalModeDeletesTheIndexes) {
  // Runs twice, with and without a leftover marker, so that only the marker decides whether the
  // extra indexes are deleted.
  for (bool crashed : {true, false}) {
    Installation inst;
    const fs::path dir = inst.year_dir();
    // Index files no table of the year rebuilds, so what the marker step
    // deleted stays deleted after the maintenance run.
    for (const char* name : {"regi.cdx", "ELOZO.IDX"}) std::ofstream(dir / name).close();
    if (crashed) std::ofstream(dir / "gond.baj").close();
    app::Run run;
    StartResult r = StartProgram(run, inst, dir, "00101", "2026", KeysForMonth("\"03\"") + " Esc");
    EXPECT_EQ(r.exit_code, app::kExitNormal);
    for (const char* name : {"regi.cdx", "ELOZO.IDX"}) {
      // The extra index files survive only when no marker was left over.
      EXPECT_EQ(fs::exists(dir / name), !crashed) << name << (crashed ? " after a crash" : " after a clean end");
    }
    // The work file's indexes are there either way: maintenance builds them.
    EXPECT_GT(fs::file_size(dir / "fkfw1.cdx"), 0u);
    EXPECT_TRUE(fs::exists(dir / "fkforw26.dbf"));
    EXPECT_FALSE(fs::exists(dir / "gond.baj"));
  }
}

TEST_F(StartupTest, InterruptedPostingIsAnnounced) {
  Installation inst;
  std::ofstream(inst.year_dir() / "konyv.baj").close();
  app::Run run;
  StartResult r = StartProgram(run, inst, inst.year_dir(), "00101", "2026",
                               "Enter Enter " + std::string("Home Ctrl+Y \"03\" Enter Esc"));
  EXPECT_EQ(r.exit_code, app::kExitNormal);
  EXPECT_TRUE(r.Showed("A könyvelés közepette leállt a gép!", 23));
  EXPECT_TRUE(r.Showed("Töltse vissza a könyvelés elötti adatokat és könyveljen újra!", 24));
}

TEST_F(StartupTest, DamagedLogGoesToTheErrorHandlerWithTheChain) {
  Installation inst;
  { std::ofstream(inst.year_dir() / "log.dbf", std::ios::trunc) << "this is no table"; }
  app::Run run;
  // Date, month, then "Quit" in the error dialog.
  StartResult r = StartProgram(run, inst, inst.year_dir(), "00101", "2026", KeysForMonth("\"03\"") + " Enter");
  EXPECT_EQ(r.exit_code, app::kExitFailure);
  ASSERT_FALSE(r.seen.empty());
  // The last screen waits in the error message box, whose title starts with the error's class.
  EXPECT_EQ(r.seen.back().waiting.rfind("message box Error DBF/", 0), 0u) << r.seen.back().waiting;
  const std::string report = ReadFile(inst.year_dir() / "hiba.prn");
  std::vector<std::string> lines;
  // Splits the report on CR LF. Text after the last CR LF fails the ASSERT, so every line,
  // including the last, must end with CR LF.
  for (size_t at = 0; at < report.size();) {
    size_t end = report.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "every line ends with CR LF";
    lines.push_back(report.substr(at, end - at));
    at = end + 2;
  }
  // The report has three lines: the error naming log.dbf, then the calling routines with the
  // innermost first.
  ASSERT_EQ(lines.size(), 3u) << report;
  EXPECT_EQ(lines[0].rfind("Error DBF/", 0), 0u);
  EXPECT_NE(lines[0].find("log.dbf"), std::string::npos);
  EXPECT_EQ(lines[1].rfind("Called from  KEZDKEP (", 0), 0u);
  EXPECT_EQ(lines[2].rfind("Called from  REZUZUR (", 0), 0u);
  // The marker is created only after the start screen, and the failure happens before that point.
  EXPECT_FALSE(fs::exists(inst.year_dir() / "gond.baj")) << "the run never got past the start screen";
}

TEST_F(StartupTest, NetworkModeShowsWhoIsInsideAndTidiesTheLog) {
  FixtureOptions o;
  // The expected HKOZ is built from the company's directory "NET" and the letter "N".
  o.companies = {{"Hálózati Bt.", "NET", "N"}};
  Installation inst(o);
  const fs::path log = inst.year_dir() / "log.dbf";
  // Three records are already in the log: one never finished signing on, one is this workstation's
  // leftover, and one has a start date.
  Installation::AddRecord(log, {{"USER", "KOVACS"}});                 // inside, never finished signing on
  Installation::AddRecord(log, {{"USER", H(HostName10())}});          // this workstation's leftover
  Installation::AddRecord(log, {{"USER", "NAGY"}, {"SDATE", *Date::FromYmd(2026, 3, 1)}});
  // The workstation's own directory, on its drive C (the answer folder of
  // the online invoices is made there).
  const fs::path station = inst.drive() / "station";
  fs::create_directories(station);
  app::Run run;
  // Ctrl+F10 in the menu, a key for the message, Esc.
  StartResult r = StartProgram(run, inst, station, "00101", "2026", KeysForMonth("\"03\"") + " Ctrl+F10 Enter Esc");
  EXPECT_EQ(r.exit_code, app::kExitNormal);
  EXPECT_TRUE(run.HALO);
  EXPECT_EQ(run.HKOZ, "N:\\KORVANT\\REZUZUR\\NET\\2026\\");
  // The list of those inside names the unfinished record and this host, followed by a comma.
  EXPECT_TRUE(r.Showed("Bent: KOVACS, " + HostName10() + ",", 24));
  EXPECT_FALSE(fs::exists(station / "gond.baj")) << "the marker lives in the workstation's directory";

  auto records = Installation::Records(log);
  // This workstation's leftover is removed, and the new record is appended last with NUSER set to
  // the host name and EDATE from the pinned clock.
  ASSERT_EQ(records.size(), 3u) << "the leftover of this workstation is deleted";
  EXPECT_EQ(Trimmed(records[0].at("USER")), "KOVACS");
  EXPECT_EQ(Trimmed(records[1].at("USER")), "NAGY");
  EXPECT_EQ(Trimmed(records[2].at("USER")), "Teszt El");
  EXPECT_EQ(Trimmed(records[2].at("NUSER")), HostName10());
  EXPECT_EQ(records[2].at("EDATE").date(), *Date::FromYmd(2026, 3, 15));
}

}  // namespace
}  // namespace zv::testing
