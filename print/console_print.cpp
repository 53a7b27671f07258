#include "print/console_print.h"

#include "util/cp852.h"
#include "util/text.h"
#include "term/console.h"
#include "term/keys.h"
#include "ui/dialogs.h"
#include "ui/toolkit.h"
#include "ui/viewer.h"

namespace zv::print {

ChoiceAsker ConsoleChoiceAsker(const ScreenSettings& s) {
  return [&s](std::string_view caption, const std::vector<std::string>& options, int default_choice) {
    int MFEL = default_choice;
    ALKERD(s, 0, caption, options, MFEL);
    return MFEL;
  };
}

KeyTextBinder ConsoleKeyBinder() {
  return [](std::string_view key_name, std::string text) {
    if (key_name != "F9") return;
    Console::Get().hot_keys().Bind(key::F(9), "F9BE", [text](HotKeyContext& ctx) {
      if (ctx.target) ctx.target->Assign(text);
      else ctx.console.PushText(text);
    });
  };
}

void ConsoleProgressPainter::Open(const ProgressGeometry&, const std::string& title) { view_.Open(title); }
void ConsoleProgressPainter::Fill(const ProgressGeometry&, int blocks) { view_.Fill(blocks); }
void ConsoleProgressPainter::Close(const ProgressGeometry&) { view_.Close(); }

void ConsoleViewer::ShowPrintFile(const std::filesystem::path& prn) {
  // A file that cannot be read is a message from the viewer itself.
  ViewPrintFile(s_, prn.string()).IgnoreError();
}

void ConsoleViewer::ShowPdf(const std::filesystem::path& pdf) {
  ALU(s_, "PDF: " + Utf8ToCp852Lossy(pdf.string()).value_or("?"));
}

PrinterNotReadyDialog ConsolePrinterNotReady(const ScreenSettings& s) {
  return [&s](const Status& reason) {
    const std::vector<std::string> lines = {
        Cp852Literal("A nyomtató nem kész!"),
        Utf8ToCp852Lossy(reason.message()).value_or(""),
    };
    const std::vector<std::string> buttons = {Cp852Literal("Ujra próbálja"), Cp852Literal("Kilépés")};
    for (;;) {
      const int choice = MessageBox(s, lines, buttons);
      if (choice == 1) return true;
      if (choice == 2) return false;
    }
  };
}

DeliveryServices ConsoleDelivery(const ScreenSettings& s, ConsoleViewer* viewer,
                                 const PrinterConfig* printers) {
  DeliveryServices d;
  d.printers = printers;
  d.printer_not_ready = ConsolePrinterNotReady(s);
  d.viewer = viewer;
  d.clear_keyboard = [] { Console::Get().ClearKeys(); };
  return d;
}

}  // namespace zv::print
