#include "app/templates.h"

#include <gtest/gtest.h>

namespace zv::app {
namespace {

TEST(PictureTemplates, ComposedTemplatesAndTheAmountOfTheYear) {
  const PictureTemplates t = PictureTemplates::ForYear("2013");
  EXPECT_EQ(t.PBSZ, "@R 99999999-99999999-99999999");
  EXPECT_EQ(t.P82, "@E 99999999.99");
  EXPECT_EQ(t.PZ83, "@ZE 99999999.999");
  EXPECT_EQ(t.PEZ82, "@ZE 99,999,999.99");
  EXPECT_EQ(t.PE91, "@E 999,999,999.9");
  EXPECT_EQ(t.P112, "@E 99999999999.99");
  EXPECT_EQ(t.PEZ112, "@ZE 99,999,999,999.99");
  // Whole forints from 2013, fillér before.
  EXPECT_EQ(t.PE122, "@KE 999,999,999,999");
  EXPECT_EQ(PictureTemplates::ForYear("2012").PE122, "@KE 999,999,999,999.99");
  EXPECT_EQ(PictureTemplates::ForYear("2026").PE122, "@KE 999,999,999,999");
}

TEST(PictureTemplates, FoundByName) {
  const PictureTemplates t = PictureTemplates::ForYear("2012");
  ASSERT_NE(t.Find("pe122"), nullptr);
  EXPECT_EQ(*t.Find("pe122"), t.PE122);
  ASSERT_NE(t.Find("PADO"), nullptr);
  EXPECT_EQ(*t.Find("PADO"), "@R 99999999-9-99");
  EXPECT_EQ(*t.Find("PZ34"), "@ZE 999.9999");
  EXPECT_EQ(t.Find("PE13"), nullptr);
  EXPECT_EQ(t.Find(""), nullptr);
}

}  // namespace
}  // namespace zv::app
