// The print framework's screen side on the program's console: the choice
// bar of the report questions, the progress bar, the built-in viewer in
// place of the outside viewer, the printer-not-ready box, the F9 key of
// `F9BE` and the keyboard clearing of `KINYOM`.
#pragma once

#include <string>

#include "print/choices.h"
#include "print/delivery.h"
#include "print/progress_bar.h"
#include "ui/progress.h"
#include "ui/settings.h"

namespace zv::print {

// The choice bar on the bottom row (`ALKERD`, column 0).
ChoiceAsker ConsoleChoiceAsker(const ScreenSettings& s);

// F9 types the text into the field being edited (`F9BE`).
KeyTextBinder ConsoleKeyBinder();

class ConsoleProgressPainter : public ProgressPainter {
 public:
  explicit ConsoleProgressPainter(const ScreenSettings& s) : view_(s) {}
  void Open(const ProgressGeometry& g, const std::string& title) override;
  void Fill(const ProgressGeometry& g, int blocks) override;
  void Close(const ProgressGeometry& g) override;

 private:
  ProgressBarView view_;
};

// `OLVAS` with the built-in viewer; a finished PDF is named on the message
// row (a text console has nothing to show it with).
class ConsoleViewer : public Viewer {
 public:
  explicit ConsoleViewer(const ScreenSettings& s) : s_(s) {}
  void ShowPrintFile(const std::filesystem::path& prn) override;
  void ShowPdf(const std::filesystem::path& pdf) override;

 private:
  const ScreenSettings& s_;
};

// "A nyomtató nem kész!" with the reason, "Ujra próbálja" / "Kilépés",
// asked again until a button is chosen; true for "Ujra próbálja".
PrinterNotReadyDialog ConsolePrinterNotReady(const ScreenSettings& s);

// Delivery services wired to the console (the caller keeps `viewer` and
// `printers` alive while the services are used).
DeliveryServices ConsoleDelivery(const ScreenSettings& s, ConsoleViewer* viewer,
                                 const PrinterConfig* printers);

}  // namespace zv::print
