// The workstation's printer: port, language and the control strings that
// reports write into their print files.
//
// Set once at start-up from the workstation record of `param` (fields
// `NYPORT` and `NYVEZER`, loaded as `XNYPORT` and `XNYVEZER`).
#pragma once

#include <string>
#include <string_view>

#include "util/status.h"

namespace zv::print {

inline constexpr char kEsc = '\x1b';

struct PrinterSettings {
  std::string XNYPORT;     // "1", "2", "3", "W", "D" or "L"
  bool pcl = false;        // `XNYVEZER` = "H": HP PCL laser; else ESC/P matrix
  std::string LPORT;       // "lpt1".."lpt3", or "W", "D", "L"
  int LAPSOR = 60;         // page-break row: 56 for PCL, 60 for ESC/P
  std::string CONDENSBE;   // condensed pitch on
  std::string CONDENSKI;   // condensed pitch off
  std::string ELITBE;      // elite (12 characters per inch) on
  std::string ELITKI;      // elite off
  std::string CONDELITBE;  // 20 characters per inch (PCL only)
  std::string DUPLEXBE;    // duplex on: ESC "oV" with port code "L"
  std::string DUPLEXKI;    // duplex off: ESC "oS" with port code "D"
};

// The printer set-up of a workstation.  A port code other than "1"-"3",
// "W", "D", "L" fails with kBadInput and the message the program ends with:
// "A PC paramétereknél a nyomtató beállítása?!".
Result<PrinterSettings> PrinterSetup(std::string_view XNYPORT, std::string_view XNYVEZER);

// The two letters reports print by variable: `NA` ("Á") and `SUJ` ("ö") when
// the workstation's code page `XKODLAP` is "852"; otherwise the bytes that
// show those letters on the older printers ("Ć" and "ń" in code page 852).
struct PrintLetters {
  std::string NA;
  std::string SUJ;
};
PrintLetters PrintLettersFor(std::string_view XKODLAP);

}  // namespace zv::print
