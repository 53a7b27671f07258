#include "reports/napfogy_ops.h"

#include <gtest/gtest.h>

#include <string>

#include "app/operations.h"
#include "print/printer_setup.h"
#include "reports/lista_ops.h"
#include "store/karban.h"
#include "term/keys.h"
#include "tests/support/company_year.h"
#include "tests/support/golden.h"
#include "tests/support/testing.h"

namespace zv::reports {
namespace {

using testing::H;

// The journal table's " 3  Lista" on the run as start-up leaves it: the
// journal turnover summary of the year's journals; Esc at the target
// writes it without showing it.
class NapFogyScreenTest : public testing::CompanyYearTest {
 protected:
  void SetUp() override {
    Install(2026, /*demo=*/false);
    run_.CN = "Minta Kft.";
    run_.KDATE = *Date::FromYmd(2026, 3, 15);
    run_.printer = *print::PrinterSetup("W", " ");
    ASSERT_TRUE(store::KARBAN(run_, false, false, true, &no_wait_).ok());
  }
};

TEST_F(NapFogyScreenTest, TheJournalTablesListItemWritesTheSummary) {
  app::Operations ops = app::BuiltInOperations();
  ASSERT_FALSE(ops.Ready("TABLA_LISTA"));
  RegisterListaOperations(ops);
  RegisterNapFogyOperations(ops);
  ASSERT_TRUE(ops.Ready("TABLA_LISTA"));
  run_.table.ALLOMANY = 5;
  backend_->Feed(*ParseKeys("Esc"));
  ASSERT_TRUE(ops.Call(run_, "TABLA_LISTA"));
  const std::string printed = testing::ReadFileBytes(Year("napfog00.prn"));
  EXPECT_NE(printed.find(H("Naplóforgalom összesítő  2026.01. hó")), std::string::npos);
  for (const char* journal : {"\r\n\r\nNyitó       ", "\r\n\r\nBank        ", "\r\n\r\nZáró        "}) {
    EXPECT_NE(printed.find(H(journal)), std::string::npos) << journal;
  }
  EXPECT_NE(printed.find(H("Összesen")), std::string::npos);
}

}  // namespace
}  // namespace zv::reports
