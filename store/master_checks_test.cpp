/*
 * Runs both checks on a freshly installed company year that KARBAN opened. The cases are an
 * existing and an unknown account, the searching bypass, a blank cost code, a duplicate, new and
 * blank key, and an edited record keeping its own key. An Enter is fed before each call expected
 * to show a refusal, so that message can be answered. The message text is read from screen row 24.
 */
#include "store/master_checks.h"

#include <gtest/gtest.h>

#include "store/karban.h"
#include "term/headless.h"
#include "term/keys.h"
#include "tests/support/company_year.h"
#include "tests/support/testing.h"
#include "util/text.h"

namespace zv::store {
namespace {

using testing::H;
using xbase::Value;

using MasterChecksTest = testing::CompanyYearTest;

TEST_F(MasterChecksTest, KeysAgainstAnOrder) {
  Install(2026, /*demo=*/false);
  ASSERT_TRUE(KARBAN(run_, false, false, true, &no_wait_).ok());
  // TORZSJO: the account must exist in the chart.
  EXPECT_TRUE(TORZSJO(run_, "fkszam", Value(PadRight("384", 8)), false));
  backend_->Feed(*ParseKeys("Enter"));
  EXPECT_FALSE(TORZSJO(run_, "fkszam", Value(PadRight("999999", 8)), false));
  EXPECT_NE(backend_->last_presented()->RowText(24).find(H("Nincs ilyen főkönyvi szám !")), std::string::npos);
  EXPECT_TRUE(TORZSJO(run_, "fkszam", Value(PadRight("999999", 8)), true)) << "searching accepts";
  EXPECT_TRUE(TORZSJO(run_, "fkgyuk", Value(PadRight("", 8)), false)) << "no code is fine";
  // The TORZSJO calls left the selected work area as it was.
  EXPECT_EQ(run_.ws->selected(), 1);
  // IDXJO: a key must be new in the order.
  ASSERT_TRUE(run_.ws->Select("fkszam").ok());
  backend_->Feed(*ParseKeys("Enter"));
  EXPECT_FALSE(IDXJO(run_, Value(PadRight("384", 8)), false, /*FELVITEL=*/true));
  EXPECT_NE(backend_->last_presented()->RowText(24).find(H("Ez már volt. Nem lehet újra felvinni !")),
            std::string::npos);
  EXPECT_TRUE(IDXJO(run_, Value(PadRight("3849", 8)), false, true));
  // The blank key is refused without a message, so no Enter is fed before it.
  EXPECT_FALSE(IDXJO(run_, Value(PadRight("", 8)), false, true));
  // Editing a record keeps its own key.
  ASSERT_TRUE(run_.ws->Current().Seek(Value(PadRight("384", 8)), true).ok());
  const uint32_t own = run_.ws->Current().recno();
  // With FELVITEL false, the key found on the record itself passes, and the pointer stays on that
  // record.
  EXPECT_TRUE(IDXJO(run_, Value(PadRight("384", 8)), false, false));
  EXPECT_EQ(run_.ws->Current().recno(), own);
}

}  // namespace
}  // namespace zv::store
