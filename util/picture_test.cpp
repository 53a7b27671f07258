#include "util/picture.h"

#include <gtest/gtest.h>

#include "tests/support/testing.h"

namespace zv {
namespace {

using ::zv::testing::H;

Decimal Num(std::string_view text) {
  Result<Decimal> r = Decimal::Parse(text);
  EXPECT_TRUE(r.ok()) << text;
  return r.value_or(Decimal());
}

// The shared display templates set at start-up, with the widths the reports
// rely on.
struct Named {
  const char* name;
  const char* picture;
  const char* value;
  const char* shown;
};

const Named kNamed[] = {
    {"P8", "99999999", "12345678", "12345678"},
    {"P2", "99", "7", " 7"},
    {"P3", "999", "42", " 42"},
    {"P4", "9999", "2023", "2023"},
    {"P5", "99999", "1051", " 1051"},
    {"P6", "999999", "123456", "123456"},
    {"P34", "@E 999.9999", "385.25", "385,2500"},
    {"PZ34", "@ZE 999.9999", "1.5", "  1,5000"},
    {"P51", "@E 99999.9", "87.25", "   87,3"},
    {"P52", "@E 99999.99", "-12.5", "  -12,50"},
    {"P72", "@E 9999999.99", "1234.5", "   1234,50"},
    {"PZ7", "@ZE 9999999", "150", "    150"},
    {"PZ72", "@ZE 9999999.99", "-99.994", "    -99,99"},
    {"PZ73", "@ZE 9999999.999", "2.5", "      2,500"},
    {"PZ8", "@ZE 99999999", "-1000000", "-1000000"},
    {"PE8", "@E 99,999,999", "1234567", " 1.234.567"},
    {"PEZ8", "@ZE 99,999,999", "-4500", "    -4.500"},
    {"P82", "@E 99999999.99", "12345678.9", "12345678,90"},
    {"PZ82", "@ZE 99999999.99", "0.01", "       0,01"},
    {"PEZ82", "@ZE 99,999,999.99", "99999.999", "   100.000,00"},
    {"PZ83", "@ZE 99999999.999", "12.3456", "      12,346"},
    {"P9", "999999999", "-1", "       -1"},
    {"PE9", "@E 999,999,999", "-1500", "     -1.500"},
    {"PE91", "@E 999,999,999.9", "999.95", "      1.000,0"},
    {"P10", "9999999999", "1234567890", "1234567890"},
    {"PE10", "@E 9,999,999,999", "1234567890", "1.234.567.890"},
    {"P11", "99999999999", "12345678901", "12345678901"},
    {"P112", "@E 99999999999.99", "-1234567.891", "   -1234567,89"},
    {"PZ112", "@ZE 99999999999.99", "100", "        100,00"},
    {"PEZ11", "@ZE 99,999,999,999", "1000", "         1.000"},
    {"PEZ112", "@ZE 99,999,999,999.99", "-0.5", "            -0,50"},
    {"PE11", "@E 99,999,999,999", "99999999999", "99.999.999.999"},
    {"PE112", "@E 99,999,999,999.99", "1234567.89", "     1.234.567,89"},
    {"P12", "999999999999", "987654321", "   987654321"},
    {"PE122", "@KE 999,999,999,999", "-250000", "       -250.000"},
    {"PE122 before 2013", "@KE 999,999,999,999.99", "1250.5", "          1.250,50"},
};

TEST(PictureNumber, NamedTemplates) {
  for (const Named& n : kNamed) {
    EXPECT_EQ(Transform(Num(n.value), n.picture), n.shown) << n.name << " " << n.picture;
  }
}

TEST(PictureNumber, NamedTemplatesReadBack) {
  // What the editor shows turns back into the value at the template's decimals.
  for (const Named& n : kNamed) {
    Picture p = Picture::Parse(n.picture);
    Result<Decimal> back = p.ParseNumber(n.shown);
    ASSERT_TRUE(back.ok()) << n.name << ": " << back.status().ToString();
    EXPECT_EQ(*back, Num(n.value).Round(p.decimals())) << n.name;
    EXPECT_EQ(back->scale(), p.decimals()) << n.name;
  }
}

TEST(PictureNumber, ReportWidths) {
  struct Case {
    const char* picture;
    int width;
  } cases[] = {
      {"99", 2},           {"99999999", 8},         {"999999999999", 12},        {"@E 99999.9", 7},
      {"@E 99,999,999", 10}, {"@ZE 999.9999", 8},    {"@ZE 9999999.99", 10},      {"@ZE 99999999.999", 12},
      {"@E 999,999,999", 11}, {"@E 99999999999.99", 14}, {"@E 99,999,999,999", 14}, {"@E 99,999,999,999.99", 17},
      {"@KE 999,999,999,999", 15}, {"@KE 999,999,999,999.99", 18},
  };
  for (const Case& c : cases) {
    Picture p = Picture::Parse(c.picture);
    EXPECT_EQ(p.Width(0), c.width) << c.picture;
    // Every shown value has exactly that width, whatever it is.
    for (const char* v : {"0", "-1", "12345.675", "-999999999999999", "0.004"}) {
      EXPECT_EQ(static_cast<int>(p.Format(Num(v)).size()), c.width) << c.picture << " " << v;
    }
  }
}

TEST(PictureNumber, SignSeparatorsZeroAndOverflow) {
  struct Case {
    const char* picture;
    const char* value;
    const char* shown;
  } cases[] = {
      // Separators only between digits; the sign right before the first digit,
      // also on a separator's place.
      {"@E 99,999", "-123", "  -123"},
      {"@E 99,999", "-1234", "-1.234"},
      {"9,999", "-999", " -999"},
      {"99,999", "12345", "12,345"},
      {"999,999,999", "1000", "      1,000"},
      // Not enough room: the digits fit but the sign does not, or rounding
      // adds a digit.
      {"9,999", "-1234", "*****"},
      {"@E 99,999", "-12345", "******"},
      {"@E 99,999,999,999.99", "1000000000000", "*****************"},
      {"@E 99,999,999,999.99", "99999999999.995", "*****************"},
      {"@E 99,999,999,999", "-99999999999", "**************"},
      {"999", "1000", "***"},
      // Zero and values around it.
      {"@ZE 99,999,999,999.99", "0", "                 "},
      {"@ZE 99,999,999,999.99", "0.00", "                 "},
      {"@Z 999.99", "0.001", "  0.00"},  // not zero, only rounds to it
      {"@E 99,999,999", "0", "         0"},
      {"999.99", "0.5", "  0.50"},
      {"999.99", "-0.5", " -0.50"},
      {"999.99", "-0.004", "  0.00"},  // rounds to zero: no sign
      {".99", "0.5", ".50"},
      {".99", "-0.5", "***"},
      {"@E 999.99", "1234.5", "******"},
      // Whole templates round to whole numbers, half away from zero.
      {"99999", "2.5", "    3"},
      {"99999", "-2.5", "   -3"},
      {"#####", "-42", "  -42"},
      // Literals of a number template stay where they are.
      {"999 Ft", "12", " 12 Ft"},
      // Without a template the value shows with its own decimals.
      {"", "-1234.50", "-1234.50"},
      {"@E", "1234.5", "1234,5"},
      {"@Z", "0.00", "    "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Transform(Num(c.value), c.picture), c.shown) << '"' << c.picture << "\" " << c.value;
  }
}

TEST(PictureText, Templates) {
  struct Case {
    const char* picture;
    std::string text;
    std::string shown;
  } cases[] = {
      // "@R": the literals go between the stored characters.
      {"@R 99999999-9-99", "12345678242", "12345678-2-42"},
      {"@R 99999999-99999999-99999999", "117730161111101800000000", "11773016-11111018-00000000"},
      {"@R 99-99-999999", "0109123456", "01-09-123456"},
      {"@R 99999999-9-99", "1234", "1234    - -  "},
      {"@R 99999999-9-99", "", "        - -  "},
      // Without "@R" a literal takes the stored character's place.
      {"99-99", "12345", "12-45"},
      // The template cuts and pads.
      {"XXXX", "abcdef", "abcd"},
      {"XXXX", "ab", "ab  "},
      {"#99", " 12", " 12"},
      // Upper case: "!" per position, "@!" everywhere, Hungarian letters too.
      {"!XX", "abc", "Abc"},
      {"!!!", "huf", "HUF"},
      {"@!", H("árvíztűrő tükörfúrógép"), H("ÁRVÍZTŰRŐ TÜKÖRFÚRÓGÉP")},
      {"@K! XXXX", "ab", "AB  "},
      {"@!S64", H("pénztár"), H("PÉNZTÁR")},
      // Functions that only concern editing leave the text as it is.
      {"@S3", H("hosszú szöveg"), H("hosszú szöveg")},
      {"", H("Győr"), H("Győr")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Transform(c.text, c.picture), c.shown) << '"' << c.picture << "\" " << c.text;
  }
}

TEST(PictureDate, DisplayForm) {
  Date d = Date::FromYmd(2023, 3, 5).value_or(Date());
  EXPECT_EQ(Transform(d, ""), "2023.03.05");
  EXPECT_EQ(Transform(Date(), ""), "    .  .  ");
  Picture p = Picture::ForDate();
  EXPECT_EQ(p.Format(d), "2023.03.05");
  EXPECT_EQ(p.SlotAt(4, false), PictureSlot::kLiteral);
  EXPECT_TRUE(p.Accepts(5, '0', false));
  EXPECT_FALSE(p.Accepts(5, 'x', false));
}

TEST(PictureParse, FunctionsAndTemplate) {
  Picture p = Picture::Parse("@KE 999,999,999,999.99");
  EXPECT_TRUE(p.clear_on_type());
  EXPECT_TRUE(p.european());
  EXPECT_FALSE(p.zero_blank());
  EXPECT_EQ(p.mask(), "999,999,999,999.99");
  EXPECT_EQ(p.decimals(), 2);
  EXPECT_EQ(p.point_pos(), 15);

  p = Picture::Parse("@!S64");
  EXPECT_TRUE(p.upper());
  EXPECT_EQ(p.scroll_width(), 64);
  EXPECT_FALSE(p.has_mask());
  EXPECT_EQ(p.Width(168), 168);
  EXPECT_EQ(p.WindowWidth(168), 64);
  EXPECT_EQ(p.WindowWidth(40), 40);

  p = Picture::Parse("@K! XXXX");
  EXPECT_TRUE(p.clear_on_type());
  EXPECT_TRUE(p.upper());
  EXPECT_EQ(p.mask(), "XXXX");

  p = Picture::Parse("@ZE 99999999");
  EXPECT_TRUE(p.zero_blank());
  EXPECT_TRUE(p.european());
  EXPECT_EQ(p.decimals(), 0);
  EXPECT_EQ(p.point_pos(), -1);

  p = Picture::Parse("#99");
  EXPECT_FALSE(p.raw());
  EXPECT_EQ(p.mask(), "#99");

  EXPECT_EQ(Picture::ForNumberField("@Z", 10, 2).mask(), "9999999.99");
  EXPECT_EQ(Picture::ForNumberField("", 5, 0).mask(), "99999");
  EXPECT_EQ(Picture::ForNumberField("@E 999.9", 10, 2).mask(), "999.9");
}

TEST(PictureEdit, PositionsAndCharacters) {
  Picture tax = Picture::Parse("@R 99999999-9-99");
  EXPECT_EQ(tax.SlotAt(7, false), PictureSlot::kDigit);
  EXPECT_EQ(tax.SlotAt(8, false), PictureSlot::kLiteral);
  EXPECT_EQ(tax.SlotAt(13, false), PictureSlot::kLiteral);  // past the template
  EXPECT_TRUE(tax.Accepts(0, '5', false));
  EXPECT_FALSE(tax.Accepts(0, '-', false));
  EXPECT_FALSE(tax.Accepts(8, '5', false));

  struct Case {
    const char* picture;
    bool numeric;
    unsigned char ch;
    bool accepted;
  } cases[] = {
      {"A", false, 'x', true},       {"A", false, '5', false},          {"A", false, 0xA0 /*á*/, true},
      {"A", false, 0x9E /*×*/, false}, {"N", false, '5', true},           {"N", false, '-', false},
      {"#", false, ' ', true},       {"#", false, '-', true},           {"9", false, ' ', false},
      {"9", true, '-', true},        {"9", false, '-', false},          {"X", false, 0xDB /*█*/, true},
      {"99.99", true, '.', false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Picture::Parse(c.picture).Accepts(0, c.ch, c.numeric), c.accepted)
        << c.picture << " " << int(c.ch) << (c.numeric ? " numeric" : "");
  }
  EXPECT_EQ(Picture::Parse("99.99").SlotAt(2, true), PictureSlot::kLiteral);

  Picture upper = Picture::Parse("@!");
  EXPECT_EQ(upper.SlotAt(30, false), PictureSlot::kUpper);
  EXPECT_EQ(upper.Shape(0, 0xA0), 0xB5);  // á -> Á
  EXPECT_EQ(Picture::Parse("!X").Shape(1, 'a'), 'a');
  EXPECT_EQ(Picture::Parse("!X").Shape(0, 0x8B), 0x8A);  // ő -> Ő
}

TEST(PictureEdit, EditedTextBack) {
  struct Case {
    const char* picture;
    const char* shown;
    const char* value;  // nullptr: refused
  } numbers[] = {
      {"@E 99,999,999.99", " 1.234.567,89", "1234567.89"},
      {"@E 99,999,999.99", "             ", "0"},
      {"@E 999.9999", "  1,5   ", "1.5"},
      {"@E 99,999", "  -123", "-123"},
      {"@E 99,999", "-1.23 ", "-123"},  // blanks left in the digits
      {"999.99", "  0.005", nullptr},  // longer than the template
      {"@E 99,999,999.99", " 1.2a4.567,89", nullptr},
      {"@E 99,999", "1-.345", nullptr},
      {"@E 99,999", "    - ", nullptr},
      {"@E", "1.234,5", "1234.5"},
      // Fits 64 bits as typed, but not with the template's two decimals.
      {"99999999999999999999.99", "   99999999999999999.0 ", nullptr},
      {"", "-12.25", "-12.25"},
  };
  for (const Case& c : numbers) {
    Result<Decimal> r = Picture::Parse(c.picture).ParseNumber(c.shown);
    if (c.value == nullptr) {
      EXPECT_EQ(r.status().code(), Code::kBadInput) << c.picture << " \"" << c.shown << '"';
    } else {
      ASSERT_TRUE(r.ok()) << c.picture << " \"" << c.shown << "\": " << r.status().ToString();
      EXPECT_EQ(*r, Num(c.value)) << c.picture << " \"" << c.shown << '"';
    }
  }
  EXPECT_EQ(Picture::Parse("@E 99,999,999.99").ParseNumber("         1,5 ").value_or(Decimal()).scale(), 2);

  EXPECT_EQ(Picture::Parse("@R 99999999-9-99").ParseText("12345678-9-12"), "12345678912");
  EXPECT_EQ(Picture::Parse("@R 99999999-9-99").ParseText("1234    - -  "), "1234       ");
  EXPECT_EQ(Picture::Parse("99-99").ParseText("12-45"), "12-45");
  EXPECT_EQ(Picture::Parse("@R !!-XX").ParseText("ab-cd"), "ABcd");
  EXPECT_EQ(Picture::Parse("@!").ParseText(H("fűtés")), H("FŰTÉS"));
}

}  // namespace
}  // namespace zv
