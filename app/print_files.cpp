#include "app/print_files.h"

#include <system_error>

#include "app/errors.h"
#include "app/run.h"
#include "ui/toolkit.h"
#include "print/report.h"

namespace zv::app {

namespace fs = std::filesystem;

std::string PrintCompanyDirectory(const Run& run) {
  if (run.HALO && !run.HKOZEVN.empty()) return run.HKOZEVN;
  return run.CKOZOS + run.CKONYVTAR;
}

std::string PrintDirectory(const Run& run) { return PrintCompanyDirectory(run) + "\\" + run.MUEV; }

std::string PrintFileSuffix(const Run& run) { return run.HALO && !run.XUS.empty() ? run.XUS : run.US; }

fs::path PrintFileOf(const Run& run, std::string_view prefix) {
  const std::string directory = PrintDirectory(run);
  Result<fs::path> mapped = run.paths.Map(directory);
  const std::string name = std::string(prefix) + PrintFileSuffix(run);
  // An unmapped drive: a path that names it, which no file can be made at.
  if (!mapped.ok()) return fs::path(directory) / (name + ".prn");
  std::error_code ec;
  if (!fs::is_directory(*mapped, ec)) fs::create_directories(*mapped, ec);
  return print::PrintFilePath(*mapped, name);
}

ScreenDelivery::ScreenDelivery(const Run& run)
    : viewer_(run.screen),
      printers_(print::PrinterConfig::FromEnvironment()),
      services_(print::ConsoleDelivery(run.screen, &viewer_, &printers_)) {
  services_.printer_not_ready = PrinterNotReady;
}

void DeliverPrintFile(const Run& run, const fs::path& prn, const print::Target& target) {
  ScreenDelivery delivery(run);
  const Status delivered = print::KINYOM(prn, target, run.printer, delivery.services());
  if (delivered.code() == Code::kCancelled) PrinterAbort();
  if (!delivered.ok()) ALU(run.screen, delivered.message());
}

}  // namespace zv::app
