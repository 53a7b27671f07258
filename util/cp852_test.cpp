#include "util/cp852.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/testing.h"

namespace zv {
namespace {

using ::zv::testing::H;

std::string AllBytes() {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  return all;
}

TEST(Cp852, WholeCodePageRoundTripsThroughUtf8) {
  const std::string all = AllBytes();
  const std::string utf8 = Cp852ToUtf8(all);
  auto back = Utf8ToCp852(utf8);
  ASSERT_TRUE(back.ok()) << back.status().ToString();
  EXPECT_EQ(*back, all);
}

TEST(Cp852, LettersBoxDrawingAndShadesHaveTheirUnicodeForms) {
  struct Case {
    unsigned char byte;
    const char* utf8;
  };
  const Case cases[] = {
      {0xA0, "á"}, {0xB5, "Á"}, {0x82, "é"}, {0x90, "É"}, {0xA1, "í"}, {0xD6, "Í"},
      {0xA2, "ó"}, {0xE0, "Ó"}, {0x94, "ö"}, {0x99, "Ö"}, {0x8B, "ő"}, {0x8A, "Ő"},
      {0xA3, "ú"}, {0xE9, "Ú"}, {0x81, "ü"}, {0x9A, "Ü"}, {0xFB, "ű"}, {0xEB, "Ű"},
      {0x8F, "Ć"}, {0x84, "ä"}, {0xE1, "ß"},
      {0xB0, "░"}, {0xB1, "▒"}, {0xB2, "▓"}, {0xDB, "█"}, {0xDC, "▄"}, {0xDF, "▀"},
      {0xB3, "│"}, {0xC4, "─"}, {0xDA, "┌"}, {0xBF, "┐"}, {0xC0, "└"}, {0xD9, "┘"},
      {0xC5, "┼"}, {0xBA, "║"}, {0xCD, "═"}, {0xC9, "╔"}, {0xBB, "╗"}, {0xC8, "╚"},
      {0xBC, "╝"}, {0xCE, "╬"}, {0xFE, "■"}, {0xFF, "\u00A0"}, {0x41, "A"}, {0x00, ""},  // the empty literal stands for NUL
  };
  for (const Case& c : cases) {
    const std::string byte(1, static_cast<char>(c.byte));
    const std::string expected = c.byte == 0 ? std::string(1, '\0') : std::string(c.utf8);
    EXPECT_EQ(Cp852ToUtf8(byte), expected) << "byte " << int{c.byte};
    auto back = Utf8ToCp852(expected);
    ASSERT_TRUE(back.ok()) << back.status().ToString();
    EXPECT_EQ(*back, byte) << c.utf8;
  }
}

// Each broken input, where it breaks, and how much of it BestEffort replaces.
struct BadUtf8 {
  const char* name;
  std::string input;
  size_t offset;
  const char* reason;
  std::string best_effort;
};

TEST(Cp852, InvalidUtf8IsBadInputNamingTheOffset) {
  const BadUtf8 cases[] = {
      {"truncated 2-byte at end", "ab\xC3", 2, "truncated", "ab?"},
      {"truncated 3-byte before ASCII", "x\xE2\x82y", 1, "truncated", "x?y"},
      {"truncated 4-byte at end", "\xF0\x9F\x98", 0, "truncated", "?"},
      {"over-long slash", "a\xC0\xAF", 1, "over-long", "a??"},
      {"over-long 3-byte", "\xE0\x80\xAF!", 0, "over-long", "???" "!"},
      {"over-long 4-byte", "\xF0\x80\x80\x80", 0, "over-long", "????"},
      {"high surrogate", "ok\xED\xA0\x80", 2, "surrogate", "ok???"},
      {"low surrogate", "\xED\xBF\xBF", 0, "surrogate", "???"},
      {"stray continuation", "x\x80y", 1, "stray continuation", "x?y"},
      {"stray after a letter", "\xC3\xA1\xA1", 2, "stray continuation", "\xA0?"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0, "above U+10FFFF", "????"},
      {"never a lead byte", "\xF5\x80", 0, "above U+10FFFF", "??"},
      {"0xFF", "a\xFF", 1, "never starts", "a?"},
  };
  for (const BadUtf8& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = Utf8ToCp852(c.input);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.status().code(), Code::kBadInput);
    EXPECT_NE(r.status().message().find("invalid UTF-8 at byte " + std::to_string(c.offset)),
              std::string::npos)
        << r.status().message();
    EXPECT_NE(r.status().message().find(c.reason), std::string::npos) << r.status().message();
    // Replacing characters the code page lacks does not excuse broken UTF-8.
    EXPECT_FALSE(Utf8ToCp852Lossy(c.input).ok());
    EXPECT_EQ(Utf8ToCp852BestEffort(c.input), c.best_effort);
  }
}

TEST(Cp852, CharactersOutsideTheCodePage) {
  const std::string text = "ár: 5 € – kész";
  auto strict = Utf8ToCp852(text);
  ASSERT_FALSE(strict.ok());
  EXPECT_EQ(strict.status().code(), Code::kBadInput);
  EXPECT_NE(strict.status().message().find("U+20AC at byte 7"), std::string::npos)
      << strict.status().message();
  EXPECT_EQ(*Utf8ToCp852Lossy(text), H("ár: 5 ? ? kész"));
  EXPECT_EQ(Utf8ToCp852BestEffort(text, '_'), H("ár: 5 _ _ kész"));
  // Four-byte characters decode (and have no form here).
  EXPECT_EQ(Utf8ToCp852BestEffort("a\xF0\x9F\x98\x80" "b"), "a?b");
}

TEST(Cp852, CaseMapsEveryLetterWithAPairAndNothingElse) {
  const std::string lower = H(
      "abcdefghijklmnopqrstuvwxyz"
      "áéíóöőúüű"
      "âäůćçłëîĺôľśťčąžęźşżăđďěńňšŕýţř");
  const std::string upper = H(
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
      "ÁÉÍÓÖŐÚÜŰ"
      "ÂÄŮĆÇŁËÎĹÔĽŚŤČĄŽĘŹŞŻĂĐĎĚŃŇŠŔÝŢŘ");
  ASSERT_EQ(lower.size(), upper.size());
  ASSERT_EQ(lower.size(), 66u);
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const size_t in_lower = lower.find(static_cast<char>(byte));
    const size_t in_upper = upper.find(static_cast<char>(byte));
    const unsigned char want_upper =
        in_lower == std::string::npos ? byte : static_cast<unsigned char>(upper[in_lower]);
    const unsigned char want_lower =
        in_upper == std::string::npos ? byte : static_cast<unsigned char>(lower[in_upper]);
    EXPECT_EQ(Cp852Upper(byte), want_upper) << "byte " << b;
    EXPECT_EQ(Cp852Lower(byte), want_lower) << "byte " << b;
  }
}

TEST(Cp852, HungarianLettersInTheSingleByteCodePages) {
  // The same bytes in ISO 8859-2 and Windows-1250.
  const std::string hungarian = H("áÁéÉíÍóÓöÖőŐúÚüÜűŰä");
  const std::string latin2 =
      "\xE1\xC1\xE9\xC9\xED\xCD\xF3\xD3\xF6\xD6\xF5\xD5\xFA\xDA\xFC\xDC\xFB\xDB\xE4";
  for (Charset cs : {Charset::kIso8859_2, Charset::kWindows1250}) {
    SCOPED_TRACE(static_cast<int>(cs));
    auto out = Cp852ToCharset(hungarian, cs);
    ASSERT_TRUE(out.ok()) << out.status().ToString();
    EXPECT_EQ(*out, latin2);
    auto back = CharsetToCp852(latin2, cs);
    ASSERT_TRUE(back.ok()) << back.status().ToString();
    EXPECT_EQ(*back, hungarian);
  }
  // Where the two differ: Š Ś ź and the Windows-only characters.
  EXPECT_EQ(*Cp852ToCharset(H("ŠŚź"), Charset::kIso8859_2), "\xA9\xA6\xBC");
  EXPECT_EQ(*Cp852ToCharset(H("ŠŚź"), Charset::kWindows1250), "\x8A\x8C\x9F");
  EXPECT_EQ(*CharsetToCp852("\xAB\xBB", Charset::kWindows1250), H("«»"));
  EXPECT_EQ(CharsetToCp852Lossy("\x80 \x84\x93\x96 \x81", Charset::kWindows1250), "? ??? ?");
}

TEST(Cp852, SingleByteCodePagesRoundTripWhatMapsAndRefuseTheRest) {
  for (Charset cs : {Charset::kIso8859_2, Charset::kWindows1250}) {
    SCOPED_TRACE(static_cast<int>(cs));
    // Every code page 852 byte either survives the trip there and back or
    // has no form there at all.
    int mapped = 0;
    for (int b = 0; b < 256; ++b) {
      const std::string one(1, static_cast<char>(b));
      auto there = Cp852ToCharset(one, cs);
      if (!there.ok()) {
        EXPECT_EQ(Cp852ToCharsetLossy(one, cs), "?");
        continue;
      }
      ++mapped;
      auto back = CharsetToCp852(*there, cs);
      ASSERT_TRUE(back.ok()) << "byte " << b;
      EXPECT_EQ(*back, one) << "byte " << b;
    }
    // ASCII, the 40 non-ASCII case pairs, ß, and the shared signs (§ ¨ ° ´ ¸
    // ˘ ˛ ˇ ˝ ˙ × ÷ ¤ SHY NBSP, plus « » ¬ in Windows-1250).
    EXPECT_EQ(mapped, cs == Charset::kIso8859_2 ? 128 + 80 + 1 + 15 : 128 + 80 + 1 + 18);
  }
  auto box = Cp852ToCharset(H("ab╔═"), Charset::kIso8859_2);
  ASSERT_FALSE(box.ok());
  EXPECT_EQ(box.status().code(), Code::kBadInput);
  EXPECT_NE(box.status().message().find("U+2554 at byte 2"), std::string::npos)
      << box.status().message();
  auto euro = CharsetToCp852("12 \x80", Charset::kWindows1250);
  ASSERT_FALSE(euro.ok());
  EXPECT_NE(euro.status().message().find("at byte 3"), std::string::npos) << euro.status().message();
}

}  // namespace
}  // namespace zv
