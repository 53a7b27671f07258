// The run-wide screen variables the widgets read: the size of the screen,
// the offsets of centred boxes and the colour scheme.  The program fills
// one of these at start-up and passes it down.
#pragma once

#include <string>
#include <string_view>

namespace zv {

struct ScreenSettings {
  int MXS = 24;  // last row (the message row)
  int MXO = 79;  // last column
  int SORP = 0;  // row offset of centred boxes (3 on the large screen)
  int OSZP = 0;  // column offset of centred boxes (6 on the large screen)
  int KOZ = 2;   // gap between the items of the top bar (5 on the large screen)
  int PGEDB = 56;  // Enters pushed by the page keys

  std::string SZINK = "gr/n,n/gr,n,n";
  std::string SZING = "gr+/n,n/g,n,n,gr+/n";
  std::string SZINM1 = "+g/n,w+/gr,n,n,+g/gr";
  std::string SZINM2 = "+gr/n,w+/gr,n,n,+g/gr";
  std::string SZINM3 = "+bg/n,w+/gr,n,n,+bg/n";
  std::string SZINM4 = "+g/n,w+/gr,n,n,g/n";
  std::string SZINHELP = "n/bg,bg+/b,n,n,n+/bg";
  std::string SZINDBE = "w/b,n/bg,n,n,n/bg";
  std::string SZINDBE2 = "g/n,n/g,n,n,n/g*";
  std::string SZINDBE3 = "+w/n*,n/bg,n*,n*,n/bg*";
  std::string SZINLI = "n/gr";
  std::string SZININF = "n/g,w+/gr,n,n,w+/gr";
  std::string SZINKERD = "n/n*,w+/gr,n,n,n/n*";
  std::string SZINALAP = "w/n*";
  std::string SZINKERET = "g/n";
  std::string SZINTABLA = "bg/n";
  std::string SZINFF = "w/n";
  std::string SZINURES = "n/n";
  std::string ISZINK = "n/w";
  std::string SZINHIBA = "n/r";

  // 25x80, or 30x96 for the large screen (`XKEPMER` "N"), with the edit
  // field colour chosen by the user's `XSZINSZ` and `XKIEMEL`.
  static ScreenSettings For(bool large_screen, std::string_view XSZINSZ, std::string_view XKIEMEL);
};

// The edit-field colour `SZING` for a user's scheme ("1", "2", "3") and
// highlight switch ("I").  Any other scheme gets the first scheme: its
// yellow-on-black fields go with the brown labels of `SZINK`.
std::string SzingFor(std::string_view XSZINSZ, std::string_view XKIEMEL);

}  // namespace zv
