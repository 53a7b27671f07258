#include "util/decimal.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

namespace zv {
namespace {

Decimal D(std::string_view text) {
  Result<Decimal> r = Decimal::Parse(text);
  EXPECT_TRUE(r.ok()) << text << ": " << r.status().ToString();
  return r.value_or(Decimal());
}

TEST(DecimalParse, AcceptedTexts) {
  struct Case {
    const char* text;
    int64_t units;
    int scale;
  } cases[] = {
      {"0", 0, 0},
      {"   ", 0, 0},
      {"", 0, 0},
      {"  12  ", 12, 0},
      {"-1234.50", -123450, 2},
      {"+7", 7, 0},
      {".5", 5, 1},
      {"-.5", -5, 1},
      {"3.", 3, 0},
      {"0000000000000000000000042", 42, 0},
      {"9223372036854775807", INT64_MAX, 0},
      {"-9223372036854775807", -INT64_MAX, 0},
      // More than eight decimals are rounded half away from zero.
      {"1.123456784", 112345678, 8},
      {"1.123456785", 112345679, 8},
      {"-1.123456785", -112345679, 8},
      {"0.0000000049999", 0, 8},
  };
  for (const Case& c : cases) {
    Result<Decimal> r = Decimal::Parse(c.text);
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.status().ToString();
    EXPECT_EQ(r->units(), c.units) << c.text;
    EXPECT_EQ(r->scale(), c.scale) << c.text;
  }
}

TEST(DecimalParse, RejectedTexts) {
  for (const char* text : {"-", ".", "-.", "1-", "--1", "+-1", "1.2.3", "1,5", "1 2", "12a", "- 5",
                           "1e5", "9223372036854775808", "-9223372036854775808",
                           "123456789012345678901234567890", "99999999999999999999.5"}) {
    Result<Decimal> r = Decimal::Parse(text);
    EXPECT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.status().code(), Code::kBadInput) << text;
  }
}

TEST(DecimalDbf, ParseFieldText) {
  struct Case {
    const char* field;
    int decimals;
    const char* value;
  } cases[] = {
      {"      1234.50", 2, "1234.50"},
      {"     -0.50", 2, "-0.50"},
      {"          ", 2, "0.00"},
      {"", 0, "0"},
      {"   12", 2, "12.00"},       // fewer decimals in the text than the field's
      {"  1.235", 2, "1.24"},      // more: rounded to the field's decimals
      {"0.0049999999996", 2, "0.00"},  // ... in one step
      {"-12345678901234", 0, "-12345678901234"},
  };
  for (const Case& c : cases) {
    Result<Decimal> r = Decimal::ParseDbf(c.field, c.decimals);
    ASSERT_TRUE(r.ok()) << '"' << c.field << "\": " << r.status().ToString();
    EXPECT_EQ(r->ToString(), c.value) << c.field;
    EXPECT_EQ(r->scale(), c.decimals) << c.field;
  }
  for (const char* field : {"********", "  12-", "1 2", "  1,50", "\x01\x02", "  -  "}) {
    Result<Decimal> r = Decimal::ParseDbf(field, 2);
    EXPECT_EQ(r.status().code(), Code::kCorrupt) << field;
  }
}

TEST(DecimalDbf, FieldBytes) {
  struct Case {
    const char* value;
    int width, decimals;
    const char* bytes;  // nullptr: does not fit
  } cases[] = {
      {"1234.5", 10, 2, "   1234.50"},
      {"-1234.5", 10, 2, "  -1234.50"},
      {"0", 6, 2, "  0.00"},
      {"-0.5", 5, 2, "-0.50"},
      {"-0.004", 5, 2, " 0.00"},   // rounds to zero: no sign
      {"2.345", 6, 2, "  2.35"},
      {"-2.345", 6, 2, " -2.35"},
      {"99999", 5, 0, "99999"},
      {"99999.5", 5, 0, nullptr},  // rounds to 100000
      {"-9999", 4, 0, nullptr},    // the sign needs a column too
      {"1234.5", 6, 2, nullptr},
      {"1", 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    Result<std::string> r = D(c.value).ToDbf(c.width, c.decimals);
    if (c.bytes == nullptr) {
      EXPECT_EQ(r.status().code(), Code::kBadInput) << c.value << " in " << c.width;
      continue;
    }
    ASSERT_TRUE(r.ok()) << c.value << ": " << r.status().ToString();
    EXPECT_EQ(*r, c.bytes);
    // What is written reads back as the rounded value.
    EXPECT_EQ(Decimal::ParseDbf(*r, c.decimals).value_or(D("999")), D(c.value).Round(c.decimals));
  }
}

// The in-place writer gives ToDbf's bytes for every value with the field's
// decimals, and writes nothing when the value does not fit or has other
// decimals.
TEST(DecimalDbf, WrittenInPlaceAsToDbfWritesThem) {
  std::mt19937_64 rng(11);
  for (int i = 0; i < 200000; ++i) {
    const int width = 1 + static_cast<int>(rng() % 20);
    const int decimals = static_cast<int>(rng() % (Decimal::kMaxScale + 1));
    int64_t units = static_cast<int64_t>(rng() >> (rng() % 64));
    if (units == INT64_MIN) units = 0;
    if (rng() % 2) units = -units;
    const Decimal d = Decimal::FromUnits(units, decimals);
    std::string bytes(static_cast<size_t>(width), '#');
    const bool written = d.PutDbf(bytes.data(), width, decimals);
    const Result<std::string> want = d.ToDbf(width, decimals);
    ASSERT_EQ(written, want.ok()) << units << " " << width << "," << decimals;
    ASSERT_EQ(bytes, written ? *want : std::string(static_cast<size_t>(width), '#'))
        << units << " " << width << "," << decimals;
  }
  char bytes[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
  EXPECT_FALSE(D("1.5").PutDbf(bytes, 8, 2));  // one decimal, not two
  EXPECT_EQ(std::string(bytes, 8), "########");
}

TEST(DecimalRound, HalfAwayFromZero) {
  struct Case {
    const char* value;
    int decimals;
    const char* rounded;
    const char* truncated;
  } cases[] = {
      {"2.5", 0, "3", "2"},
      {"-2.5", 0, "-3", "-2"},
      {"2.4999", 0, "2", "2"},
      {"-2.4999", 0, "-2", "-2"},
      {"1.005", 2, "1.01", "1.00"},
      {"-1.005", 2, "-1.01", "-1.00"},
      {"1.5", 3, "1.500", "1.500"},
      {"1250", -2, "1300", "1200"},
      {"-1250", -2, "-1300", "-1200"},
      {"1249.99", -2, "1200", "1200"},
      {"149.6", -2, "100", "100"},
      {"-5", -1, "-10", "0"},
      {"4", -1, "0", "0"},
      {"9223372036854775807", -30, "0", "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(D(c.value).Round(c.decimals).ToString(), c.rounded) << c.value << " " << c.decimals;
    EXPECT_EQ(D(c.value).Truncate(c.decimals).ToString(), c.truncated) << c.value << " " << c.decimals;
  }
  EXPECT_EQ(D("2.5").ToInt(), 3);
  EXPECT_EQ(D("-2.5").ToInt(), -3);
  EXPECT_EQ(D("-2.49").ToInt(), -2);
  EXPECT_EQ(D("1234.5").ToString(2), "1234.50");
  EXPECT_EQ(D("-0.125").ToString(2), "-0.13");
  EXPECT_EQ(D("-0.001").ToString(2), "0.00");
  EXPECT_EQ(D("0.05").ToString(), "0.05");
  EXPECT_EQ(D("-0.5").ToString(), "-0.5");
}

TEST(DecimalArithmetic, ExactResults) {
  struct Case {
    const char* a;
    char op;
    const char* b;
    const char* result;  // ToString() of the result
  } cases[] = {
      {"0.1", '+', "0.2", "0.3"},
      {"1.25", '+', "-3", "-1.75"},
      {"1000000.01", '-', "0.02", "999999.99"},
      {"1.5", '*', "1.5", "2.25"},
      {"-12.34", '*', "0.5", "-6.170"},
      {"1.23456789", '*', "1.1", "1.35802468"},   // 9 decimals rounded to 8
      {"10", '/', "4", "2.50000000"},
      {"2", '/', "3", "0.66666667"},
      {"-2", '/', "3", "-0.66666667"},
      {"1", '/', "0", "0"},
      {"0", '/', "0", "0"},
      {"123.45", '/', "0.00", "0"},
      // A quotient too large for eight decimals keeps fewer.
      {"90000000000000", '/', "0.001", "90000000000000000.00"},
      // A sum of the same decimals beyond the 64-bit count keeps fewer.
      {"92233720368547758.00", '+', "0.10", "92233720368547758.1"},
      {"-92233720368547758.00", '-', "0.10", "-92233720368547758.1"},
  };
  for (const Case& c : cases) {
    Decimal a = D(c.a), b = D(c.b), r;
    switch (c.op) {
      case '+': r = a + b; break;
      case '-': r = a - b; break;
      case '*': r = a * b; break;
      case '/': r = a / b; break;
    }
    EXPECT_EQ(r.ToString(), c.result) << c.a << ' ' << c.op << ' ' << c.b;
  }
  EXPECT_EQ(Decimal::Divide(D("10"), D("3"), 2).ToString(), "3.33");
  EXPECT_EQ(Decimal::Divide(D("-20"), D("3"), 0).ToString(), "-7");
  EXPECT_EQ(Decimal::Divide(D("14960"), D("100"), -2).ToString(), "100");
  EXPECT_EQ(Decimal::Divide(D("5"), D("0"), 2).ToString(), "0");
  // A result too wide for all its decimals gives some up rather than fail.
  EXPECT_EQ((D("10000000000.00000001") * D("100")).ToString(), "1000000000000.000001");
  EXPECT_EQ((Decimal::FromUnits(INT64_MAX / 10, 0) + D("0.01")).ToString(), "922337203685477580.0");
}

TEST(DecimalArithmetic, OverflowIsAProgrammingError) {
  Decimal max = Decimal::FromUnits(INT64_MAX, 0);
  EXPECT_THROW(max + Decimal::FromInt(1), std::overflow_error);
  EXPECT_THROW(-max - Decimal::FromInt(1), std::overflow_error);
  EXPECT_THROW(max * Decimal::FromInt(2), std::overflow_error);
  EXPECT_THROW(Decimal::FromUnits(1, 9), std::invalid_argument);
  EXPECT_THROW(Decimal::FromUnits(INT64_MIN, 0), std::overflow_error);
  EXPECT_EQ((max - Decimal::FromInt(1)).units(), INT64_MAX - 1);
}

TEST(DecimalCompare, AcrossScales) {
  EXPECT_EQ(D("1.50"), D("1.5"));
  EXPECT_EQ(D("-0.000"), D("0"));
  EXPECT_NE(D("1.5"), D("1.05"));
  EXPECT_LT(D("1.49999999"), D("1.5"));
  EXPECT_GT(D("-1.4"), D("-1.41"));
  EXPECT_LT(D("-92233720368547758.07"), D("0.00000001"));
  EXPECT_GT(D("92233720368547758.07"), D("92233720368547758"));
  EXPECT_EQ(D("-2").Abs(), D("2.0"));
  EXPECT_EQ(D("-0.01").Sign(), -1);
  EXPECT_DOUBLE_EQ(D("-1234.25").ToDouble(), -1234.25);
}

}  // namespace
}  // namespace zv
