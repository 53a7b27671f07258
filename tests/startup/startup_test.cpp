// The start-up run in this process on a headless console, against a product
// root made in a temporary directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "app/errors.h"
#include "app/operations.h"
#include "app/startup.h"
#include "main/program.h"
#include "tests/startup/fixture.h"
#include "util/calendar.h"
#include "util/cp852.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Trimmed(const xbase::Value& v) { return Cp852ToUtf8(AllTrim(v.str())); }

std::string HostName10() {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  return std::string(host).substr(0, 10);
}

// Accept the date, type the month, leave the menu with Esc.
std::string KeysForMonth(const std::string& typing) { return "Enter Home Ctrl+Y " + typing + " Enter"; }

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override { Clock::SetFixed(*Date::FromYmd(2026, 3, 15), "09:30:00"); }
  void TearDown() override { Clock::SetFixed(Date()); }
};

// docs/menu-items.md: the items still waiting among every operation the
// program registers.
TEST(StartupRules, TheListOfItemsThatDoNotWorkYetIsUpToDate) {
  const std::string path = std::string(ZV_SOURCE_DIR) + "/docs/menu-items.md";
  const std::string now = app::PendingMenuItemsMarkdown(ProgramOperations());
  if (const char* up = std::getenv("ZV_UPDATE_DOCS"); up && *up == '1') {
    std::ofstream(path, std::ios::binary) << now;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream file;
  file << in.rdbuf();
  EXPECT_EQ(file.str(), now) << "docs/menu-items.md is out of date; run with ZV_UPDATE_DOCS=1 and read the diff";
  // Voucher entry and posting are there; the VAT return is not yet.
  EXPECT_EQ(now.find("`FELVITEL`"), std::string::npos);
  EXPECT_EQ(now.find("`KONYVEL`"), std::string::npos);
  EXPECT_NE(now.find("`MNB_CSV`"), std::string::npos);
}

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
  for (const char* bad : {"26", "20x6", "1979", "2100", "02026"}) EXPECT_FALSE(app::SetYearVariables(run, bad).ok());
}

TEST(StartupRules, WorkingMonthAndBusinessYear) {
  for (const char* refused : {"00", "30", " 1", "1 ", "  ", "1", "5a"}) EXPECT_FALSE(app::MonthAccepted(refused));
  for (const char* accepted : {"01", "12", "13", "20", "29"}) EXPECT_TRUE(app::MonthAccepted(accepted));

  struct Case {
    const char* UEKHO;
    const char* HO;
    bool outside;
  };
  for (const Case& c : {Case{"", "01", false}, Case{"", "12", false}, Case{"", "13", true},
                        Case{"05", "03", true}, Case{"05", "05", false}, Case{"05", "24", false},
                        Case{"05", "25", true}}) {
    app::Run run;
    run.settings.UEKHO = c.UEKHO;
    run.HO = c.HO;
    app::SetBusinessYearMonths(run);
    EXPECT_EQ(app::MonthOutsideBusinessYear(run), c.outside) << c.UEKHO << " " << c.HO;
  }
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
  EXPECT_EQ(app::DeleteIndexFiles(dir.path()), 4);
  for (const char* kept : {"fkforw26.dbf", "notes.txt", "a.cx", "gond.baj"}) EXPECT_TRUE(fs::exists(dir / kept));
  for (const char* gone : {"fkfw1.cdx", "FKSZ1.CDX", "old.idx", "x.ntx"}) EXPECT_FALSE(fs::exists(dir / gone));
}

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
  StartResult r = StartProgram(run, inst, inst.year_dir(), "00101", "2026", KeysForMonth("\"05\"") + " Esc",
                               [&](app::StartupHooks& hooks) {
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
  EXPECT_TRUE(r.Showed("V5.23", 13));
  EXPECT_TRUE(r.Showed("A könyvelés dátuma: 2026.03.15", 22));
  EXPECT_TRUE(r.Showed("C:\\KORVANT\\REZUZUR\\MINTA\\2026", 1));
  EXPECT_TRUE(r.Showed("A honlapon: V5.24", 20));
  // The main screen's title line, as the top bar waited.
  ASSERT_FALSE(r.seen.empty());
  EXPECT_EQ(r.seen.back().waiting, "top bar");
  EXPECT_EQ(r.seen.back().rows[0].rfind("Zarevov 2026.05. Teszt Elek", 0), 0u) << r.seen.back().rows[0];
  EXPECT_NE(r.seen.back().rows[0].find("Minta Kft."), std::string::npos);
  EXPECT_NE(r.seen.back().rows[0].find("2026.03.15"), std::string::npos);

  EXPECT_EQ(run.HO, "05");
  EXPECT_EQ(run.WHO, "Teszt El");
  EXPECT_EQ(run.JOGSZ, "1");
  EXPECT_EQ(run.CN, "Minta Kft.");
  EXPECT_FALSE(run.HALO);
  EXPECT_TRUE(marker_during_run);
  EXPECT_FALSE(fs::exists(inst.year_dir() / "gond.baj")) << "a normal end deletes the marker";
  EXPECT_EQ(ReadFile(inst.root() / "munka.bat"), " menu REZUZUR01");
  EXPECT_EQ(Trimmed(Installation::Records(inst.root() / "prgok.dbf")[1].at("UVERZIO")), "V5.23");

  auto log = Installation::Records(inst.year_dir() / "log.dbf");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(Trimmed(log[0].at("USER")), "Teszt El");
  EXPECT_EQ(log[0].at("SDATE").date(), *Date::FromYmd(2026, 3, 15));
  EXPECT_EQ(Trimmed(log[0].at("STIME")), "09:30:00");
  EXPECT_EQ(Trimmed(log[0].at("HVERZIO")), "V5.23");
  EXPECT_EQ(log[0].at("EDATE").date(), *Date::FromYmd(2026, 3, 15));
}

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
    StartResult r = StartProgram(run, inst, inst.drive(), c.WHERE, c.ATEV, "Enter");
    EXPECT_EQ(r.exit_code, app::kExitRefused) << c.WHERE;
    if (*c.message) {
      EXPECT_TRUE(r.Showed(c.message, 24)) << c.WHERE << " " << c.message;
    }
    EXPECT_TRUE(Installation::Records(inst.year_dir() / "log.dbf").empty()) << c.WHERE;
  }
}

TEST_F(StartupTest, MissingChartOfAccountsMeansNoDataForTheYear) {
  Installation inst;
  fs::remove(inst.year_dir() / "fkszam26.dbf");
  app::Run run;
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
    auto afakod = xbase::Table::Open(inst.root() / "AFAKOD.dbf", {.exclusive = true});
    ASSERT_TRUE(afakod.ok());
    for (uint32_t r : {1u, 2u}) {
      ASSERT_TRUE((*afakod)->Go(r).ok());
      ASSERT_TRUE((*afakod)->Put("VEGE", "2025").ok());
    }
    ASSERT_TRUE((*afakod)->Close().ok());
  }
  std::ofstream(inst.year_dir() / "OSAXML") << "not a folder";
  app::Run run;
  StartResult r =
      StartProgram(run, inst, inst.year_dir(), "00101", "2026", KeysForMonth("\"05\"") + " Enter Enter Esc");
  EXPECT_EQ(r.exit_code, app::kExitNormal);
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

TEST_F(StartupTest, MonthsRefusedAndAccepted) {
  // A refused month keeps the field open: "05" typed afterwards is what counts.
  for (const char* refused : {"\"00\"", "\"30\"", "Right \"1\"", "\"1\""}) {
    Installation inst;
    app::Run run;
    StartResult r = StartProgram(run, inst, inst.year_dir(), "00101", "2026",
                                 KeysForMonth(refused) + " Home Ctrl+Y \"05\" Enter Esc");
    EXPECT_EQ(r.exit_code, app::kExitNormal) << refused;
    EXPECT_EQ(run.HO, "05") << refused;
  }
  // Months 13-29 are accepted; outside the calendar business year they are
  // warned about twice, each warning waiting for a key.
  for (const char* accepted : {"13", "29"}) {
    Installation inst;
    app::Run run;
    StartResult r = StartProgram(run, inst, inst.year_dir(), "00101", "2026",
                                 KeysForMonth(std::string("\"") + accepted + "\"") + " Enter Enter Esc");
    EXPECT_EQ(r.exit_code, app::kExitNormal) << accepted;
    EXPECT_EQ(run.HO, accepted);
    EXPECT_EQ(r.TimesShown("A hónap kívül esik az üzleti év hónapjain!", 24), 2) << accepted;
  }
}

TEST_F(StartupTest, ShiftedBusinessYearWarnsTwiceOutsideItsMonths) {
  struct Case {
    const char* month;
    int warnings;
  };
  for (const Case& c : {Case{"03", 2}, Case{"05", 0}, Case{"13", 0}, Case{"24", 0}, Case{"25", 2}}) {
    FixtureOptions o;
    o.EUEK = "05";
    Installation inst(o);
    app::Run run;
    std::string keys = KeysForMonth(std::string("\"") + c.month + "\"");
    for (int i = 0; i < c.warnings; ++i) keys += " Enter";
    StartResult r = StartProgram(run, inst, inst.year_dir(), "00101", "2026", keys + " Esc");
    EXPECT_EQ(r.exit_code, app::kExitNormal) << c.month;
    EXPECT_EQ(run.VKHO, "05");
    EXPECT_EQ(run.VVHO, "24");
    EXPECT_EQ(r.TimesShown("A hónap kívül esik az üzleti év hónapjain!", 24), c.warnings) << c.month;
  }
}

TEST_F(StartupTest, DefaultMonthIsTheLastLineOfTheWorkFile) {
  Installation inst;
  Installation::AddRecord(inst.year_dir() / "fkforw26.dbf", {{"SORSZ", "    1"}, {"HONAP", "02"}});
  Installation::AddRecord(inst.year_dir() / "fkforw26.dbf", {{"SORSZ", "    2"}, {"HONAP", "04"}});
  app::Run run;
  StartResult r = StartProgram(run, inst, inst.year_dir(), "00101", "2026", "Enter Enter Esc");
  EXPECT_EQ(r.exit_code, app::kExitNormal);
  EXPECT_EQ(run.HO, "04");
}

TEST_F(StartupTest, LeftoverMarkerInLocalModeDeletesTheIndexes) {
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
  EXPECT_EQ(r.seen.back().waiting.rfind("message box Error DBF/", 0), 0u) << r.seen.back().waiting;
  const std::string report = ReadFile(inst.year_dir() / "hiba.prn");
  std::vector<std::string> lines;
  for (size_t at = 0; at < report.size();) {
    size_t end = report.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "every line ends with CR LF";
    lines.push_back(report.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_EQ(lines.size(), 3u) << report;
  EXPECT_EQ(lines[0].rfind("Error DBF/", 0), 0u);
  EXPECT_NE(lines[0].find("log.dbf"), std::string::npos);
  EXPECT_EQ(lines[1].rfind("Called from  KEZDKEP (", 0), 0u);
  EXPECT_EQ(lines[2].rfind("Called from  REZUZUR (", 0), 0u);
  EXPECT_FALSE(fs::exists(inst.year_dir() / "gond.baj")) << "the run never got past the start screen";
}

TEST_F(StartupTest, NetworkModeShowsWhoIsInsideAndTidiesTheLog) {
  FixtureOptions o;
  o.companies = {{"Hálózati Bt.", "NET", "N"}};
  Installation inst(o);
  const fs::path log = inst.year_dir() / "log.dbf";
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
  EXPECT_TRUE(r.Showed("Bent: KOVACS, " + HostName10() + ",", 24));
  EXPECT_FALSE(fs::exists(station / "gond.baj")) << "the marker lives in the workstation's directory";

  auto records = Installation::Records(log);
  ASSERT_EQ(records.size(), 3u) << "the leftover of this workstation is deleted";
  EXPECT_EQ(Trimmed(records[0].at("USER")), "KOVACS");
  EXPECT_EQ(Trimmed(records[1].at("USER")), "NAGY");
  EXPECT_EQ(Trimmed(records[2].at("USER")), "Teszt El");
  EXPECT_EQ(Trimmed(records[2].at("NUSER")), HostName10());
  EXPECT_EQ(records[2].at("EDATE").date(), *Date::FromYmd(2026, 3, 15));
}

}  // namespace
}  // namespace zv::testing
