#include "ui/settings.h"

namespace zv {

std::string SzingFor(std::string_view XSZINSZ, std::string_view XKIEMEL) {
  bool hi = XKIEMEL == "I";
  if (XSZINSZ == "2") return hi ? "w+/n*,n/g*,n,n,w+/n*" : "w+/n,n/g,n,n,w+/n";
  if (XSZINSZ == "3") return hi ? "n/n+,n/g*,n,n,n/n*" : "w/n,n/g,n,n,w/n";
  return hi ? "gr+/n,n/g*,n,n,gr+/n*" : "gr+/n,n/g,n,n,gr+/n";
}

ScreenSettings ScreenSettings::For(bool large_screen, std::string_view XSZINSZ, std::string_view XKIEMEL) {
  ScreenSettings s;
  if (large_screen) {
    s.MXS = 29;
    s.MXO = 95;
    s.SORP = 3;
    s.OSZP = 6;
    s.KOZ = 5;
  }
  s.SZING = SzingFor(XSZINSZ, XKIEMEL);
  return s;
}

}  // namespace zv
