// Where the print files of the business year are written, and under which
// name: the one place every report writer and the list manager (NYOMI) ask.
//
// The print files of a year lie in the company-year directory: on a single
// workstation the directory the program runs in, in network mode the year
// directory on the network drive, which every workstation's list manager
// reads.  A report kind has one file per workstation: prefix + suffix +
// ".prn".  The suffix is "00" (`US`) on a single workstation; in network
// mode it is the user code of the workstation's sign-on (`XUS`, the key of
// its `param` record), so that two workstations printing the same report at
// the same moment write two files side by side instead of one over the
// other.  The list manager shows the files of its own suffix.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "print/console_print.h"
#include "print/delivery.h"

namespace zv::app {

struct Run;

// The company directory under which each business year's print files lie
// in a sub-directory named by the year (the list manager's `LISTK`), as a
// program path: `HKOZEVN` in network mode, `CKOZOS` + `CKONYVTAR` otherwise.
std::string PrintCompanyDirectory(const Run& run);

// The directory of this business year's print files, as a program path:
// PrintCompanyDirectory + "\" + `MUEV`.
std::string PrintDirectory(const Run& run);

// The suffix of this workstation's print-file names: `US` on a single
// workstation, the user code `XUS` in network mode.
std::string PrintFileSuffix(const Run& run);

// The host path of the print file of report kind `prefix` ("naplok",
// "kivona" ...) for this workstation: prefix (lower case) + suffix + ".prn"
// in PrintDirectory, which is created when missing.  An existing file whose
// name differs only in case is reused.  When the directory cannot be made
// the path is given all the same: the report's creation of the file then
// fails with the reason.
std::filesystem::path PrintFileOf(const Run& run, std::string_view prefix);

// The delivery services of the console for this run: the built-in viewer,
// the workstation's printers (from the environment), and the error
// handler's printer-not-ready dialog, whose "Kilépés" ends the program.
// For screens that deliver several files (the list manager).
class ScreenDelivery {
 public:
  explicit ScreenDelivery(const Run& run);
  ScreenDelivery(const ScreenDelivery&) = delete;
  ScreenDelivery& operator=(const ScreenDelivery&) = delete;
  print::DeliveryServices& services() { return services_; }

 private:
  print::ConsoleViewer viewer_;
  print::PrinterConfig printers_;
  print::DeliveryServices services_;
};

// Hands a finished print file to the chosen target (KINYOM): the one way
// every report and list ends on the console.  A printer that is not ready
// asks again; "Kilépés" there ends the program the way every report does;
// any other failure is shown on the message row.
void DeliverPrintFile(const Run& run, const std::filesystem::path& prn, const print::Target& target);

}  // namespace zv::app
