// The list manager as the menu item "Listák kezelése" starts it: the
// operation registered for NYOMI over a company directory of the path
// mapper, the built-in viewer, and a printer that is not there going to
// the error handler's dialog, whose "Kilépés" ends the program without
// leaving gond.baj behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/errors.h"
#include "app/operations.h"
#include "app/run.h"
#include "term/console.h"
#include "term/headless.h"
#include "term/keys.h"
#include "tests/screens/golden.h"
#include "tests/support/testing.h"

namespace zv::testing {
namespace {

namespace fs = std::filesystem;

class NyomiAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    year_dir_ = dir_ / "KORVANT" / "REZUZUR" / "CEG1" / "2024";
    fs::create_directories(year_dir_);
    std::ofstream(year_dir_ / "kivona00.prn", std::ios::binary)
        << "\x1bP\r\n" + H("FŐKÖNYV   Próba Kft.") + "\r\n" + H("Kivonat sora: 311 Vevők") + "\r\n\f\r";
    std::ofstream(year_dir_ / "gond.baj").close();
    before_ = fs::current_path();
    fs::current_path(year_dir_);

    run_.paths.SetDrive('C', dir_.path());
    run_.CKONYVTAR = "ceg1";  // matched to CEG1 regardless of case
    run_.MUEV = "2024";
    run_.printer = *print::PrinterSetup("2", "E");
    run_.SH = 131;
    setenv("KORVANT_PRINTER_2", (dir_ / "nincs" / "lpt2").c_str(), 1);

    backend_ = InstallHeadlessConsole(25, 80);
    app::ErrorHandlerContext ctx;
    ctx.screen = &run_.screen;
    ctx.close_tables = [this] { ++tables_closed_; };
    ctx.marker = year_dir_ / "gond.baj";
    app::SetErrorContext(ctx);
    ops_ = app::BuiltInOperations();
  }
  void TearDown() override {
    unsetenv("KORVANT_PRINTER_2");
    Console::Get().Shutdown();
    app::SetErrorContext({});
    fs::current_path(before_);
  }
  void Keys(const std::string& script) {
    auto keys = ParseKeys(script);
    ASSERT_TRUE(keys.ok()) << script;
    backend_->Feed(*keys);
  }
  static std::string Text(const Screen& screen) {
    std::string all;
    for (int r = 0; r < screen.rows(); ++r) all += screen.RowText(r) + "\n";
    return all;
  }

  TempDir dir_;
  fs::path year_dir_, before_;
  app::Run run_;
  app::Operations ops_;
  HeadlessBackend* backend_ = nullptr;
  int tables_closed_ = 0;
};

TEST_F(NyomiAppTest, ShowsAListInTheViewer) {
  ASSERT_TRUE(ops_.Ready("NYOMI"));
  Keys("Enter 1 Enter");  // 2024, the trial balance, "Képernyőre"
  const Screen* shown = ScreenWhenWaiting(backend_, [&] { ops_.Call(run_, "NYOMI"); });
  ASSERT_NE(shown, nullptr);
  EXPECT_NE(Text(*shown).find(H("Kivonat sora: 311 Vevők")), std::string::npos) << Text(*shown);
  EXPECT_EQ(run_.SH, 80);

  // Esc leaves the viewer, the menu and the manager.
  Keys("Enter 1 Enter Esc Esc");
  EXPECT_TRUE(ops_.Call(run_, "NYOMI"));
  EXPECT_EQ(backend_->KeysLeft(), 0u);
}

TEST_F(NyomiAppTest, MissingPrinterGivesThePrinterDialogAndKilepesLeavesNoMarker) {
  // 2024, the trial balance, "Nyomtatóra"; at the dialog "Ujra próbálja"
  // once, then "Kilépés".
  Keys("Enter 1 Left Enter Enter Right Enter");
  try {
    ops_.Call(run_, "NYOMI");
    ADD_FAILURE() << "Kilépés must end the program";
  } catch (const app::ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, 1);
  }
  EXPECT_EQ(backend_->KeysLeft(), 0u);
  // The last key was read on the dialog.
  const Screen* shown = backend_->last_presented();
  ASSERT_NE(shown, nullptr);
  EXPECT_NE(Text(*shown).find(H("A nyomtató nem kész!")), std::string::npos) << Text(*shown);
  EXPECT_NE(Text(*shown).find(H("Kilépés")), std::string::npos);
  EXPECT_NE(Text(*shown).find("lpt2"), std::string::npos) << "the reason names the destination";

  EXPECT_EQ(tables_closed_, 1);
  EXPECT_FALSE(fs::exists(year_dir_ / "gond.baj")) << "the next start must not rebuild the indexes";
  EXPECT_FALSE(fs::exists(year_dir_ / "hiba.prn"));
  EXPECT_TRUE(fs::exists(year_dir_ / "kivona00.prn"));
}

}  // namespace
}  // namespace zv::testing
