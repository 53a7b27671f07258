#include "print/list_manager_screen.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>

#include "print/console_print.h"
#include "term/console.h"
#include "term/headless.h"
#include "term/keys.h"
#include "tests/screens/golden.h"
#include "tests/support/testing.h"
#include "ui/toolkit.h"

namespace zv::print {
namespace {

namespace fs = std::filesystem;
using ::zv::testing::H;
using ::zv::testing::MatchesGolden;
using ::zv::testing::ScreenWhenWaiting;
using ::zv::testing::TempDir;

struct Recorder : Viewer {
  std::vector<fs::path> shown, pdfs;
  std::function<void(const fs::path&)> while_shown;
  void ShowPrintFile(const fs::path& p) override {
    shown.push_back(p);
    if (while_shown) while_shown(p);
  }
  void ShowPdf(const fs::path& p) override { pdfs.push_back(p); }
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A company directory with saved lists in 2014 (too old for 2024), 2015,
// 2020 and 2024; 2024 holds the first `kinds` report kinds of STNAMES plus
// print files the manager does not offer.  File times are shown in local
// time, so the zone is fixed.
class ListManagerScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    had_tz_ = tz != nullptr;
    if (tz) saved_tz_ = tz;
    setenv("TZ", "UTC", 1);
    tzset();
    backend_ = InstallHeadlessConsole();
    setup_.LISTK = dir_.path();
    setup_.MUEV = 2024;
    setup_.printer = *PrinterSetup("1", "E");
    services_.viewer = &viewer_;
    services_.clear_keyboard = [] { Console::Get().ClearKeys(); };
    for (const char* year : {"2014", "2015", "2020", "2024"}) fs::create_directory(dir_ / year);
    Touch(dir_ / "2014" / "kivona00.prn", 10);
    Touch(dir_ / "2015" / "NAPLOK00.PRN", 10);
    Touch(dir_ / "2020" / "kivona00.prn", 10);
  }
  void TearDown() override {
    Console::Get().Shutdown();
    if (had_tz_) setenv("TZ", saved_tz_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

  static void Touch(const fs::path& p, size_t size) {
    std::ofstream(p, std::ios::binary) << std::string(size, 'x') << "\r\n\f\r";
    const std::time_t when = 1710505800;  // 2024.03.15 12:30 UTC
    const struct timeval times[2] = {{when, 0}, {when, 0}};
    utimes(p.c_str(), times);
  }
  // The first `kinds` report kinds in 2024, sizes 1000, 2000 ...
  void Lists(size_t kinds) {
    for (size_t i = 0; i < kinds; ++i) {
      Touch(dir_ / "2024" / Lower(stnames_.rows()[i].prefix + "00.prn"), 1000 * (i + 1) - 4);
    }
    Touch(dir_ / "2024" / "osslis00.prn", 5);  // not in STNAMES
    Touch(dir_ / "2024" / "kivona01.prn", 5);  // another workstation's
  }
  fs::path File(size_t kind) const { return dir_ / "2024" / Lower(stnames_.rows()[kind].prefix + "00.prn"); }

  void Keys(const std::string& script) {
    auto keys = ParseKeys(script);
    ASSERT_TRUE(keys.ok()) << script;
    backend_->Feed(*keys);
  }
  Status Run() { return NYOMI(s_, setup_, stnames_, services_); }
  // The screen the user sees once `script` has been typed.
  const Screen* ShownAfter(const std::string& script) {
    Keys(script);
    return ScreenWhenWaiting(backend_, [&] { Run().IgnoreError(); });
  }
  std::string Row(const Screen& screen, int row) { return screen.RowText(row); }

  TempDir dir_;
  ScreenSettings s_;
  SavedLists stnames_;
  ListManagerSetup setup_;
  Recorder viewer_;
  DeliveryServices services_;
  HeadlessBackend* backend_ = nullptr;
  bool had_tz_ = false;
  std::string saved_tz_;
};

TEST_F(ListManagerScreenTest, GoldenScreens) {
  Lists(11);
  setup_.VIEW = true;
  KEPALAP(s_, s_.SZINALAP);  // the main screen under the menus
  const Screen* years = ShownAfter("");
  ASSERT_NE(years, nullptr);
  EXPECT_TRUE(MatchesGolden("nyomi_years", *years));

  const Screen* lists = ShownAfter("Enter");
  ASSERT_NE(lists, nullptr);
  EXPECT_TRUE(MatchesGolden("nyomi_lists", *lists));

  const Screen* question = ShownAfter("Enter 3");
  ASSERT_NE(question, nullptr);
  EXPECT_TRUE(MatchesGolden("nyomi_question", *question));
}

// The large screen: the menu centred on 96 columns, the years above its
// message row, all 23 lists at once.
TEST_F(ListManagerScreenTest, GoldenLargeScreen) {
  Lists(23);
  backend_ = InstallHeadlessConsole(30, 96);
  s_ = ScreenSettings::For(true, "1", "");
  KEPALAP(s_, s_.SZINALAP);
  const Screen* lists = ShownAfter("Enter Down");
  ASSERT_NE(lists, nullptr);
  EXPECT_TRUE(MatchesGolden("nyomi_lists_large", *lists));
}

TEST_F(ListManagerScreenTest, YearsOfTheLastTenOldestFirstCursorOnTheNewest) {
  Lists(1);
  const Screen* shown = ShownAfter("");
  ASSERT_NE(shown, nullptr);
  // Three years in a column above the message row; 2014 is too old.
  EXPECT_EQ(Row(*shown, 24).substr(0, 7), H(" Év:   "));
  EXPECT_EQ(Row(*shown, 19).substr(8, 4), "2015");
  EXPECT_EQ(Row(*shown, 20).substr(8, 4), "2020");
  EXPECT_EQ(Row(*shown, 21).substr(8, 4), "2024");
  EXPECT_EQ(shown->cursor_row(), 21);

  // Up picks an earlier year: its lists, without the ones it lacks.
  const Screen* lists = ShownAfter("Up Enter");
  ASSERT_NE(lists, nullptr);
  std::string all;
  for (int r = 0; r < 25; ++r) all += Row(*lists, r) + "\n";
  EXPECT_NE(all.find(" 2020 "), std::string::npos);
  EXPECT_NE(all.find(H("1  Kivonat")), std::string::npos);
  EXPECT_EQ(all.find("2  "), std::string::npos) << all;
  EXPECT_NE(all.find(H("0  E l ö z ö   m e n ü")), std::string::npos);
}

TEST_F(ListManagerScreenTest, NoSavedListInTheLastTenYears) {
  setup_.MUEV = 2040;
  const Screen* shown = ShownAfter("");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(Row(*shown, 24).substr(0, 12), "Nincs lista!");
  Keys("Enter");
  EXPECT_TRUE(Run().ok());
  setup_.LISTK = dir_ / "nincs";
  Keys("Enter");
  EXPECT_TRUE(Run().ok());
  EXPECT_EQ(backend_->KeysLeft(), 0u);
}

// Every way out leaves the files alone, delivers nothing and gives the
// screen back as it was.
TEST_F(ListManagerScreenTest, LeavingWithoutAnAction) {
  Lists(11);
  Screen& screen = Console::Get().screen();
  screen.Put(5, 5, "alatta", 0x1e);
  const std::string before = RenderScreen(screen);
  for (const char* script : {"Esc", "Enter Esc", "Enter 0", "Enter End Enter", "Enter RClick(1,1)",
                             "Enter 3 Esc Esc", "Enter B Esc Down Enter"}) {
    SCOPED_TRACE(script);
    Keys(script);
    EXPECT_TRUE(Run().ok());
    EXPECT_EQ(backend_->KeysLeft(), 0u);
    EXPECT_EQ(RenderScreen(screen), before);
    for (size_t i = 0; i < 11; ++i) EXPECT_TRUE(fs::exists(File(i)));
  }
  EXPECT_TRUE(viewer_.shown.empty());
  EXPECT_TRUE(viewer_.pdfs.empty());
}

TEST_F(ListManagerScreenTest, ShowTheFileThenBackOnTheLineChosenLast) {
  Lists(11);
  // "B" is the eleventh list; "Képernyőre" is the default.
  const Screen* shown = ShownAfter("Enter B Enter");
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(viewer_.shown, std::vector<fs::path>{File(10)});
  // Back in the menu, the cursor on the eleventh line.
  EXPECT_EQ(Row(*shown, shown->cursor_row()).substr(shown->cursor_col(), 20), H("B  Eredménykimutatás"));
  // A click on a line chooses it too: twelve lines framed on rows 5-18.
  viewer_.shown.clear();
  Keys("Enter Click(7,20) Enter Esc");
  EXPECT_TRUE(Run().ok());
  EXPECT_EQ(viewer_.shown, std::vector<fs::path>{File(1)});
}

TEST_F(ListManagerScreenTest, DeleteErasesTheFileAndLeaves) {
  Lists(3);
  Keys("Enter 2 Right Enter");  // "Törlés"
  EXPECT_TRUE(Run().ok());
  EXPECT_EQ(backend_->KeysLeft(), 0u);
  EXPECT_FALSE(fs::exists(File(1)));
  EXPECT_TRUE(fs::exists(File(0)));
  EXPECT_TRUE(fs::exists(File(2)));
  EXPECT_TRUE(fs::exists(dir_ / "2024" / "osslis00.prn"));
}

TEST_F(ListManagerScreenTest, PdfOnlyWhenTheViewerExists) {
  Lists(2);
  const Screen* without = ShownAfter("Enter 1");
  ASSERT_NE(without, nullptr);
  EXPECT_EQ(Row(*without, 24).find("Pdf-be"), std::string::npos);
  setup_.VIEW = true;
  Keys("Enter 1 Right Right Enter Esc");  // "Pdf-be", then leave the menu
  EXPECT_TRUE(Run().ok());
  EXPECT_EQ(viewer_.pdfs, std::vector<fs::path>{dir_ / "2024" / "sztuko00.pdf"});
  EXPECT_GT(fs::file_size(dir_ / "2024" / "sztuko00.pdf"), 0u);
  EXPECT_TRUE(fs::exists(File(0)));
}

// A list erased elsewhere while the menu is up: the PDF and the deletion
// say so on the message row instead of passing for done.
TEST_F(ListManagerScreenTest, ListGoneMeanwhileIsAMessage) {
  Lists(2);
  setup_.VIEW = true;
  viewer_.while_shown = [](const fs::path& p) { fs::remove(p); };
  const Screen* pdf = ShownAfter("Enter 1 Enter Enter Right Right Enter");
  ASSERT_NE(pdf, nullptr);
  EXPECT_NE(Row(*pdf, 24).find("sztuko00.prn: no such print file"), std::string::npos) << Row(*pdf, 24);
  EXPECT_FALSE(fs::exists(dir_ / "2024" / "sztuko00.pdf"));

  Touch(File(0), 10);
  const Screen* erase = ShownAfter("Enter 1 Enter Enter Right Enter");
  ASSERT_NE(erase, nullptr);
  EXPECT_EQ(Row(*erase, 24).substr(0, 36), H("A lista nem törölhető: sztuko00.prn "));
  EXPECT_TRUE(fs::exists(File(1)));
}

TEST_F(ListManagerScreenTest, AllTwentyThreeListsScrollInTheMenu) {
  Lists(23);
  // "N" is the 23rd selector: 1-9, then A..N.
  Keys("Enter N Enter Esc");
  EXPECT_TRUE(Run().ok());
  EXPECT_EQ(viewer_.shown, std::vector<fs::path>{File(22)});
  const Screen* shown = ShownAfter("Enter End");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(Row(*shown, shown->cursor_row()).substr(shown->cursor_col(), 3), "0  ");
  EXPECT_EQ(Row(*shown, shown->cursor_row() - 1).substr(shown->cursor_col(), 3), "N  ");
  EXPECT_EQ(shown->cursor_row(), 22);  // the last row inside the frame
}

// A printer that is not there: the printer dialog, not a crash; "Ujra
// próbálja" tries again, "Kilépés" ends the manager with kCancelled, which
// the program turns into its printer exit.
TEST_F(ListManagerScreenTest, MissingPrinterGoesToThePrinterDialog) {
  Lists(2);
  PrinterConfig printers;
  printers.Set('1', {PrintDestination::Kind::kDevice, (dir_ / "nincs" / "lpt1").string()});
  services_.printers = &printers;
  const PrinterNotReadyDialog dialog = ConsolePrinterNotReady(s_);
  std::vector<std::string> seen;
  services_.printer_not_ready = [&](const Status& reason) {
    seen.push_back(reason.message());
    return dialog(reason);
  };
  // Shown at the dialog.
  const Screen* shown = ShownAfter("Enter 1 Left Enter");
  ASSERT_NE(shown, nullptr);
  std::string all;
  for (int r = 0; r < 25; ++r) all += Row(*shown, r) + "\n";
  EXPECT_NE(all.find(H("A nyomtató nem kész!")), std::string::npos) << all;
  EXPECT_NE(all.find(H("Ujra próbálja")), std::string::npos);

  seen.clear();
  Keys("Enter 1 Left Enter Enter Right Enter");  // retry once, then Kilépés
  const Status s = Run();
  EXPECT_EQ(s.code(), Code::kCancelled);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[0].find("lpt1"), std::string::npos) << seen[0];
  EXPECT_EQ(backend_->KeysLeft(), 0u);
}

}  // namespace
}  // namespace zv::print
