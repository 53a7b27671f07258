#include "app/variables.h"

#include <gtest/gtest.h>

namespace zv::app {
namespace {

TEST(Variables, NamesComposedInAnyCaseFindTheSameValue) {
  Variables v;
  v.Set("Xfokszam", xbase::Value("38400001"));
  v.SetList("knaplo", {"0  Nyit", "1  Bank"});
  ASSERT_NE(v.Find("XFOKSZAM"), nullptr);
  EXPECT_EQ(v.Find(std::string("X") + "FokSzam")->str(), "38400001");
  EXPECT_EQ(v.Find("XELLENSZLA"), nullptr);
  ASSERT_NE(v.FindList("KNAPLO"), nullptr);
  EXPECT_EQ(v.FindList("KNAPLO")->size(), 2u);
  v.Erase("xFOKSZAM");
  EXPECT_FALSE(v.Has("XFOKSZAM"));
}

}  // namespace
}  // namespace zv::app
