#include "app/errors.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "term/headless.h"
#include "tests/support/testing.h"
#include "util/cp852.h"

namespace zv::app {
namespace {
using ::zv::testing::ReadFile;

namespace fs = std::filesystem;
using zv::testing::H;

// Runs in a temporary current directory, where hiba.prn and gond.baj go.
class ErrorHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = fs::current_path();
    fs::current_path(dir_.path());
    SetErrorContext({});
    ClearNetworkErrorFlag();
  }
  void TearDown() override {
    Console::Get().Shutdown();
    SetErrorContext({});
    fs::current_path(before_);
  }
  // A headless console with `keys` to press, and the handler's dialogs on it.
  HeadlessBackend* Screen(const std::string& keys) {
    HeadlessBackend* backend = InstallHeadlessConsole(25, 80);
    auto parsed = ParseKeys(keys);
    EXPECT_TRUE(parsed.ok());
    backend->Feed(*parsed);
    ErrorHandlerContext ctx;
    ctx.screen = &screen_;
    ctx.close_tables = [this] { ++tables_closed_; };
    SetErrorContext(ctx);
    return backend;
  }

  zv::testing::TempDir dir_;
  fs::path before_;
  ScreenSettings screen_;
  int tables_closed_ = 0;
};

TEST(ErrorMessage, BuildsTheTextFromTheParts) {
  struct Case {
    ErrorInfo error;
    std::string text;
  };
  const Case cases[] = {
      {{.subsystem = "DBF", .sub_code = 6, .description = "header too short", .filename = "fkszam26.dbf"},
       "Error DBF/6  header too short: fkszam26.dbf"},
      {{.subsystem = "DBF", .sub_code = 3, .filename = "log.dbf", .operation = "USE"}, "Error DBF/3: log.dbf"},
      {{.description = "bad key", .operation = "SEEK", .severity = 1}, "Warning ??" "?/??" "?  bad key: SEEK"},
      {{.subsystem = "BASE"}, "Error BASE/???"},
  };
  for (const Case& c : cases) EXPECT_EQ(ERRORMESSAGE(c.error), c.text);
}

TEST(ErrorMessage, SharingAndMissingFilesAreOpenErrors) {
  ErrorInfo busy = ErrorInfoOf(SharingViolation("held"), "fkforw26.dbf");
  EXPECT_EQ(busy.gen_code, gen::kOpen);
  EXPECT_EQ(busy.os_code, kOsSharingViolation);
  ErrorInfo missing = ErrorInfoOf(NotFound("no file"), "param.dbf");
  EXPECT_EQ(missing.gen_code, gen::kOpen);
  EXPECT_EQ(missing.os_code, 2);
  ErrorInfo corrupt = ErrorInfoOf(Corrupt("bad header"), "log.dbf");
  EXPECT_EQ(corrupt.gen_code, gen::kNone);
  EXPECT_EQ(ERRORMESSAGE(corrupt), "Error DBF/6  bad header: log.dbf");
}

TEST(OperationChain, InnermostFirstWithTheLineOfEachScope) {
  OperationScope outer("REZUZUR");
  const int outer_line = __LINE__ - 1;
  {
    OperationScope inner("KONYVEL");
    const int inner_line = __LINE__ - 1;
    EXPECT_EQ(CallChainLines(), (std::vector<std::string>{
                                    "Called from  KONYVEL (" + std::to_string(inner_line) + ")",
                                    "Called from  REZUZUR (" + std::to_string(outer_line) + ")"}));
  }
  ASSERT_EQ(ActiveOperations().size(), 1u);
  EXPECT_STREQ(ActiveOperations()[0].name, "REZUZUR");
}

TEST_F(ErrorHandlerTest, AnExceptionInsideAnOperationReportsWhereItHappened) {
  Screen("Enter");  // "Quit"
  int inner_line = 0;
  int code = RunGuarded([&]() -> int {
    OperationScope run("REZUZUR");
    OperationScope post("KONYVEL");
    inner_line = __LINE__ - 1;
    throw std::runtime_error("index out of range");
  });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(Console::Get().backend(), nullptr) << "the terminal is given back";
  const std::string report = ReadFile("hiba.prn");
  EXPECT_EQ(report.substr(0, report.find("\r\n")), "Error BASE/???  index out of range");
  EXPECT_NE(report.find("\r\nCalled from  KONYVEL (" + std::to_string(inner_line) + ")\r\nCalled from  REZUZUR ("),
            std::string::npos)
      << report;
  EXPECT_TRUE(ActiveOperations().empty());
}

TEST_F(ErrorHandlerTest, UnexpectedStatusWithoutAScreenStillWritesTheReport) {
  int code = RunGuarded([&]() -> int {
    OperationScope op("KEZDKEP");
    Unexpected(Corrupt("record 3: bad date"), "log.dbf");
  });
  EXPECT_EQ(code, 1);
  const std::string report = ReadFile("hiba.prn");
  EXPECT_EQ(report.rfind("Error DBF/6  record 3: bad date: log.dbf\r\nCalled from  KEZDKEP (", 0), 0u) << report;
}

TEST_F(ErrorHandlerTest, TheDosErrorCodeFollowsTheMessage) {
  Screen("Enter");
  ErrorInfo e = ErrorInfoOf(NotFound("cannot open"), "param.dbf");  // no default allowed: a dialog
  EXPECT_THROW(DEFERROR(e), ProgramEnd);
  EXPECT_EQ(ReadFile("hiba.prn"), "Error DBF/1  cannot open: param.dbf (DOS Error 2) \r\n");
}

TEST_F(ErrorHandlerTest, ExpectedConditionsGiveTheirQuietResults) {
  // No console: a dialog would end in a report and ProgramEnd.
  struct Case {
    ErrorInfo error;
    bool flag;
  };
  const Case cases[] = {
      {{.gen_code = gen::kOpen, .os_code = kOsSharingViolation, .can_default = true}, true},
      {{.gen_code = gen::kAppendLock, .can_default = true}, true},
      {{.gen_code = gen::kZeroDiv}, false},
  };
  for (const Case& c : cases) {
    ClearNetworkErrorFlag();
    EXPECT_EQ(DEFERROR(c.error), ErrorAction::kDefault);
    EXPECT_EQ(NetworkErrorFlag(), c.flag);
  }
  EXPECT_FALSE(fs::exists("hiba.prn"));
}

TEST_F(ErrorHandlerTest, TheDialogOffersRetryAndDefaultOnlyWhenAllowed) {
  ErrorInfo e{.subsystem = "DBF", .sub_code = 5, .description = "write failed", .filename = "fkszam26.dbf",
              .can_retry = true, .can_default = true};
  Screen("Esc Right Enter");  // Esc asks again; then "Retry"
  EXPECT_EQ(DEFERROR(e), ErrorAction::kRetry);
  Screen("Right Right Enter");
  EXPECT_EQ(DEFERROR(e), ErrorAction::kDefault);
  e.can_retry = false;
  Screen("Right Enter");  // the second button is "Default" now
  EXPECT_EQ(DEFERROR(e), ErrorAction::kDefault);
  EXPECT_FALSE(fs::exists("hiba.prn"));
}

TEST_F(ErrorHandlerTest, PrinterNotReadyRetriesOrLeavesWithoutTheMarker) {
  std::ofstream("gond.baj").close();
  Screen("Esc Enter");  // asked again after Esc; "Ujra próbálja"
  EXPECT_TRUE(PrinterNotReady(IoError("/dev/lp0: no device")));
  EXPECT_TRUE(fs::exists("gond.baj"));

  Screen("Right Enter");  // "Kilépés"
  try {
    PrinterNotReady(IoError("/dev/lp0: no device"));
    ADD_FAILURE() << "Kilépés must end the program";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, 1);
  }
  EXPECT_EQ(tables_closed_, 1);
  EXPECT_FALSE(fs::exists("gond.baj")) << "the next start must not rebuild the indexes";
  EXPECT_FALSE(fs::exists("hiba.prn"));
}

TEST_F(ErrorHandlerTest, PrinterErrorThroughTheHandlerRetries) {
  Screen("Enter");
  EXPECT_EQ(DEFERROR(ErrorInfo{.gen_code = gen::kPrint, .description = "not ready"}), ErrorAction::kRetry);
}

TEST_F(ErrorHandlerTest, ProgramEndIsNoFailure) {
  EXPECT_EQ(RunGuarded([]() -> int { EndProgram(0); }), 0);
  EXPECT_EQ(RunGuarded([]() -> int { EndProgram(2, H("Csak jelszóval!")); }), 2);
  EXPECT_FALSE(fs::exists("hiba.prn"));
}

using ErrorHandlerDeathTest = ErrorHandlerTest;

TEST_F(ErrorHandlerDeathTest, ACrashSignalLeavesTheReportAndExitCodeOne) {
  EXPECT_EXIT(
      {
        ERRORSYS({});
        OperationScope run("REZUZUR");
        OperationScope post("KONYVEL");
        std::raise(SIGSEGV);
      },
      ::testing::ExitedWithCode(1), "Called from  KONYVEL");
  const std::string report = ReadFile("hiba.prn");
  EXPECT_EQ(report.rfind("Error SIGNAL/11  Segmentation fault\r\nCalled from  KONYVEL (", 0), 0u) << report;
  EXPECT_NE(report.find("\r\nCalled from  REZUZUR ("), std::string::npos) << report;
}

}  // namespace
}  // namespace zv::app
