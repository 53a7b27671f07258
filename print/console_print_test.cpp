#include "print/console_print.h"

#include <gtest/gtest.h>

#include "term/console.h"
#include "term/headless.h"
#include "term/keys.h"
#include "tests/support/testing.h"

namespace zv::print {
namespace {

using ::zv::testing::H;

class ConsolePrintTest : public ::testing::Test {
 protected:
  void SetUp() override { backend_ = InstallHeadlessConsole(); }
  void Keys(const std::string& script) {
    auto keys = ParseKeys(script);
    ASSERT_TRUE(keys.ok()) << script;
    backend_->Feed(*keys);
  }
  ScreenSettings s_;
  HeadlessBackend* backend_;
};

TEST_F(ConsolePrintTest, TargetQuestionOnTheChoiceBar) {
  Keys("Enter");
  EXPECT_TRUE(ANYOMKER(ConsoleChoiceAsker(s_)).KEPRE);  // the default
  Keys("Left Enter");
  EXPECT_TRUE(ANYOMKER(ConsoleChoiceAsker(s_)).ANYOM);
  Keys("Esc");
  const Target none = ANYOMKER(ConsoleChoiceAsker(s_));
  EXPECT_FALSE(none.ANYOM || none.KEPRE || none.PDFBE);
}

TEST_F(ConsolePrintTest, PrinterNotReadyAsksUntilAButtonIsChosen) {
  const PrinterNotReadyDialog dialog = ConsolePrinterNotReady(s_);
  Keys("Enter");
  EXPECT_TRUE(dialog(IoError("/dev/lp1: No such file or directory")));
  Keys("Esc Esc Right Enter");  // Esc chooses nothing: the box comes back
  EXPECT_FALSE(dialog(IoError("lp: The printer or class does not exist.")));
  EXPECT_EQ(Console::Get().PendingKeys(), 0u);
}

TEST_F(ConsolePrintTest, ProgressBarOnTheScreen) {
  ConsoleProgressPainter painter(s_);
  ProgressBar bar(s_.MXS, &painter);
  const std::string before = Console::Get().screen().RowText(22);
  bar.SEQBCREAT(" Irogatok ...", 4);
  for (int i = 0; i < 6; ++i) bar.SEQBAR(i);
  const std::string row = Console::Get().screen().RowText(22);
  EXPECT_EQ(row.substr(12, 51), std::string(51, '\xdb'));  // "█" in code page 852
  EXPECT_NE(Console::Get().screen().RowText(21).find(" Irogatok ..."), std::string::npos);
  bar.SEQBDEL();
  EXPECT_EQ(Console::Get().screen().RowText(22), before);
}

TEST_F(ConsolePrintTest, F9TypesTheFromAccountIntoTheNextField) {
  F9BE("  3841   ", ConsoleKeyBinder());
  EXPECT_EQ(Console::Get().hot_keys().OperationOf(key::F(9)), "F9BE");
  // Outside a form the text goes into the keyboard queue.
  Keys("F9 Enter");
  std::string typed;
  for (;;) {
    const Key k = Console::Get().WaitKey();
    if (k.code == key::kEnter) break;
    typed.push_back(static_cast<char>(k.code));
  }
  EXPECT_EQ(typed, "3841");
}

}  // namespace
}  // namespace zv::print
