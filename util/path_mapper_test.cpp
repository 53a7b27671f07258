#include "util/path_mapper.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/testing.h"

namespace zv {
namespace {

using testing::H;

class PathMapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_.path() / "c" / "Korvant" / "REZUZUR");
    std::ofstream(root_.path() / "c" / "Korvant" / "REZUZUR" / "FokCeg.DBF") << "x";
    std::filesystem::create_directories(root_.path() / "f" / "KÖNYV");
    mapper_.SetDrive('c', root_.path() / "c");
    mapper_.SetDrive('F', root_.path() / "f");
  }
  testing::TempDir root_;
  PathMapper mapper_;
};

TEST_F(PathMapperTest, MatchesExistingComponentsIgnoringCase) {
  struct Case {
    std::string program_path;
    std::string host_suffix;
  } cases[] = {
      {"\\KORVANT\\REZUZUR\\FOKCEG.DBF", "c/Korvant/REZUZUR/FokCeg.DBF"},
      {"c:\\korvant\\rezuzur\\fokceg.dbf", "c/Korvant/REZUZUR/FokCeg.DBF"},
      {"/korvant/Rezuzur/", "c/Korvant/REZUZUR"},
      // Code page 852 letters fold too: "könyv" finds "KÖNYV".
      {"F:\\" + H("könyv") + "\\minta", "f/KÖNYV/minta"},
      // New components keep the program's case.
      {"\\KORVANT\\NewDir\\fkszam26.dbf", "c/Korvant/NewDir/fkszam26.dbf"},
      // ".." stops at the drive's root.
      {"\\..\\..\\KORVANT", "c/Korvant"},
  };
  for (const auto& c : cases) {
    auto r = mapper_.Map(c.program_path);
    ASSERT_TRUE(r.ok()) << c.program_path << ": " << r.status().ToString();
    EXPECT_EQ(*r, root_.path() / c.host_suffix) << c.program_path;
  }
}

TEST_F(PathMapperTest, RefusesUnmappedDrivesAndBadPaths) {
  EXPECT_EQ(mapper_.Map("Q:\\x").status().code(), Code::kNotFound);
  EXPECT_EQ(mapper_.Map("   ").status().code(), Code::kBadInput);
  EXPECT_EQ(mapper_.Map(std::string("\\a\x01b")).status().code(), Code::kBadInput);
  mapper_.set_current_drive('D');
  EXPECT_EQ(mapper_.Map("\\KORVANT").status().code(), Code::kNotFound);
}

TEST(PathMapper, PlainNames) {
  for (const char* ok : {"MINTA", "fkszam26.dbf", "a b"}) EXPECT_TRUE(PathMapper::IsPlainName(ok)) << ok;
  for (const char* bad : {"", ".", "..", "a\\b", "a/b", "C:", "x\ty"}) {
    EXPECT_FALSE(PathMapper::IsPlainName(bad)) << bad;
  }
}

}  // namespace
}  // namespace zv
