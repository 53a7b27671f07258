// Stored keys that read the run's variables and call SEQBAR.
#include "app/expressions.h"

#include <gtest/gtest.h>

#include "tests/support/testing.h"

namespace zv::app {
namespace {

using xbase::IndexDef;
using xbase::Type;
using xbase::Value;

TEST(RunExpressions, KeysSeeTheRunsVariablesAndAdvanceTheProgressBar) {
  zv::testing::TempDir dir;
  app::Run run;
  run.MUEV = "2016";
  run.vars.Set("XUS", Value("KA"));
  BindRunToExpressions(run);
  run.progress = std::make_unique<print::ProgressBar>(24, nullptr);
  run.progress->SEQBCREAT("Indexelés", 3);

  const auto dbf = dir / "sor.dbf";
  ASSERT_TRUE(xbase::Table::Create(dbf, {{"RN", Type::kChar, 4}, {"SOR", Type::kChar, 4}}).ok());
  ASSERT_TRUE(run.ws->Use(dbf, "", {.exclusive = true}).ok());
  xbase::WorkArea& a = run.ws->Current();
  for (const char* rn : {"0003", "0001", "0002"}) {
    ASSERT_TRUE(a.Append().ok());
    ASSERT_TRUE(a.Put("RN", Value(rn)).ok());
    ASSERT_TRUE(a.Put("SOR", Value("9" + std::string(rn).substr(1))).ok());
  }
  IndexDef def;
  def.key = "SEQBAR(If(muev>=\"2016\",rn,sor)+XUS)";
  auto n = a.CreateIndex(dir / "sor.cdx", def);
  ASSERT_TRUE(n.ok()) << n.status().ToString();
  EXPECT_GE(run.progress->counter(), 3);
  ASSERT_TRUE(a.SetOrder(*n).ok());
  ASSERT_TRUE(a.GoTop().ok());
  EXPECT_EQ(a.recno(), 2u);  // RN 0001, as business year 2016 keys by RN
  auto found = a.Seek(Value("0003KA"), true);
  ASSERT_TRUE(found.ok() && *found);
  EXPECT_EQ(a.recno(), 1u);

  // An unknown name is refused when the key is compiled.
  def.key = "rn+NINCSILYEN";
  EXPECT_EQ(a.CreateIndex(dir / "x.cdx", def).status().code(), Code::kBadInput);
}

}  // namespace
}  // namespace zv::app
