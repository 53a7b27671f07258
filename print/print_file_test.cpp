#include "print/print_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "print/printer_setup.h"
#include "tests/support/testing.h"

namespace zv::print {
namespace {
using ::zv::testing::ReadFile;

using ::zv::testing::H;
using ::zv::testing::TempDir;

TEST(PrintFile, PositioningWritesTheBytesOfEachMove) {
  struct Case {
    const char* name;
    std::function<Status(PrintFile&)> writes;
    std::string bytes;
    int row, col;
  };
  const Case cases[] = {
      {"same row, later column: blanks",
       [](PrintFile& f) { return f.WriteAt(0, 3, "AB"); }, "   AB", 0, 5},
      {"later row: CR LF per row, then blanks",
       [](PrintFile& f) {
         ZV_RETURN_IF_ERROR(f.WriteAt(0, 0, "x"));
         return f.WriteAt(3, 2, "y");
       },
       "x\r\n\r\n\r\n  y", 3, 3},
      {"lower column on the same row: CR, then blanks",
       [](PrintFile& f) {
         ZV_RETURN_IF_ERROR(f.WriteAt(1, 10, "12345"));
         return f.WriteAt(1, 12, "ab");
       },
       "\r\n          12345\r            ab", 1, 14},
      {"lower row: form feed + CR, then down from row 0",
       [](PrintFile& f) {
         ZV_RETURN_IF_ERROR(f.WriteAt(5, 0, "a"));
         return f.WriteAt(1, 4, "b");
       },
       "\r\n\r\n\r\n\r\n\r\na\f\r\r\n    b", 1, 5},
      {"row 0 after a page: form feed, nothing else",
       [](PrintFile& f) {
         ZV_RETURN_IF_ERROR(f.WriteAt(2, 0, "a"));
         return f.WriteAt(0, 0, "b");
       },
       "\r\n\r\na\f\rb", 0, 1},
      {"control strings count as columns",
       [](PrintFile& f) {
         ZV_RETURN_IF_ERROR(f.WriteAt(0, 0, "\x1bP\x0f"));
         return f.WriteAt(0, 2, "z");
       },
       "\x1bP\x0f\r  z", 0, 3},
      {"a column below 0 is column 0",
       [](PrintFile& f) { return f.WriteAt(1, -7, "t"); }, "\r\nt", 1, 1},
      {"NewLine, Write, Eject and SetPosition",
       [](PrintFile& f) {
         ZV_RETURN_IF_ERROR(f.Write("a"));
         ZV_RETURN_IF_ERROR(f.NewLine("b"));
         ZV_RETURN_IF_ERROR(f.Eject());
         f.SetPosition(4, 0);
         return f.WriteAt(5, 1, "c");
       },
       "a\r\nb\f\r\r\n c", 5, 2},
  };
  for (const Case& c : cases) {
    TempDir dir;
    auto f = PrintFile::Create(dir / "t.prn");
    ASSERT_TRUE(f.ok()) << f.status().ToString();
    ASSERT_TRUE(c.writes(*f).ok()) << c.name;
    EXPECT_EQ(f->row(), c.row) << c.name;
    EXPECT_EQ(f->col(), c.col) << c.name;
    ASSERT_TRUE(f->Close().ok()) << c.name;
    EXPECT_EQ(ReadFile(dir / "t.prn"), c.bytes) << c.name;
  }
}

TEST(PrintFile, CreateTruncatesAndFailuresAreReported) {
  TempDir dir;
  std::ofstream(dir / "a.prn") << "an earlier run of the report";
  {
    auto f = PrintFile::Create(dir / "a.prn");
    ASSERT_TRUE(f.ok());
    ASSERT_TRUE(f->Write("new").ok());
    ASSERT_TRUE(f->Close().ok());
  }
  EXPECT_EQ(ReadFile(dir / "a.prn"), "new");

  auto missing = PrintFile::Create(dir / "no-such-dir" / "a.prn");
  EXPECT_EQ(missing.status().code(), Code::kIo);
  EXPECT_NE(missing.status().message().find("a.prn"), std::string::npos);

  // A full device: the loss is reported at the latest by Close.
  if (std::filesystem::exists("/dev/full")) {
    auto full = PrintFile::Create("/dev/full");
    ASSERT_TRUE(full.ok());
    Status s = full->Write(std::string(1 << 16, 'x'));
    if (s.ok()) s = full->Close();
    EXPECT_EQ(s.code(), Code::kIo);
  }

  PrintFile closed;
  EXPECT_FALSE(closed.WriteAt(0, 0, "x").ok());
}

TEST(PrinterSetup, PortCodesAndLanguages) {
  struct Case {
    const char* port;
    const char* language;
    std::string LPORT, DUPLEXBE, DUPLEXKI;
    int LAPSOR;
    std::string CONDENSBE, CONDENSKI, ELITBE, ELITKI, CONDELITBE;
  };
  const std::string esc = "\x1b";
  const Case cases[] = {
      {"1", "E", "lpt1", "", "", 60, "\x0f", "\x12", esc + "M", esc + "P", ""},
      {"2", "", "lpt2", "", "", 60, "\x0f", "\x12", esc + "M", esc + "P", ""},
      {"3", "H", "lpt3", "", "", 56, esc + "(s16.67H", esc + "(s10H", esc + "(s12H", esc + "(s10H",
       esc + "(s20H"},
      {"W", "H", "W", "", "", 56, esc + "(s16.67H", esc + "(s10H", esc + "(s12H", esc + "(s10H",
       esc + "(s20H"},
      {"D", "E", "D", "", esc + "oS", 60, "\x0f", "\x12", esc + "M", esc + "P", ""},
      {"L", "H", "L", esc + "oV", "", 56, esc + "(s16.67H", esc + "(s10H", esc + "(s12H",
       esc + "(s10H", esc + "(s20H"},
  };
  for (const Case& c : cases) {
    auto s = PrinterSetup(c.port, c.language);
    ASSERT_TRUE(s.ok()) << c.port;
    EXPECT_EQ(s->LPORT, c.LPORT) << c.port;
    EXPECT_EQ(s->DUPLEXBE, c.DUPLEXBE) << c.port;
    EXPECT_EQ(s->DUPLEXKI, c.DUPLEXKI) << c.port;
    EXPECT_EQ(s->LAPSOR, c.LAPSOR) << c.port;
    EXPECT_EQ(s->CONDENSBE, c.CONDENSBE) << c.port;
    EXPECT_EQ(s->CONDENSKI, c.CONDENSKI) << c.port;
    EXPECT_EQ(s->ELITBE, c.ELITBE) << c.port;
    EXPECT_EQ(s->ELITKI, c.ELITKI) << c.port;
    EXPECT_EQ(s->CONDELITBE, c.CONDELITBE) << c.port;
  }
  for (const char* bad : {"", "4", "0", "w", "X"}) {
    auto s = PrinterSetup(bad, "H");
    EXPECT_EQ(s.status().code(), Code::kBadInput) << bad;
    EXPECT_EQ(s.status().message(), H("A PC paramétereknél a nyomtató beállítása?!"));
  }
}

TEST(PrinterSetup, LettersFollowTheCodePage) {
  EXPECT_EQ(PrintLettersFor("852").NA, H("Á"));
  EXPECT_EQ(PrintLettersFor("852").SUJ, H("ö"));
  EXPECT_EQ(PrintLettersFor("437").NA, H("Ć"));
  EXPECT_EQ(PrintLettersFor("").SUJ, H("ń"));
}

}  // namespace
}  // namespace zv::print
