#include "print/report.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "print/prn_layout.h"
#include "tests/support/golden.h"
#include "tests/support/testing.h"
#include "util/cp852.h"

namespace zv::print {
namespace {
using ::zv::testing::ReadFile;

using ::zv::testing::H;
using ::zv::testing::TempDir;

// "1.234.567" right-aligned in `width`.
std::string Amount(long v, int width) {
  std::string digits = std::to_string(v < 0 ? -v : v);
  std::string s;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) s += '.';
    s += digits[i];
  }
  if (v < 0) s = "-" + s;
  return std::string(static_cast<size_t>(width) - s.size(), ' ') + s;
}

ReportSettings Settings(std::string_view port, std::string_view language,
                        const std::filesystem::path& dir) {
  ReportSettings s;
  s.printer = *PrinterSetup(port, language);
  s.CN = H("Árvíztűrő Tükörfúrógép Kft.");
  s.KDATE = *Date::FromYmd(2024, 3, 15);
  s.directory = dir;
  return s;
}

const char* const kTitle = "Főkönyvi kivonat (próba) 2024. 01-03. hó";  // 40 characters

// A trial-balance-like test report written the way every report is: opening
// strings, a header before the first line and whenever the row passes
// LAPSOR, totals, closing strings, page end.  `fine_print` adds a line at
// 20 characters per inch.
Status SampleReport(ReportRun& run, int lines, bool fine_print) {
  const PrinterSettings& p = run.settings().printer;
  PrintFile& out = run.out();
  ZV_RETURN_IF_ERROR(out.WriteAt(0, 0, run.OpeningControls()));
  long total = 0;
  for (int i = 1; i <= lines; ++i) {
    if (run.NeedsPage()) {
      ZV_RETURN_IF_ERROR(run.FEJ0(H(kTitle)));
      ZV_RETURN_IF_ERROR(out.WriteAt(out.row() + 1, 0, run.VONAL()));
      ZV_RETURN_IF_ERROR(out.WriteAt(out.row() + 1, 0, H("Főkönyvi szám  Megnevezés")));
      ZV_RETURN_IF_ERROR(out.WriteAt(out.row(), run.SH - 9, "Egyenleg"));
      ZV_RETURN_IF_ERROR(out.WriteAt(out.row() + 1, 0, run.VONAL()));
    }
    const long amount = (i % 7 == 0 ? -1 : 1) * (i * 1234567L % 98765432L);
    total += amount;
    ZV_RETURN_IF_ERROR(out.WriteAt(out.row() + 1, 0, std::to_string(3000 + i * 11)));
    ZV_RETURN_IF_ERROR(out.WriteAt(out.row(), 15, H(i % 2 ? "Vevők - belföldi" : "Szállítók ő ű")));
    ZV_RETURN_IF_ERROR(out.WriteAt(out.row(), run.SH - 17, Amount(amount, 17)));
  }
  if (lines > 0) {
    ZV_RETURN_IF_ERROR(out.WriteAt(out.row() + 1, 0, run.VONAL()));
    ZV_RETURN_IF_ERROR(out.WriteAt(out.row() + 1, 0, H("Összesen:")));
    ZV_RETURN_IF_ERROR(out.WriteAt(out.row(), run.SH - 17, Amount(total, 17)));
  }
  if (fine_print) {
    ZV_RETURN_IF_ERROR(out.WriteAt(out.row() + 1, 0, p.CONDELITBE + H("apró betű") + p.ELITBE));
  }
  ZV_RETURN_IF_ERROR(out.WriteAt(out.row() + 1, 0, run.ClosingControls() + p.DUPLEXKI));
  ZV_RETURN_IF_ERROR(run.LAPVEG());
  return run.Close();
}

struct GoldenCase {
  const char* file;  // under tests/print/
  const char* port;
  const char* language;
  int SH;
  int lines;
  bool fine_print;
  int pages;
};

const GoldenCase kGolden[] = {
    {"escp_wide_port_L.prn", "L", "E", 131, 130, false, 3},
    {"escp_medium_port_D.prn", "D", "E", 90, 70, false, 2},
    {"pcl_wide_port_L.prn", "L", "H", 131, 60, false, 2},
    {"pcl_medium_port_D.prn", "D", "H", 90, 70, true, 2},
    {"escp_narrow_port_W.prn", "W", "E", 80, 20, false, 1},
    {"escp_empty_port_1.prn", "1", "E", 131, 0, false, 1},
};

// Byte-for-byte comparison with the golden print files.  ZV_UPDATE_GOLDEN=1
// rewrites them (then read the diff before committing).
TEST(ReportGolden, SampleReportsMatchTheirPrintFiles) {
  const std::filesystem::path golden_dir = std::filesystem::path(ZV_SOURCE_DIR) / "tests" / "print";
  for (const GoldenCase& c : kGolden) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    SavedLists stnames;
    ReportRun run(Settings(c.port, c.language, dir.path()), &stnames);
    run.SH = c.SH;
    ASSERT_TRUE(run.FPRINT("kivona" + run.settings().US).ok());
    ASSERT_TRUE(SampleReport(run, c.lines, c.fine_print).ok());
    ASSERT_EQ(run.path(), dir / "kivona00.prn");
    const std::string bytes = ReadFile(run.path());
    EXPECT_TRUE(testing::MatchesGoldenFile(golden_dir / c.file, bytes));
    EXPECT_EQ(static_cast<int>(ParsePrintFile(bytes).pages.size()), c.pages);
    EXPECT_EQ(run.LAP, c.lines > 0 ? c.pages : 0);
  }
}

// The page model read back from the file: where the header lands for a
// 131-column report and how far the body runs before a page break.
TEST(ReportGolden, WideHeaderColumnsAndPageBreakRow) {
  TempDir dir;
  ReportRun run(Settings("L", "E", dir.path()), nullptr);
  run.SH = 131;
  ASSERT_TRUE(run.FPRINT("kivona00").ok());
  ASSERT_TRUE(SampleReport(run, 130, false).ok());
  const PrnDocument doc = ParsePrintFile(ReadFile(run.path()));
  ASSERT_EQ(doc.pages.size(), 3u);
  const std::vector<std::string> page2 = PageText(doc.pages[1], 120.0 / 7.0);  // condensed pica
  ASSERT_EQ(page2.size(), 62u);
  EXPECT_EQ(page2[0], "");
  EXPECT_EQ(page2[1].find("FŐKÖNYV   Árvíztűrő Tükörfúrógép Kft."), 0u);
  // Columns counted in characters, not bytes of UTF-8.
  const auto column_of = [](const std::string& line, const std::string& what) {
    const size_t at = line.find(what);
    if (at == std::string::npos) return -1;
    int col = 0;
    for (size_t i = 0; i < at; ++i) col += (static_cast<unsigned char>(line[i]) & 0xc0) != 0x80;
    return col;
  };
  EXPECT_EQ(column_of(page2[1], "Lapszám    2"), 118);
  EXPECT_EQ(column_of(page2[2], "2024.03.15"), 120);
  EXPECT_EQ(column_of(page2[3], kTitle), 45);
  // Rows 7 .. LAPSOR + 1 hold the detail lines: the row passed 60 only
  // after a line was printed on row 61.
  const auto detail = [](const std::string& l) { return !l.empty() && std::isdigit(l[0]); };
  EXPECT_TRUE(detail(page2[61])) << page2[61];  // an account number
  EXPECT_TRUE(detail(page2[7])) << page2[7];
  EXPECT_FALSE(detail(page2[5])) << page2[5];
  EXPECT_TRUE(page2[6].starts_with("─")) << page2[6];
}

TEST(Report, FprintMarksWideReportsAndNamesTheFileInLowerCase) {
  TempDir dir;
  SavedLists stnames;
  ReportRun run(Settings("1", "E", dir.path()), &stnames);
  run.SH = 131;
  ASSERT_TRUE(run.FPRINT("KIVONA00").ok());
  EXPECT_EQ(run.path(), dir / "kivona00.prn");
  EXPECT_EQ(stnames.Find("kivona00")->mark, "K");
  ASSERT_TRUE(run.Close().ok());

  run.SH = 99;
  ASSERT_TRUE(run.FPRINT("kivona00").ok());
  EXPECT_EQ(stnames.Find("KIVONA")->mark, "");
  ASSERT_TRUE(run.Close().ok());
  run.SH = 100;
  ASSERT_TRUE(run.FPRINT("kivona00").ok());
  EXPECT_EQ(stnames.Find("KIVONA")->mark, "K");
  ASSERT_TRUE(run.Close().ok());

  // A file left by an earlier program in upper case is rewritten, not doubled.
  std::ofstream(dir / "NAPILI00.PRN") << "old contents";
  ASSERT_TRUE(run.FPRINT("napili00").ok());
  ASSERT_TRUE(run.out().Write("new").ok());
  ASSERT_TRUE(run.Close().ok());
  EXPECT_EQ(run.path(), dir / "NAPILI00.PRN");
  EXPECT_EQ(ReadFile(dir / "NAPILI00.PRN"), "new");
  EXPECT_FALSE(std::filesystem::exists(dir / "napili00.prn"));

  // Print files outside the table mark nothing.
  ASSERT_TRUE(run.FPRINT("osslis00").ok());
  ASSERT_TRUE(run.Close().ok());
  EXPECT_EQ(stnames.Find("osslis00"), nullptr);
}

TEST(Report, SavedListTable) {
  SavedLists stnames;
  ASSERT_EQ(stnames.rows().size(), 23u);
  EXPECT_EQ(stnames.rows()[0].prefix, "SZTUKO");
  EXPECT_EQ(stnames.rows()[15].description, H("Gyűjtökódra gyűjtés"));
  EXPECT_EQ(stnames.rows()[22].prefix, "AFABEV");
  EXPECT_EQ(stnames.rows()[22].description, H("Áfa bevallás lista"));
  for (const auto& r : stnames.rows()) EXPECT_EQ(r.prefix.size(), 6u) << r.prefix;
}

TEST(Report, OpeningAndClosingControlsFollowTheLineWidth) {
  TempDir dir;
  struct Case {
    const char* port;
    const char* language;
    int SH;
    std::string open;
    std::string close;
  };
  const Case cases[] = {
      {"L", "E", 131, "\x1bP\x0f\x1boV", "\x12"},
      {"L", "E", 97, "\x1bP\x0f\x1boV", "\x12"},
      {"L", "E", 96, "\x1bM\x1boV", "\x1bP"},
      {"L", "E", 81, "\x1bM\x1boV", "\x1bP"},
      {"L", "E", 80, "\x1bP\x1boV", ""},
      {"2", "H", 131, "\x1b(s10H\x1b(s16.67H", "\x1b(s10H"},
      {"2", "H", 90, "\x1b(s12H", "\x1b(s10H"},
      {"D", "H", 80, "\x1b(s10H", ""},
  };
  for (const Case& c : cases) {
    ReportRun run(Settings(c.port, c.language, dir.path()), nullptr);
    run.SH = c.SH;
    EXPECT_EQ(run.OpeningControls(), c.open) << c.port << c.language << c.SH;
    EXPECT_EQ(run.ClosingControls(), c.close) << c.port << c.language << c.SH;
  }
}

TEST(Report, VonalIsTheRuleCharacterTimesSh) {
  TempDir dir;
  ReportRun run(Settings("1", "E", dir.path()), nullptr);
  run.SH = 113;
  EXPECT_EQ(run.VONAL(), std::string(113, '\xc4'));
  EXPECT_EQ(Cp852ToUnicode(0xc4), U'─');
}

}  // namespace
}  // namespace zv::print
