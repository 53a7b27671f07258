#include "print/prn_layout.h"

#include <gtest/gtest.h>

#include "tests/support/testing.h"

namespace zv::print {
namespace {

using ::zv::testing::H;

TEST(PrnLayout, PitchFollowsTheControlStringsOfBothLanguages) {
  struct Case {
    const char* name;
    std::string bytes;
    double cpi;  // of the character "x"
  };
  const Case cases[] = {
      {"default pica", "x", 10},
      {"ESC/P elite", "\x1bMx", 12},
      {"ESC/P condensed pica", "\x1bP\x0fx", 120.0 / 7},
      {"ESC/P condensed elite", "\x1bM\x0fx", 20},
      {"ESC/P condensed off", "\x0f\x12x", 10},
      {"ESC/P 15 cpi", "\x1bgx", 15},
      {"ESC/P master select elite+condensed", "\x1b!\x05x", 20},
      {"ESC/P reset", "\x1bM\x0f\x1b@x", 10},
      {"PCL condensed", "\x1b(s16.67Hx", 16.67},
      {"PCL elite", "\x1b(s12Hx", 12},
      {"PCL 20 cpi", "\x1b(s20Hx", 20},
      {"PCL combined sequence", "\x1b(s0p16.67h8.5Vx", 16.67},
      {"PCL symbol set, orientation, reset skipped", "\x1b(8U\x1b&l1O\x1b*c100E\x1b" "Ex", 10},
      {"duplex markers skipped", "\x1boV\x1boSx", 10},
  };
  for (const Case& c : cases) {
    const PrnDocument doc = ParsePrintFile(c.bytes);
    ASSERT_EQ(doc.pages.size(), 1u) << c.name;
    ASSERT_EQ(doc.pages[0].rows.size(), 1u) << c.name;
    ASSERT_EQ(doc.pages[0].rows[0].size(), 1u) << c.name << ": escape bytes printed";
    const PlacedChar& x = doc.pages[0].rows[0][0];
    EXPECT_EQ(x.ch, U'x') << c.name;
    EXPECT_NEAR(1.0 / x.width, c.cpi, 1e-9) << c.name;
  }
}

TEST(PrnLayout, HeadMovesRowsAndPages) {
  // Row 0: "ab" then CR and "  c" overprinting nothing; a condensed run
  // starts after 2 pica characters; BS, TAB and the no-break space move
  // the head only.
  const std::string bytes = "ab\x0f" "cd\x12\r   e\r\nx\by\tz\xff!\f\r\r\n" + H("ő") + "\f\r\f\r";
  const PrnDocument doc = ParsePrintFile(bytes);
  ASSERT_EQ(doc.pages.size(), 2u);  // the trailing empty page is no page
  const auto& row0 = doc.pages[0].rows[0];
  ASSERT_EQ(row0.size(), 5u);
  EXPECT_DOUBLE_EQ(row0[2].x, 0.2);                   // "c" after two pica characters
  EXPECT_NEAR(row0[3].x, 0.2 + 7.0 / 120, 1e-12);     // "d" one condensed width later
  EXPECT_DOUBLE_EQ(row0[4].x, 0.3);                   // "e" after CR and three blanks
  const auto& row1 = doc.pages[0].rows[1];
  ASSERT_EQ(row1.size(), 4u);
  EXPECT_DOUBLE_EQ(row1[0].x, row1[1].x);             // "y" over "x"
  EXPECT_DOUBLE_EQ(row1[2].x, 0.8);                   // "z" at the tab stop, column 8
  EXPECT_DOUBLE_EQ(row1[3].x, 1.0);                   // "!" after the no-break space
  ASSERT_EQ(doc.pages[1].rows.size(), 2u);
  EXPECT_EQ(doc.pages[1].rows[1][0].ch, U'ő');
  EXPECT_EQ(PageText(doc.pages[1], 10), (std::vector<std::string>{"", "ő"}));
  EXPECT_EQ(doc.max_rows, 2);
  EXPECT_NEAR(doc.max_width, 1.1, 1e-12);
}

TEST(PrnLayout, DuplexFollowsTheLastMarker) {
  EXPECT_TRUE(ParsePrintFile("\x1boVx").duplex);
  EXPECT_FALSE(ParsePrintFile("\x1boVx\x1boS").duplex);
  EXPECT_FALSE(ParsePrintFile("x").duplex);
}

TEST(PrnLayout, EmptyAndTruncatedInput) {
  EXPECT_EQ(ParsePrintFile("").pages.size(), 1u);
  EXPECT_TRUE(ParsePrintFile("").pages[0].blank());
  for (const char* cut : {"\x1b", "\x1b(", "\x1b(s", "\x1b(s16.6", "\x1b!", "\x1bo", "\x1b(s5W"}) {
    EXPECT_TRUE(ParsePrintFile(cut).pages[0].blank()) << cut;
  }
}

}  // namespace
}  // namespace zv::print
