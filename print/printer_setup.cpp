#include "print/printer_setup.h"

#include "util/cp852.h"
#include "util/text.h"

namespace zv::print {

Result<PrinterSettings> PrinterSetup(std::string_view XNYPORT, std::string_view XNYVEZER) {
  // The codes are compared the way the program compares texts: on the
  // length of the code, so a field padded with blanks still matches.
  const char port = XNYPORT.empty() ? '\0' : XNYPORT[0];
  PrinterSettings s;
  s.XNYPORT = std::string(1, port);
  if (port == '1' || port == '2' || port == '3') {
    s.LPORT = std::string("lpt") + port;
  } else if (port == 'W') {
    s.LPORT = "W";
  } else if (port == 'D') {
    s.LPORT = "D";
    s.DUPLEXKI = std::string{kEsc} + "oS";
  } else if (port == 'L') {
    s.LPORT = "L";
    s.DUPLEXBE = std::string{kEsc} + "oV";
  } else {
    return BadInput(Cp852Literal("A PC paramétereknél a nyomtató beállítása?!"));
  }
  s.pcl = !XNYVEZER.empty() && XNYVEZER[0] == 'H';
  if (s.pcl) {
    s.LAPSOR = 56;
    s.CONDENSBE = std::string{kEsc} + "(s16.67H";
    s.CONDENSKI = std::string{kEsc} + "(s10H";
    s.ELITBE = std::string{kEsc} + "(s12H";
    s.ELITKI = std::string{kEsc} + "(s10H";
    s.CONDELITBE = std::string{kEsc} + "(s20H";
  } else {
    s.LAPSOR = 60;
    s.CONDENSBE = "\x0f";
    s.CONDENSKI = "\x12";
    s.ELITBE = std::string{kEsc} + "M";
    s.ELITKI = std::string{kEsc} + "P";
  }
  return s;
}

PrintLetters PrintLettersFor(std::string_view XKODLAP) {
  if (XKODLAP.substr(0, 3) == "852") return {Cp852Literal("Á"), Cp852Literal("ö")};
  return {Cp852Literal("Ć"), Cp852Literal("ń")};
}

}  // namespace zv::print
