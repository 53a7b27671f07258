#include "print/delivery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "tests/support/testing.h"

namespace zv::print {
namespace {
using ::zv::testing::ReadFile;
using ::zv::testing::WriteFile;

using ::zv::testing::TempDir;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// A stand-in for CUPS `lp`: logs its arguments one per line, keeps a copy of
// the file it was given (the last argument), and fails like lp does for an
// unknown queue when the queue is "nincs".
std::filesystem::path FakeLp(const TempDir& dir) {
  const auto script = dir / "fake-lp";
  WriteFile(script,
            "#!/bin/sh\n"
            "printf '%s\\n' \"$@\" > '" + (dir / "lp-args").string() + "'\n"
            "for a; do last=$a; done\n"
            "cp \"$last\" '" + (dir / "lp-file").string() + "'\n"
            "case \" $* \" in *' -d nincs '*) echo 'lp: The printer or class does not exist.' >&2; exit 1;; esac\n"
            "exit 0\n");
  chmod(script.c_str(), 0755);
  return script;
}

const std::string kPrn = "\x1bP\x0f\x1boV\r\n\x46\x8a\x4b\x99NYV   Teszt\r\n\x12\f\r";

struct DeliveryRecorder : Viewer {
  std::vector<std::filesystem::path> shown, pdfs;
  void ShowPrintFile(const std::filesystem::path& p) override { shown.push_back(p); }
  void ShowPdf(const std::filesystem::path& p) override { pdfs.push_back(p); }
};

TEST(Delivery, ParallelPortCopiesTheBytesToTheDevice) {
  TempDir dir;
  WriteFile(dir / "kivona00.prn", kPrn);
  WriteFile(dir / "lp1", "");  // the device stands in as a plain file
  PrinterConfig config;
  config.Set('2', {PrintDestination::Kind::kDevice, (dir / "lp1").string()});
  const PrinterSettings printer = *PrinterSetup("2", "E");
  ASSERT_EQ(printer.LPORT, "lpt2");
  ASSERT_TRUE(PrintFileOnPrinter(dir / "kivona00.prn", printer, config).ok());
  EXPECT_EQ(ReadFile(dir / "lp1"), kPrn);
}

TEST(Delivery, DefaultDestinations) {
  PrinterConfig config;
  EXPECT_EQ(config.For("1")->target, "/dev/lp0");
  EXPECT_EQ(config.For("3")->kind, PrintDestination::Kind::kDevice);
  EXPECT_EQ(config.For("W")->kind, PrintDestination::Kind::kQueue);
  EXPECT_EQ(config.For("L")->target, "");
  EXPECT_FALSE(config.For("X").ok());
  EXPECT_EQ(PrinterConfig::ParseDestination("lp:iroda")->target, "iroda");
  EXPECT_EQ(PrinterConfig::ParseDestination("/dev/usb/lp0")->kind, PrintDestination::Kind::kDevice);
  EXPECT_EQ(PrinterConfig::ParseDestination("lp; rm -rf /").status().code(), Code::kBadInput);
  EXPECT_EQ(PrinterConfig::ParseDestination("").status().code(), Code::kBadInput);
}

TEST(Delivery, QueueGetsRawBytesForPortsAndOurPdfForTheWindowsCodes) {
  TempDir dir;
  const auto lp = FakeLp(dir);
  // A name no shell would survive: it must reach lp as one argument.
  const auto prn = dir / "kivona00 $(touch injected).prn";
  WriteFile(prn, kPrn);
  PrinterConfig config;
  config.set_lp_program(lp.string());
  config.Set('1', {PrintDestination::Kind::kQueue, "iroda"});

  ASSERT_TRUE(PrintFileOnPrinter(prn, *PrinterSetup("1", "E"), config).ok());
  EXPECT_EQ(Lines(ReadFile(dir / "lp-args")),
            (std::vector<std::string>{"-d", "iroda", "-o", "raw", "-t", prn.filename().string(), "--",
                                      prn.string()}));
  EXPECT_EQ(ReadFile(dir / "lp-file"), kPrn);
  EXPECT_FALSE(std::filesystem::exists(dir / "injected"));

  // Port "L": the file carries ESC "oV", so the PDF is printed duplex; the
  // temporary PDF is gone afterwards.
  ASSERT_TRUE(PrintFileOnPrinter(prn, *PrinterSetup("L", "E"), config).ok());
  const auto args = Lines(ReadFile(dir / "lp-args"));
  ASSERT_EQ(args.size(), 6u);
  EXPECT_EQ(args[0], "-o");
  EXPECT_EQ(args[1], "sides=two-sided-long-edge");
  EXPECT_EQ(ReadFile(dir / "lp-file").substr(0, 5), "%PDF-");
  EXPECT_FALSE(std::filesystem::exists(args.back()));

  // Port "W" with a file that does not ask for duplex.
  WriteFile(prn, "x\f\r");
  ASSERT_TRUE(PrintFileOnPrinter(prn, *PrinterSetup("W", "H"), config).ok());
  EXPECT_EQ(Lines(ReadFile(dir / "lp-args")).size(), 4u);
}

TEST(Delivery, FailingPrinterGoesToTheDialogUntilRetryWorksOrTheUserQuits) {
  TempDir dir;
  const auto lp = FakeLp(dir);
  WriteFile(dir / "naplok00.prn", kPrn);
  PrinterConfig config;
  config.set_lp_program(lp.string());
  config.Set('2', {PrintDestination::Kind::kDevice, (dir / "lpt2").string()});
  config.Set('W', {PrintDestination::Kind::kQueue, "nincs"});

  int cleared = 0;
  std::vector<Status> reasons;
  DeliveryServices services;
  services.printers = &config;
  services.clear_keyboard = [&] { ++cleared; };
  Target printer_target;
  printer_target.ANYOM = true;

  // The device is missing: "Ujra próbálja" after the printer is switched on.
  services.printer_not_ready = [&](const Status& s) {
    reasons.push_back(s);
    WriteFile(dir / "lpt2", "");
    return true;
  };
  EXPECT_TRUE(KINYOM(dir / "naplok00.prn", printer_target, *PrinterSetup("2", "E"), services).ok());
  ASSERT_EQ(reasons.size(), 1u);
  EXPECT_EQ(reasons[0].code(), Code::kIo);
  EXPECT_NE(reasons[0].message().find("lpt2"), std::string::npos) << reasons[0].message();
  EXPECT_EQ(ReadFile(dir / "lpt2"), kPrn);
  EXPECT_FALSE(std::filesystem::exists(dir / "naplok00.prn.lp.pdf"));

  // lp refuses: the dialog shows lp's reason; "Kilépés" ends with kCancelled.
  reasons.clear();
  services.printer_not_ready = [&](const Status& s) {
    reasons.push_back(s);
    return reasons.size() < 3;  // two retries, then Kilépés
  };
  Status s = KINYOM(dir / "naplok00.prn", printer_target, *PrinterSetup("W", "E"), services);
  EXPECT_EQ(s.code(), Code::kCancelled);
  ASSERT_EQ(reasons.size(), 3u);
  EXPECT_NE(reasons[0].message().find("The printer or class does not exist."), std::string::npos)
      << reasons[0].message();
  EXPECT_FALSE(std::filesystem::exists(dir / "naplok00.prn.lp.pdf"));

  // No lp at all.
  config.set_lp_program((dir / "no-such-lp").string());
  reasons.clear();
  s = KINYOM(dir / "naplok00.prn", printer_target, *PrinterSetup("W", "E"), services);
  EXPECT_EQ(s.code(), Code::kCancelled);
  ASSERT_FALSE(reasons.empty());
  EXPECT_NE(reasons[0].message().find("cannot be run"), std::string::npos) << reasons[0].message();
  EXPECT_EQ(cleared, 3);
}

TEST(Delivery, ScreenPdfAndNoTarget) {
  TempDir dir;
  WriteFile(dir / "kivona00.prn", kPrn);
  DeliveryRecorder viewer;
  int cleared = 0;
  DeliveryServices services;
  services.viewer = &viewer;
  services.clear_keyboard = [&] { ++cleared; };
  const PrinterSettings printer = *PrinterSetup("1", "E");

  Target screen;
  screen.KEPRE = true;
  ASSERT_TRUE(KINYOM(dir / "kivona00.prn", screen, printer, services).ok());
  EXPECT_EQ(viewer.shown, std::vector<std::filesystem::path>{dir / "kivona00.prn"});

  Target pdf;
  pdf.PDFBE = true;
  ASSERT_TRUE(KINYOM(dir / "kivona00.prn", pdf, printer, services).ok());
  EXPECT_EQ(viewer.pdfs, std::vector<std::filesystem::path>{dir / "kivona00.pdf"});
  EXPECT_EQ(ReadFile(dir / "kivona00.pdf").substr(0, 5), "%PDF-");
  // Only the print file and its PDF remain.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 2);

  // A PDF that cannot be made is reported, not shown.
  Target none;
  ASSERT_TRUE(KINYOM(dir / "kivona00.prn", none, printer, services).ok());
  std::filesystem::remove(dir / "kivona00.prn");
  EXPECT_EQ(KINYOM(dir / "kivona00.prn", pdf, printer, services).code(), Code::kNotFound);
  EXPECT_EQ(viewer.pdfs.size(), 1u);
  EXPECT_EQ(viewer.shown.size(), 1u);
  EXPECT_EQ(cleared, 4);
}

}  // namespace
}  // namespace zv::print
