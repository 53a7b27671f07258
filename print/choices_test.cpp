#include "print/choices.h"

#include <gtest/gtest.h>

#include "print/progress_bar.h"
#include "tests/support/testing.h"

namespace zv::print {
namespace {

using ::zv::testing::H;

// Answers every question with `answer` and records what was asked.
struct Script {
  int answer = 0;
  std::vector<std::string> captions;
  std::vector<std::vector<std::string>> options;
  std::vector<int> defaults;
  ChoiceAsker asker() {
    return [this](std::string_view caption, const std::vector<std::string>& opts, int def) {
      captions.emplace_back(caption);
      options.push_back(opts);
      defaults.push_back(def);
      return answer;
    };
  }
};

TEST(Choices, AnyomkerSetsOneTargetAndEscNone) {
  struct Case {
    int answer;
    bool ANYOM, KEPRE, PDFBE;
  };
  for (const Case& c : {Case{1, true, false, false}, Case{2, false, true, false},
                        Case{3, false, false, true}, Case{0, false, false, false}}) {
    Script s{c.answer};
    const Target t = ANYOMKER(s.asker());
    EXPECT_EQ(t.ANYOM, c.ANYOM) << c.answer;
    EXPECT_EQ(t.KEPRE, c.KEPRE) << c.answer;
    EXPECT_EQ(t.PDFBE, c.PDFBE) << c.answer;
    ASSERT_EQ(s.options.size(), 1u);
    EXPECT_EQ(s.options[0], (std::vector<std::string>{H("Nyomtatóra"), H("Képernyőre"), "PDF-be"}));
    EXPECT_EQ(s.defaults[0], 2);
    EXPECT_EQ(s.captions[0], "");
  }
}

TEST(Choices, NyelvAndDevkiAskOnlyWhenTheCompanyNeedsIt) {
  Script yes{1};
  EXPECT_EQ(NYELV(true, yes.asker()), "2");
  EXPECT_EQ(yes.captions.back(), H("A idegen nyelvü kiíratás:"));
  EXPECT_EQ(yes.defaults.back(), 2);
  EXPECT_TRUE(DEVKI(true, yes.asker()));
  EXPECT_EQ(yes.captions.back(), H("Devizában kiírás:"));

  Script no{2}, esc{0};
  EXPECT_EQ(NYELV(true, no.asker()), "");
  EXPECT_FALSE(DEVKI(true, esc.asker()));

  Script never{1};
  EXPECT_EQ(NYELV(false, never.asker()), "");
  EXPECT_FALSE(DEVKI(false, never.asker()));
  EXPECT_TRUE(never.captions.empty());
}

TEST(Choices, Reszek) {
  struct Case {
    const char* value;
    const char* pattern;
    const char* result;
    bool match;
  };
  const Case cases[] = {
      {"12345678", "1?3", "1?3", true},
      {"12345678", "13", "12", false},
      {"3841    ", "38??", "38??", true},
      {"3941    ", "38??", "39??", false},
      {"12345678", "", "", true},
      {"1", "1?", "1", false},  // a shorter value never matches
      {"", "?", "", false},
  };
  for (const Case& c : cases) {
    const std::string r = RESZEK(c.value, c.pattern);
    EXPECT_EQ(r, c.result) << c.value << " / " << c.pattern;
    EXPECT_EQ(r == c.pattern, c.match) << c.value << " / " << c.pattern;
  }
}

TEST(Choices, F9beAndEgysneve) {
  std::string key, text;
  EXPECT_TRUE(F9BE("  3841    ", [&](std::string_view k, std::string t) {
    key = std::string(k);
    text = std::move(t);
  }));
  EXPECT_EQ(key, "F9");
  EXPECT_EQ(text, "3841");

  const UnitNameLookup lookup = [](std::string_view code) -> std::optional<std::string> {
    if (code == "01") return H("Budapesti telep   ");
    if (code == "02") return std::string("    ");
    return std::nullopt;
  };
  EXPECT_EQ(EGYSNEVE(true, "01", "Egység", lookup), H("Budapesti telep"));
  EXPECT_EQ(EGYSNEVE(true, "02", "Egység", lookup), "Egység");  // empty name
  EXPECT_EQ(EGYSNEVE(true, "09", "Egység", lookup), "Egység");  // unknown code
  EXPECT_EQ(EGYSNEVE(true, "  ", "Egység", lookup), "Egység");  // no code given
  EXPECT_EQ(EGYSNEVE(false, "01", "Egység", lookup), "Egység");  // no units kept
}

struct Painter : ProgressPainter {
  std::vector<int> fills;
  int opened = 0, closed = 0;
  ProgressGeometry geometry;
  std::string title;
  void Open(const ProgressGeometry& g, const std::string& t) override {
    ++opened;
    geometry = g;
    title = t;
  }
  void Fill(const ProgressGeometry&, int blocks) override { fills.push_back(blocks); }
  void Close(const ProgressGeometry&) override { ++closed; }
};

TEST(ProgressBar, BlocksGrowToFiftyOneAndStayThere) {
  Painter painter;
  ProgressBar bar(24, &painter);
  bar.SEQBCREAT(" Irogatok ...", 100);
  EXPECT_EQ(painter.title, " Irogatok ...");
  EXPECT_EQ(painter.geometry.top, 21);
  EXPECT_EQ(painter.geometry.bar_row, 22);
  EXPECT_EQ(painter.geometry.bottom, 23);
  EXPECT_EQ(bar.blocks(), 0);

  std::vector<int> seen;
  for (int i = 1; i <= 130; ++i) {
    EXPECT_EQ(bar.SEQBAR(i), i);  // the argument comes back unchanged
    seen.push_back(bar.blocks());
  }
  EXPECT_EQ(seen[0], 1);    // 1 %: INT(0.5 + 1)
  EXPECT_EQ(seen[1], 2);    // 2 %: INT(1 + 1)
  EXPECT_EQ(seen[48], 25);  // 49 %
  EXPECT_EQ(seen[49], 26);  // 50 %
  EXPECT_EQ(seen[99], 51);  // 100 %
  EXPECT_EQ(seen[129], 51);  // past the total
  EXPECT_EQ(bar.percentage(), 100.0);
  // Drawn once per change of the block count, never past the track.
  EXPECT_EQ(painter.fills.size(), 51u);
  EXPECT_EQ(painter.fills.back(), 51);
  bar.SEQBDEL();
  EXPECT_EQ(painter.closed, 1);

  // A total of 0 (an empty table) shows a full bar at the first step.
  bar.SEQBCREAT("", 0);
  EXPECT_EQ(bar.SEQBAR(std::string("kulcs")), "kulcs");
  EXPECT_EQ(bar.blocks(), 51);
  bar.SEQBDEL();
  bar.SEQBDEL();  // a second delete restores nothing twice
  EXPECT_EQ(painter.closed, 2);

  ProgressBar headless(29, nullptr);  // works without a console
  headless.SEQBCREAT("x", 3);
  headless.SEQBAR(1);
  EXPECT_EQ(headless.blocks(), 17);  // 33.3 %: INT(16.67 + 1)
}

}  // namespace
}  // namespace zv::print
