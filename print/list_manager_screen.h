// The list manager on the console (`NYOMI`, menu "Listák kezelése"): the
// saved print files of the last ten business years, printed, shown, turned
// into a PDF or deleted again.
//
//   1. No year of MUEV - 9 .. MUEV holds a saved list: "Nincs lista!".
//   2. The year picker: the years in a framed column four characters wide
//      above the message row, captioned " Év:   " on the message row;
//      oldest first, the cursor on the newest.  Esc leaves.
//   3. The year's lists in a framed menu 59 columns wide with the year in
//      its top border, one line per file (list_manager.h) and the exit line
//      "0  E l ö z ö   m e n ü".  A selector key or Enter chooses; the
//      cursor starts on the line chosen last (first time: line 1).  The exit
//      line or Esc leaves.
//   4. The chosen line stays highlighted while the message row asks
//      "Nyomtatóra" / "Képernyőre" / "Törlés" (+ "Pdf-be" when the outside
//      viewer exists, `VIEW`), "Képernyőre" first.  "Törlés" erases the file
//      and leaves; the others deliver it (`KINYOM`) and come back to the
//      menu; Esc comes back to the menu.
// The screen under the manager comes back when it ends.
#pragma once

#include <filesystem>
#include <string>

#include "print/delivery.h"
#include "print/printer_setup.h"
#include "print/report.h"
#include "ui/settings.h"
#include "util/status.h"

namespace zv::print {

struct ListManagerSetup {
  std::filesystem::path LISTK;  // the company directory (host path); years below it
  int MUEV = 0;                 // the business year
  std::string US = "00";        // the workstation's print-file suffix
  bool VIEW = false;            // the outside viewer exists: "Pdf-be" is offered
  PrinterSettings printer;      // the workstation's printer, for "Nyomtatóra"
};

// Runs the list manager.  Fails only with kCancelled when the user left the
// printer-not-ready dialog with "Kilépés" (the caller ends the program the
// way the error handler's printer path does); every other failure is a
// message on the message row.
Status NYOMI(const ScreenSettings& s, const ListManagerSetup& setup, const SavedLists& stnames,
             DeliveryServices& services);

}  // namespace zv::print
