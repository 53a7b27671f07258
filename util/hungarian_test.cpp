#include "util/hungarian.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/testing.h"

namespace zv {
namespace {

using ::zv::testing::H;

std::vector<std::string> SortedByKey(std::vector<std::string> utf8_names) {
  std::vector<std::string> names;
  for (const auto& n : utf8_names) names.push_back(H(n));
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return HUNGORD(a) < HUNGORD(b);
  });
  return names;
}

std::vector<std::string> In852(std::vector<std::string> utf8_names) {
  for (auto& n : utf8_names) n = H(n);
  return utf8_names;
}

TEST(Hungord, OrdersNamesAlphabetically) {
  struct Case {
    const char* name;
    std::vector<std::string> given, sorted;
  };
  const Case cases[] = {
      {"a before á, then letter by letter", {"Ádám", "abc", "Ábel"}, {"abc", "Ábel", "Ádám"}},
      {"o ó ö ő", {"őr", "öt", "óra", "ok"}, {"ok", "óra", "öt", "őr"}},
      {"u ú ü ű, e é, i í", {"űr", "ül", "úr", "un", "év", "ez", "ív", "iz"},
       {"ez", "év", "iz", "ív", "un", "úr", "ül", "űr"}},
      {"digits before letters, case ignored", {"Zala", "abc", "12 Kft", "ZZ", "ABD"},
       {"12 Kft", "abc", "ABD", "Zala", "ZZ"}},
      {"double letters are two letters", {"cukor", "csak", "cz"}, {"csak", "cukor", "cz"}},
      {"Ć is an old Á", {"Ćr", "Ab", "Bz"}, {"Ab", "Ćr", "Bz"}},
      {"capital Í sorts with the blanks", {"abc", "Íj", "1"}, {"Íj", "1", "abc"}},
      {"a shorter name first", {"Kovács Bt", "Kovács"}, {"Kovács", "Kovács Bt"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SortedByKey(c.given), In852(c.sorted)) << c.name;
  }
}

TEST(Hungord, KeyHasTheTextsLengthAndItsTrailingBlanks) {
  struct Case {
    std::string text, key;
  };
  const Case cases[] = {
      {"Kft.  ", "KEW   "},
      {"", ""},
      {"   ", "   "},
      {"0189", "0189"},
      {H("aAáÁĆ"), "==>>>"},
      {H("íÍiI"), "I HH"},
      {H("óÓöÖőŐ"), "PPQQRR"},
      {H("úÚüÜűŰ"), "YYZZ[["},
      {"vVwWxXyYzZ", "\\\\]]^^__``"},
      // Punctuation, other letters of the code page and box drawing are blanks.
      {H("a-b/c.ä ß╔č"), "= ? A      "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HUNGORD(c.text), c.key) << "'" << c.text << "'";
  }
}

TEST(HungarianText, DuEscapesAndConvertsAndUdUndoesIt) {
  struct Case {
    std::string cp852, utf8;
  };
  const Case cases[] = {
      {H("Fűzfa & Társa Kft."), "Fűzfa &amp; Társa Kft."},
      {"a<b>c\"d'e", "a&lt;b&gt;c&quot;d&apos;e"},
      {H("ÁRVÍZTŰRŐ tükörfúrógép"), "ÁRVÍZTŰRŐ tükörfúrógép"},
      {"&amp;", "&amp;amp;"},
      {H("ä ß ╔═"), "ä ß ╔═"},  // not only the Hungarian letters
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DU(c.cp852), c.utf8);
    EXPECT_EQ(UD(c.utf8), c.cp852) << c.utf8;
  }
  // Every character of the code page survives the trip.
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(UD(DU(all)), all);
}

TEST(HungarianText, UdResolvesOnlyThePredefinedEntitiesInOnePass) {
  struct Case {
    std::string utf8, cp852;
  };
  const Case cases[] = {
      {"&amp;lt;", "&lt;"},  // resolved once, not twice
      {"&lt;&gt;&quot;&apos;&amp;", "<>\"'&"},
      {"&nbsp; &#233; &AMP; &", "&nbsp; &#233; &AMP; &"},
      {"a &am", "a &am"},
      {"&&lt;", "&<"},
  };
  for (const Case& c : cases) EXPECT_EQ(UD(c.utf8), c.cp852) << c.utf8;
}

TEST(HungarianText, UdNeverFailsOnBadUtf8) {
  struct Case {
    std::string utf8, cp852;
  };
  const Case cases[] = {
      // A Latin-2 byte in a UTF-8 file: one "?" per broken sequence.
      {"Gy\xF5r", "Gy?r"},
      {"Gy\xC5r", "Gy?r"},
      {"\xC5", "?"},
      {"\x80\x80 ok", "?? ok"},
      {"\xED\xA0\x80", "???"},
      // Characters the code page lacks.
      {"5 € – „ok”", "5 ? ? ?ok?"},
      {"Győr\xC3", H("Győr?")},
  };
  for (const Case& c : cases) EXPECT_EQ(UD(c.utf8), c.cp852);
}

TEST(HungarianText, DurFoldsDoubleAcutesAndEscapesOnlyTheAmpersand) {
  EXPECT_EQ(DUR(H("Győr")), "Györ");
  EXPECT_EQ(DUR(H("Fűzfa & Őrség <ŰR> \"x'")), "Füzfa &amp; Örség <ÜR> \"x'");
  EXPECT_EQ(DUR(H("áéíóöúü ÁÉÍÓÖÚÜ")), "áéíóöúü ÁÉÍÓÖÚÜ");
}

TEST(HungarianText, DwWritesIso88592WithTheAmpersandEscaped) {
  struct Case {
    std::string cp852, latin2;
  };
  const Case cases[] = {
      {H("árvíztűrő tükörfúrógép"), "\xE1rv\xEDzt\xFBr\xF5 t\xFCk\xF6rf\xFAr\xF3g\xE9p"},
      {H("ÁRVÍZTŰRŐ TÜKÖRFÚRÓGÉP"), "\xC1RV\xCDZT\xDBR\xD5 T\xDCK\xD6RF\xDAR\xD3G\xC9P"},
      {H("Ćbel & Társa ä"), "\xC1" "bel &amp; T\xE1rsa \xE4"},
      {"<\"'>", "<\"'>"},
      {H("Š ╔═╗"), "\xA9 ???"},  // ISO 8859-2's Š; no box drawing there
  };
  for (const Case& c : cases) EXPECT_EQ(DW(c.cp852), c.latin2);
}

TEST(HungarianText, WdAndKwdReadWindows1250) {
  struct Case {
    std::string win1250, wd, kwd;
  };
  const Case cases[] = {
      {"\xC1rv\xCDzt\xDBr\xD5 \xC9s \xD3\xD6\xDA\xDC", H("ÁrvÍztŰrŐ És ÓÖÚÜ"),
       H("árvíztűrő és óöúü")},
      {"\xE1\xE9\xED\xF3\xF6\xF5\xFA\xFC\xFB", H("áéíóöőúüű"), H("áéíóöőúüű")},
      {"V$R $t", H("VÚR Út"), H("VúR út")},
      // Other capitals keep their case in KWD; the euro sign and typographic
      // quotes have no code page 852 character.
      {"\xC4\x8A BT", H("ÄŠ BT"), H("ÄŠ BT")},
      {"\x80 \x84x\x94", "? ?x?", "? ?x?"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WD(c.win1250), c.wd) << c.win1250;
    EXPECT_EQ(KWD(c.win1250), c.kwd) << c.win1250;
  }
}

}  // namespace
}  // namespace zv
