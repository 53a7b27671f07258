// Delivery of a finished print file (`KINYOM`): to the workstation's
// printer, to the screen, or as a PDF.
//
// Printers on Linux.  The port code of the workstation ("1"-"3" for the
// parallel ports, "W"/"D"/"L" for the Windows printing program) names a print
// destination configured per workstation, in the environment:
//   KORVANT_PRINTER_<code>=/dev/usb/lp0   a device file: the bytes are copied to it
//   KORVANT_PRINTER_<code>=lp             the CUPS default printer, through `lp`
//   KORVANT_PRINTER_<code>=lp:QUEUE       the CUPS queue QUEUE
// Unset, "1"-"3" are /dev/lp0 .. /dev/lp2 and "W"/"D"/"L" the CUPS default
// printer.  KORVANT_LP names the `lp` program (tests use a stand-in).
//
// The parallel-port codes get the print file's bytes as they are (for CUPS
// with `-o raw`): the printer itself understands the control strings.  The
// Windows-printer codes, with a CUPS queue, get our PDF of the file (pdf.h),
// printed on both sides of the sheet when the file switches duplex on
// (ESC "oV").  `lp` runs with an argument vector, never through a shell,
// and its exit status is checked.
//
// A destination that fails (no device, `lp` missing or refusing) is handed
// to the printer-not-ready dialog: "Ujra próbálja" tries again, "Kilépés"
// makes KINYOM return kCancelled, on which the caller ends the program the
// way the error handler's printer path does.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "print/choices.h"
#include "print/printer_setup.h"
#include "util/status.h"

namespace zv::print {

struct PrintDestination {
  enum class Kind { kDevice, kQueue };
  Kind kind = Kind::kQueue;
  std::string target;  // the device path, or the queue name ("" = default)
};

class PrinterConfig {
 public:
  // The destinations from KORVANT_PRINTER_<code>, the lp program from
  // KORVANT_LP.
  static PrinterConfig FromEnvironment();

  // Parses "/dev/...", "lp" or "lp:QUEUE"; kBadInput for anything else.
  static Result<PrintDestination> ParseDestination(std::string_view text);

  void Set(char code, PrintDestination destination) { destinations_[code] = std::move(destination); }
  // The destination of a port code (the defaults above when not set).
  Result<PrintDestination> For(std::string_view XNYPORT) const;

  const std::string& lp_program() const { return lp_program_; }
  void set_lp_program(std::string program) { lp_program_ = std::move(program); }

 private:
  std::map<char, PrintDestination> destinations_;
  std::string lp_program_ = "lp";
};

// Prints a finished print file on the destination of the workstation's port
// code.  kIo (with the destination and the reason) when the destination
// fails; the caller offers the printer-not-ready dialog.
Status PrintFileOnPrinter(const std::filesystem::path& prn, const PrinterSettings& printer,
                          const PrinterConfig& config);

// The screen side of delivery, supplied by the console: the built-in viewer
// (`OLVAS`) and the PDF display.  Either may be absent: nothing is shown.
class Viewer {
 public:
  virtual ~Viewer() = default;
  virtual void ShowPrintFile(const std::filesystem::path& prn) = 0;
  virtual void ShowPdf(const std::filesystem::path& pdf) = 0;
};

// "A nyomtató nem kész!": true for "Ujra próbálja", false for "Kilépés".
using PrinterNotReadyDialog = std::function<bool(const Status& reason)>;

struct DeliveryServices {
  const PrinterConfig* printers = nullptr;
  PrinterNotReadyDialog printer_not_ready;
  Viewer* viewer = nullptr;
  std::function<void()> clear_keyboard;    // empties the type-ahead buffer
  std::filesystem::path font;              // for the PDF; empty = ReportFontPath()
};

// `KINYOM`: delivers `prn` to the chosen target.  Printer: as above.
// Screen: the viewer.  PDF: the PDF beside the print file (PdfPathFor),
// then shown.  No target (Esc in the question): nothing.  Always clears the
// keyboard buffer at the end.  Fails with kCancelled when the user left the
// printer dialog with "Kilépés", and with the conversion's error when the
// PDF could not be made (a message for the caller to show).
Status KINYOM(const std::filesystem::path& prn, const Target& target,
              const PrinterSettings& printer, DeliveryServices& services);

}  // namespace zv::print
