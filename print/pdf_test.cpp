#include "print/pdf.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "print/pdf_batch.h"
#include "print/prn_layout.h"
#include "tests/support/testing.h"
#include "util/cp852.h"

namespace zv::print {
namespace {
using ::zv::testing::WriteFile;

using ::zv::testing::H;
using ::zv::testing::RunProgram;
using ::zv::testing::TempDir;

// The page count a PDF declares in its page tree.
int ReadPdfPages(const std::filesystem::path& pdf) {
  std::ifstream in(pdf, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  const std::string s = ss.str();
  const size_t at = s.find("/Type /Pages");
  if (at == std::string::npos) return -1;
  const size_t count = s.find("/Count ", at);
  return count == std::string::npos ? -1 : std::atoi(s.c_str() + count + 7);
}

bool HaveProgram(const std::string& name) {
  return RunProgram({"sh", "-c", "command -v " + name + " >/dev/null"}) == 0;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The pages of pdftotext -layout, each without blank lines.
std::vector<std::vector<std::string>> PdfText(const std::filesystem::path& pdf) {
  std::string out;
  EXPECT_EQ(RunProgram({"pdftotext", "-layout", pdf.string(), "-"}, &out), 0);
  std::vector<std::vector<std::string>> pages;
  size_t start = 0;
  for (;;) {
    const size_t ff = out.find('\f', start);
    const std::string page = out.substr(start, ff == std::string::npos ? std::string::npos : ff - start);
    std::vector<std::string> lines;
    for (auto& l : SplitLines(page)) {
      if (!l.empty()) lines.push_back(l);
    }
    if (ff == std::string::npos) {
      if (!lines.empty()) pages.push_back(lines);
      break;
    }
    pages.push_back(lines);
    start = ff + 1;
  }
  return pages;
}

// Two pages of Hungarian text in boxes, written the way the print device
// writes: opening control strings on row 0, CR LF per row, form feed + CR.
const std::vector<std::vector<std::string>> kPages = {
    {"FŐKÖNYV   Árvíztűrő Tükörfúrógép Kft.                    Lapszám    1",
     "                                                                   2024.03.15",
     "┌──────────┬────────────────────────────┬─────────────┐",
     "│ Főkönyv  │ Megnevezés                 │    Egyenleg │",
     "├──────────┼────────────────────────────┼─────────────┤",
     "│ 311      │ Vevők (belföldi)           │  125.000,00 │",
     "│ 454      │ Szállítók - ő ű Ő Ű é á    │   -3.210,50 │",
     "└──────────┴────────────────────────────┴─────────────┘"},
    {"FŐKÖNYV   Árvíztűrő Tükörfúrógép Kft.                    Lapszám    2",
     "╔════════╗ ░▒▓█ ß ÄäÖöÜü Čč Řř Šš Žž Ľľ Łł Ńń Ťť Ďď ĺ",
     "║ Összes ║ 9.876.543,21",
     "╚════════╝"},
};

std::string TwoPagePrintFile() {
  std::string prn = "\x1bP";  // 10 characters per inch
  for (size_t p = 0; p < kPages.size(); ++p) {
    if (p > 0) prn += "\f\r";
    for (const auto& line : kPages[p]) prn += "\r\n" + H(line);
  }
  prn += "\r\n\x12\f\r";
  return prn;
}

TEST(Pdf, HungarianTextAndBoxRulesComeBackPageForPage) {
  if (!HaveProgram("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) not installed";
  TempDir dir;
  const auto prn = dir / "kivona00.prn";
  WriteFile(prn, TwoPagePrintFile());
  ASSERT_EQ(PdfPathFor(prn), dir / "kivona00.pdf");
  ASSERT_TRUE(ConvertPrintFile(prn, PdfPathFor(prn)).ok());

  // Only the glyphs used are embedded.
  EXPECT_LT(std::filesystem::file_size(dir / "kivona00.pdf"), 60000u);
  const auto pages = PdfText(dir / "kivona00.pdf");
  ASSERT_EQ(pages.size(), kPages.size());
  for (size_t p = 0; p < pages.size(); ++p) {
    EXPECT_EQ(pages[p], kPages[p]) << "page " << p + 1;
  }
  // Nothing but the PDF is left beside the print file.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 2);
}

// Grey levels of a page rendered by pdftoppm at 72 dpi.
struct Raster {
  int width = 0;
  int height = 0;
  std::string pixels;
  unsigned char at(int x, int y) const {
    return static_cast<unsigned char>(pixels[static_cast<size_t>(y) * width + x]);
  }
};

Raster Render(const std::filesystem::path& pdf, const std::filesystem::path& out_base) {
  EXPECT_EQ(RunProgram({"pdftoppm", "-gray", "-r", "72", "-f", "1", "-l", "1", "-singlefile",
                        pdf.string(), out_base.string()}),
            0);
  std::ifstream in(out_base.string() + ".pgm", std::ios::binary);
  Raster r;
  std::string magic;
  int maxval = 0;
  in >> magic >> r.width >> r.height >> maxval;
  in.get();
  r.pixels.resize(static_cast<size_t>(r.width) * r.height);
  in.read(r.pixels.data(), static_cast<std::streamsize>(r.pixels.size()));
  EXPECT_EQ(magic, "P5");
  return r;
}

TEST(Pdf, BoxRulesAreDrawnAsUnbrokenLines) {
  if (!HaveProgram("pdftoppm")) GTEST_SKIP() << "pdftoppm (poppler-utils) not installed";
  TempDir dir;
  // A 60-character rule on row 1 and a vertical bar on rows 2-11.
  std::string prn = "\x1bP\r\n" + std::string(60, '\xc4');
  for (int r = 0; r < 10; ++r) prn += "\r\n" + std::string(10, ' ') + "\xb3";
  prn += "\f\r";
  WriteFile(dir / "rule.prn", prn);
  ASSERT_TRUE(ConvertPrintFile(dir / "rule.prn", dir / "rule.pdf").ok());
  const Raster r = Render(dir / "rule.pdf", dir / "page");
  ASSERT_GT(r.width, 500);

  // Some pixel row crosses the whole rule (60 characters at 10 cpi = 6 in)
  // with dark pixels only.
  const int x0 = 9 + 2;
  const int x1 = 9 + 6 * 72 - 2;
  bool horizontal = false;
  for (int y = 0; y < 60 && !horizontal; ++y) {
    bool dark = true;
    for (int x = x0; x <= x1 && dark; ++x) dark = r.at(x, y) < 128;
    horizontal = dark;
  }
  EXPECT_TRUE(horizontal) << "no unbroken horizontal rule";

  // Some pixel column runs down through all ten rows of the bar.
  const int top = 18 + 2 * 12 + 2;
  const int bottom = 18 + 12 * 12 - 2;
  bool vertical = false;
  for (int x = 9 + 72; x < 9 + 72 + 8 && !vertical; ++x) {
    bool dark = true;
    for (int y = top; y <= bottom && dark; ++y) dark = r.at(x, y) < 128;
    vertical = dark;
  }
  EXPECT_TRUE(vertical) << "no unbroken vertical rule";
}

TEST(Pdf, OrientationFollowsTheWidestLineAtItsPitch) {
  auto font = TrueTypeFont::Load(ReportFontPath());
  ASSERT_TRUE(font.ok()) << font.status().ToString();
  struct Case {
    const char* name;
    std::string prn;
    bool landscape;
  };
  const std::string x80(80, 'x');
  const std::string x131(131, 'x');
  const std::string x132(132, 'x');
  const Case cases[] = {
      {"80 at 10 cpi", "\x1bP\r\n" + x80, false},
      {"131 condensed ESC/P (17.14 cpi)", "\x1bP\x0f\r\n" + x131 + "\x12", false},
      {"132 condensed PCL (16.67 cpi)", "\x1b(s10H\x1b(s16.67H\r\n" + x132, false},
      {"136 condensed PCL", "\x1b(s16.67H\r\n" + std::string(136, 'x'), true},
      {"131 after condensed off", "\x0f\x12\r\n" + x131, true},
      {"96 elite", "\x1bM\r\n" + std::string(96, 'x'), false},
      {"97 elite", "\x1bM\r\n" + std::string(97, 'x'), true},
      {"90 elite", "\x1b(s12H\r\n" + std::string(90, 'x'), false},
  };
  for (const auto& c : cases) {
    PdfLayout layout;
    PrintFileToPdf(c.prn, *font, &layout);
    EXPECT_EQ(layout.landscape, c.landscape) << c.name;
    EXPECT_EQ(layout.pages, 1) << c.name;
  }
}

TEST(Pdf, MissingOrUnreadablePrintFileIsAClearError) {
  TempDir dir;
  Status s = ConvertPrintFile(dir / "nincs00.prn", dir / "nincs00.pdf");
  EXPECT_EQ(s.code(), Code::kNotFound);
  EXPECT_NE(s.message().find("nincs00.prn"), std::string::npos) << s.message();
  EXPECT_FALSE(std::filesystem::exists(dir / "nincs00.pdf"));

  std::filesystem::create_directory(dir / "mappa.prn");
  s = ConvertPrintFile(dir / "mappa.prn", dir / "mappa.pdf");
  EXPECT_EQ(s.code(), Code::kIo);
  EXPECT_NE(s.message().find("mappa.prn"), std::string::npos) << s.message();

  WriteFile(dir / "ok.prn", "x\f\r");
  s = ConvertPrintFile(dir / "ok.prn", dir / "ok.pdf", dir / "no-such-font.ttf");
  EXPECT_EQ(s.code(), Code::kNotFound);
  EXPECT_FALSE(std::filesystem::exists(dir / "ok.pdf"));
}

TEST(Pdf, ReportFontHasEveryCodePage852Character) {
  auto font = TrueTypeFont::Load(ReportFontPath());
  ASSERT_TRUE(font.ok()) << font.status().ToString();
  EXPECT_TRUE(font->fixed_pitch());
  for (int b = 0x21; b <= 0xfe; ++b) {
    if (b == 0x7f) continue;
    const char32_t cp = Cp852ToUnicode(static_cast<unsigned char>(b));
    EXPECT_NE(font->GlyphOf(cp), 0) << "byte 0x" << std::hex << b;
  }
}

TEST(Pdf, PdfNameIsTheBaseNameWithPdf) {
  EXPECT_EQ(PdfPathFor("/k/22/kivona00.prn"), "/k/22/kivona00.pdf");
  EXPECT_EQ(PdfPathFor("/k/22/KIVONA00.PRN"), "/k/22/KIVONA00.pdf");
  EXPECT_EQ(PdfPathFor("lista"), "lista.pdf");
  EXPECT_EQ(PdfPathFor("a.b.txt"), "a.b.txt.pdf");
}

}  // namespace
}  // namespace zv::print

namespace zv::print {
namespace {

TEST(PdfBatch, ConvertsBesideThePrintFileOrToTheNamedPdf) {
  TempDir dir;
  WriteFile(dir / "napili00.prn", TwoPagePrintFile());
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(PdfBatchMain({(dir / "napili00.prn").string()}), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), (dir / "napili00.pdf").string() + "\n");
  EXPECT_EQ(ReadPdfPages(dir / "napili00.pdf"), 2);

  ::testing::internal::CaptureStdout();
  EXPECT_EQ(PdfBatchMain({(dir / "napili00.prn").string(), (dir / "masik.pdf").string()}), 0);
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::filesystem::exists(dir / "masik.pdf"));
}

TEST(PdfBatch, BadArgumentsAndMissingFiles) {
  TempDir dir;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(PdfBatchMain({}), 2);
  EXPECT_EQ(PdfBatchMain({"a.prn", "b.pdf", "c"}), 2);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("usage: zarevov --batch pdf"), std::string::npos);

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(PdfBatchMain({(dir / "nincs00.prn").string()}), 1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("nincs00.prn: no such print file"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(dir / "nincs00.pdf"));

  // The PDF's directory does not exist: nothing is left behind either.
  WriteFile(dir / "x.prn", "x\f\r");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(PdfBatchMain({(dir / "x.prn").string(), (dir / "nincs" / "x.pdf").string()}), 1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("cannot create the PDF"), std::string::npos);

  // The print file named as the PDF as well: refused, the print file kept.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(PdfBatchMain({(dir / "x.prn").string(), (dir / "." / "x.prn").string()}), 2);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("would replace the print file"), std::string::npos);
  std::ifstream kept(dir / "x.prn", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "x\f\r");
}

}  // namespace
}  // namespace zv::print

namespace zv::print {
namespace {

TEST(TrueType, SubsetIsAFontWithTheSameGlyphNumbers) {
  TempDir dir;
  auto font = TrueTypeFont::Load(ReportFontPath());
  ASSERT_TRUE(font.ok());
  const std::set<uint16_t> glyphs = {font->GlyphOf(U'Ő'), font->GlyphOf(U'─'), font->GlyphOf(U'a')};
  WriteFile(dir / "sub.ttf", font->Subset(glyphs));
  auto sub = TrueTypeFont::Load(dir / "sub.ttf");
  ASSERT_TRUE(sub.ok()) << sub.status().ToString();
  EXPECT_LT(sub->data().size(), font->data().size() / 3);
  for (char32_t c : {U'Ő', U'─', U'a', U'x'}) {
    EXPECT_EQ(sub->GlyphOf(c), font->GlyphOf(c));
    EXPECT_EQ(sub->AdvanceOf(sub->GlyphOf(c)), font->AdvanceOf(font->GlyphOf(c)));
  }
}

TEST(TrueType, DamagedFontFilesAreRefusedWithTheirName) {
  TempDir dir;
  std::ifstream in(ReportFontPath(), std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  const std::string font = ss.str();
  ASSERT_GT(font.size(), 1000u);
  for (size_t cut : {size_t{0}, size_t{11}, size_t{200}, font.size() / 2}) {
    WriteFile(dir / "cut.ttf", font.substr(0, cut));
    auto f = TrueTypeFont::Load(dir / "cut.ttf");
    EXPECT_EQ(f.status().code(), Code::kCorrupt) << cut;
    EXPECT_NE(f.status().message().find("cut.ttf"), std::string::npos) << cut;
  }
}

}  // namespace
}  // namespace zv::print
