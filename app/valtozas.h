// The change log of the program (`VALTOZAS`, Törzsadatok / "8  Változások
// leírása"): the text file fkvaltoz.prn of the program directory, printed or
// shown on the screen.
#pragma once

namespace zv::app {

struct Run;
class Operations;

// "Nyomtatóra" / "Képernyőre" (the second highlighted); Esc does nothing.
// Leaving the printer-not-ready box with "Kilépés" ends the program as the
// error handler's printer path does.  Returns true.
bool VALTOZAS(Run& run);

// Registers "VALTOZAS".
void RegisterValtozas(Operations& ops);

}  // namespace zv::app
