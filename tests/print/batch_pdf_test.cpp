// `zarevov --batch pdf`: the real program turns a print file into a PDF
// without a console, and says clearly when it cannot.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/testing.h"

namespace zv::testing {
namespace {

namespace fs = std::filesystem;

bool HaveProgram(const std::string& name) {
  return RunProgram({"sh", "-c", "command -v \"$0\" >/dev/null", name}) == 0;
}

// The program with `args`; standard output and error together in *out.
int Zarevov(const std::vector<std::string>& args, std::string* out) {
  std::vector<std::string> argv = {"sh", "-c", "exec \"$0\" \"$@\" 2>&1 </dev/null", ZV_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, out);
}

// Two pages of a report as the print device writes them: elite pitch and
// duplex at row 0, CR LF per row, the page header, box rules, a form feed
// + CR between the pages and at the end.
const std::vector<std::vector<std::string>> kPages = {
    {"FŐKÖNYV   Árvíztűrő Tükörfúrógép Kft.                                  Lapszám    1",
     "                                                                             2024.03.15",
     "                         Főkönyvi kivonat 2024. 01-03. hó",
     "──────────────────────────────────────────────────────────────────────────────────────────",
     "┌────────┬──────────────────────────────┬──────────────────┐",
     "│ 311    │ Vevők (belföldi)             │       125.000,00 │",
     "│ 454    │ Szállítók - őű ŐŰ éá ÉÁ íóúü │        -3.210,50 │",
     "└────────┴──────────────────────────────┴──────────────────┘"},
    {"FŐKÖNYV   Árvíztűrő Tükörfúrógép Kft.                                  Lapszám    2",
     "╔═════════╗",
     "║ Összes: ║  9.876.543,21",
     "╚═════════╝"},
};

std::string PrintFile() {
  std::string prn = "\x1bM\x1boV";
  for (size_t p = 0; p < kPages.size(); ++p) {
    if (p > 0) prn += "\f\r";
    for (const auto& line : kPages[p]) prn += "\r\n" + H(line);
  }
  prn += "\r\n\x1bP\f\r";
  return prn;
}

// pdftotext -layout's pages without blank lines and trailing blanks.
std::vector<std::vector<std::string>> PdfPages(const fs::path& pdf) {
  std::string text;
  EXPECT_EQ(RunProgram({"pdftotext", "-layout", pdf.string(), "-"}, &text), 0);
  std::vector<std::vector<std::string>> pages(1);
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    for (size_t ff; (ff = line.find('\f')) != std::string::npos; line.erase(0, ff + 1)) {
      pages.emplace_back();
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) pages.back().push_back(line);
  }
  while (!pages.empty() && pages.back().empty()) pages.pop_back();
  return pages;
}

TEST(BatchPdf, TwoPageHungarianPrintFileComesBackPageForPage) {
  if (!HaveProgram("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) not installed";
  TempDir dir;
  std::ofstream(dir / "kivona00.prn", std::ios::binary) << PrintFile();

  std::string out;
  ASSERT_EQ(Zarevov({"--batch", "pdf", (dir / "kivona00.prn").string()}, &out), 0) << out;
  EXPECT_EQ(out, (dir / "kivona00.pdf").string() + "\n");
  const auto pages = PdfPages(dir / "kivona00.pdf");
  ASSERT_EQ(pages.size(), kPages.size());
  for (size_t p = 0; p < pages.size(); ++p) EXPECT_EQ(pages[p], kPages[p]) << "page " << p + 1;

  // A PDF named on the command line; the print file stays as it was.
  out.clear();
  ASSERT_EQ(Zarevov({"--batch", "pdf", (dir / "kivona00.prn").string(), (dir / "ki.pdf").string()}, &out), 0)
      << out;
  EXPECT_EQ(PdfPages(dir / "ki.pdf"), pages);
  std::ifstream in(dir / "kivona00.prn", std::ios::binary);
  std::stringstream kept;
  kept << in.rdbuf();
  EXPECT_EQ(kept.str(), PrintFile());
}

TEST(BatchPdf, FailuresExitNonZeroWithAClearMessage) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* message;
  };
  std::ofstream(dir / "x.prn", std::ios::binary) << "x\r\n\f\r";
  const Case cases[] = {
      {{"--batch", "pdf", (dir / "nincs00.prn").string()}, 1, "nincs00.prn: no such print file"},
      {{"--batch", "pdf", (dir / "x.prn").string(), (dir / "nincs" / "x.pdf").string()}, 1,
       "cannot create the PDF"},
      {{"--batch", "pdf"}, 2, "usage: zarevov --batch pdf FILE.prn [OUT.pdf]"},
      {{"--batch", "pdf", "a.prn", "b.pdf", "c"}, 2, "usage: zarevov --batch pdf"},
      {{"--batch"}, 2, "usage: zarevov --batch pdf"},
      {{"--batch", "xls", "a.prn"}, 2, "usage: zarevov --batch pdf"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Zarevov(c.args, &out), c.exit_code) << c.args.back();
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
  EXPECT_FALSE(fs::exists(dir / "nincs00.pdf"));
  EXPECT_FALSE(fs::exists(dir / "x.pdf"));
}

// What the program says it accepts and what the README documents are the
// same: every synopsis line of `zarevov --batch` in the README is a line of
// the program's usage text, and an option it does not take is refused.
TEST(BatchCommands, UsageTextAndReadmeAgree) {
  std::string usage;
  EXPECT_EQ(Zarevov({"--batch"}, &usage), 2);
  std::ifstream readme(fs::path(ZV_SOURCE_DIR) / "README.md");
  int documented = 0;
  for (std::string line; std::getline(readme, line);) {
    const size_t at = line.find("zarevov --batch ");
    if (at == std::string::npos || line.find_first_not_of(' ') != at) continue;
    ++documented;
    EXPECT_NE(usage.find(line.substr(at)), std::string::npos) << "documented but not in the usage text: " << line;
  }
  EXPECT_GE(documented, 2);
  std::string out;
  EXPECT_EQ(Zarevov({"--batch", "post", "00101", "2026", "--backup"}, &out), 2);
  EXPECT_NE(out.find("usage: zarevov --batch post"), std::string::npos) << out;
}

}  // namespace
}  // namespace zv::testing
