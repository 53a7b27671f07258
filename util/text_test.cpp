#include "util/text.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/testing.h"

namespace zv {
namespace {

using ::zv::testing::H;

TEST(Text, TrimsBlanksOnlyAndKeepsInnerOnes) {
  struct Case {
    std::string in, rtrim, ltrim, alltrim;
  };
  const Case cases[] = {
      {"", "", "", ""},
      {"   ", "", "", ""},
      {"  Kft.  Bt.  ", "  Kft.  Bt.", "Kft.  Bt.  ", "Kft.  Bt."},
      {"abc", "abc", "abc", "abc"},
      // Only the blank is trimmed: tabs, NULs and no-break spaces stay.
      {"\tx\t", "\tx\t", "\tx\t", "\tx\t"},
      {std::string("a \0", 3), std::string("a \0", 3), std::string("a \0", 3), std::string("a \0", 3)},
      {H("\u00A0ő "), H("\u00A0ő"), H("\u00A0ő "), H("\u00A0ő")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.in + "'");
    EXPECT_EQ(RTrim(c.in), c.rtrim);
    EXPECT_EQ(LTrim(c.in), c.ltrim);
    EXPECT_EQ(AllTrim(c.in), c.alltrim);
  }
}

TEST(Text, PadsAndCutsToTheWidth) {
  struct Case {
    std::string in;
    int width;
    std::string right, left;
  };
  const Case cases[] = {
      {"12", 5, "12   ", "   12"},
      {"12345", 5, "12345", "12345"},
      {"1234567", 5, "12345", "12345"},  // both keep the leading characters
      {"", 3, "   ", "   "},
      {"abc", 0, "", ""},
      {"abc", -4, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in + "/" + std::to_string(c.width));
    EXPECT_EQ(PadRight(c.in, c.width), c.right);
    EXPECT_EQ(PadLeft(c.in, c.width), c.left);
  }
  EXPECT_EQ(PadLeft("7", 3, '0'), "007");
  EXPECT_EQ(PadRight(H("ő"), 3, '-'), H("ő--"));
}

TEST(Text, LeftRightSubstrWithOneBasedPositions) {
  const std::string t = "fkszam22";
  struct Case {
    int start, length;
    std::string want;
  };
  const Case substr_cases[] = {
      {1, 2, "fk"},  {3, 4, "szam"}, {7, 2, "22"},  {7, 10, "22"}, {8, 1, "2"},
      {9, 1, ""},    {100, 1, ""},   {0, 3, ""},    {-2, 3, ""},   {2, 0, ""},
      {2, -1, ""},
  };
  for (const Case& c : substr_cases) {
    EXPECT_EQ(Substr(t, c.start, c.length), c.want) << c.start << "," << c.length;
  }
  EXPECT_EQ(Substr(t, 3), "szam22");
  EXPECT_EQ(Substr(t, 8), "2");
  EXPECT_EQ(Substr(t, 9), "");
  EXPECT_EQ(Substr(t, 0), "");
  EXPECT_EQ(Substr("", 1), "");

  struct Count {
    int n;
    std::string left, right;
  };
  const Count counts[] = {{0, "", ""}, {-1, "", ""}, {3, "fks", "m22"}, {8, t, t}, {20, t, t}};
  for (const Count& c : counts) {
    EXPECT_EQ(Left(t, c.n), c.left) << c.n;
    EXPECT_EQ(Right(t, c.n), c.right) << c.n;
  }
}

TEST(Text, Replicate) {
  EXPECT_EQ(Replicate("-", 5), "-----");
  EXPECT_EQ(Replicate("ab", 3), "ababab");
  EXPECT_EQ(Replicate("ab", 0), "");
  EXPECT_EQ(Replicate("ab", -2), "");
  EXPECT_EQ(Replicate("", 4), "");
}

TEST(Text, ATextMatchesWhenItBeginsWithTheValue) {
  struct Case {
    std::string text, value;
    bool match;
  };
  const Case cases[] = {
      {H("Kovács"), "Kov", true}, {"Kov", H("Kovács"), false}, {"", "", true},
      {"anything", "", true},     {"", "x", false},            {"38  ", "38", true},
      {"38", "38  ", false},      {"abc", "abc", true},        {"abc", "ABC", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StartsWith(c.text, c.value), c.match) << "'" << c.text << "' / '" << c.value << "'";
  }
}

TEST(Text, UpperAndLowerCoverTheHungarianLetters) {
  EXPECT_EQ(Upper(H("árvíztűrő tükörfúrógép, Győr 9021.")), H("ÁRVÍZTŰRŐ TÜKÖRFÚRÓGÉP, GYŐR 9021."));
  EXPECT_EQ(Lower(H("ÁRVÍZTŰRŐ TÜKÖRFÚRÓGÉP ß §")), H("árvíztűrő tükörfúrógép ß §"));
  EXPECT_EQ(Upper(H("╔═ abc ═╗")), H("╔═ ABC ═╗"));
}

}  // namespace
}  // namespace zv
