// The state of the record editor that lives from one voucher line to the
// next and from one entry to the next: the mode flags, the values carried
// over to the next line, the consolidation tally of the voucher being
// entered and the texts F9 and F10 type.
#pragma once

#include <string>

#include "util/decimal.h"

namespace zv::app {

struct EntryState {
  // Mode flags.
  bool FELVITEL = false;  // the entry loop runs
  bool MODOS = false;     // a found record is being modified
  bool KERES = false;     // search criteria are being typed
  bool VOLT = false;      // a record was stored since the entry started
  bool ESZKEP = true;     // false only in the one-shot account entry

  // Carried over to the next line ("Bizonylat folytatása").
  std::string ZFOKSZAM;
  std::string ZELLENSZLA;
  std::string ZVSZFOKSZ;
  std::string ZAFAKULCS = "  ";
  std::string ZBSE = "   ";
  std::string ZBSM = "   ";
  std::string ZVON = " ";
  Decimal ZERTEK;
  Decimal ZDARF;
  // The VAT amount of a gross/net split waiting to become the next amount,
  // and whether the current line was split.
  Decimal WERTEK;
  bool AFATETEL = false;

  // Consolidation tally of the current voucher: the account named by the
  // consolidation mark and the debit and credit booked on it.
  std::string XXFK;
  Decimal XXT;
  Decimal XXK;

  // What F9 and F10 type: the previous line's account and counter account.
  std::string F9;
  std::string F10;
};

}  // namespace zv::app
