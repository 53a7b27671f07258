// The settings derived from the company constants (`BEALLIT`) and the
// VAT-code tables built from the product-wide VAT codes.
//
// `BEALLIT` reads the constants from their record image in `run.vars`
// ("X" + field name of `konst`) and writes the derived values into
// `run.settings`, `run.vat` and the company switch `DEVES`.  It runs at
// start-up after the constants are loaded and again after every save of the
// constants form, so everything it sets is rebuilt from scratch each time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/path_mapper.h"
#include "util/status.h"
#include "xbase/table.h"

namespace zv::app {

struct Run;

// The derived run-wide settings.  Names are the system's own.
struct DerivedSettings {
  // VAT accounts: the prefixes of the output, input and further VAT
  // accounts ("467,466,468,,"), and the two main accounts themselves.
  std::string AFAFOK;
  std::string KBFAFA;
  std::string KVIAFA;
  // VAT returns are prepared (a frequency is set); the domestic reverse
  // charge report is due (monthly or quarterly returns).
  bool AFABEVS = false;
  bool FORDOS = false;
  // Transfer accounts of the cost ledger.
  std::string KTGATV;
  std::string KTGATV2;
  // First digits of the cost classes: "67" / "5", extended with "8".
  std::string HATHET = "67";
  std::string OTOS = "5";
  // Copies of switches of the constants.
  std::string KFELR;   // compensation-surcharge purchases: "I"
  std::string KFOSSZ;  // consolidated partner items
  std::string KRDHK;   // recording date on voucher lines: "I"
  std::string UEKHO;   // first month of a shifted business year
  std::string KBTMJ;   // voucher items table shown
  // Positions of the long customer invoice number forming the voucher number.
  int KBP1 = 0, KBP2 = 0, KBP3 = 0, KBP4 = 0, KBP5 = 0, KBP6 = 0;
  std::string KELLENSZLA1;  // domestic revenue account
  std::string KELLENSZLA2;  // foreign revenue account
  std::string KKRFOKSZ;     // rounding account
  int KVFKH = 0;            // length of customer account numbers
  int PSIZE = 1;
  // Annual report: kind ("02" when unset), new-style statements (kind is
  // not "00"), balance-sheet type ("A"), profit-and-loss type ("OA").
  std::string KBFAJ = "02";
  bool UJMERLS = true;
  std::string KMERLT = "A";
  std::string KERKI = "OA";
  // Currency accounts and currency cash book (from 2020).
  bool VALUTAS = false;
  // Cash-accounting VAT.
  bool BISMP = false;
  // The tax number split for the online invoice service.
  std::string CEGADO;
  std::string CVIDA;
  // Answer folder of the online invoice client: "\" + current directory +
  // "\OSAXML" (program path).
  std::string XMLKNYV;
  // EU member-state codes, and the VAT codes without a column of their own.
  std::string KOZADOE2;
  std::string EADOMENT;
  // What could not be derived, as messages for the accountant (code page
  // 852): the OSAXML folder not made, fewer than three VAT codes valid
  // for the year.  Empty when everything was derived.
  std::vector<std::string> problems;
};

// One record of the product-wide VAT codes (`AFAKOD`), field values as read.
struct AfaKodRecord {
  std::string MK;      // code, 2 characters; its numeric value is the rate
  std::string LEIRAS;  // description
  std::string VEGE;    // last business year of validity, empty = still valid
  std::string HVK;     // offered in the ledger when it contains "K"
  std::string KF;      // non-empty = compensation surcharge code
};

// The records of an open `AFAKOD` table in file order, deleted ones left
// out.  `MK` must be there (kCorrupt otherwise); a table without one of the
// other fields reads it as empty.
Result<std::vector<AfaKodRecord>> ReadAfakod(xbase::Table& table);

// The VAT-code tables.  The arrays are 0-based: TAFK[0] is the first rate.
struct VatCodeTables {
  std::vector<std::string> KAFAKULCS;  // valid codes: MK + " " + LEIRAS
  int KAFN = 0;
  std::string NAFASZ = ",";  // codes with a non-zero rate, comma-separated
  std::string MAGYAR = ",";  // every valid code, comma-separated
  // Gross/net split entries and their rates (TAFN elements); empty when the
  // tables could not be built.
  int TAFN = 0;
  std::vector<int> TAFK;
  std::vector<std::string> TAFA;
  std::vector<std::string> TSZAZ;
};

// The numeric value of a VAT code as the program reads it: leading blanks,
// an optional sign and the digits that follow ("27" 27, "5 " 5, "AM" 0).
int VatRate(std::string_view code);

// Builds the VAT-code tables of business year `muev` from the records of
// `AFAKOD` in file order.  The code list, `NAFASZ`, `MAGYAR` and `TSZAZ` are
// always filled; the rate tables need three valid codes, and with fewer the
// result is kBadInput and `TAFN` stays 0.
Status BuildVatCodeTables(const std::vector<AfaKodRecord>& afakod, std::string_view muev, std::string_view kfelr,
                          VatCodeTables* out);

// The current directory of the current drive as a program path without the
// drive and the leading "\" ("KORVANT\REZUZUR\MINTA\2026"), "" at the root.
// kNotFound when the host's current directory is outside that drive.
Result<std::string> CURDIR(const PathMapper& paths);

// Derives the settings from the constants in `run.vars` and builds the
// VAT-code tables from `afakod`.  Every setting is derived even when a step
// fails; the result is the first failure (VAT codes too few, the OSAXML
// folder not created), and every failure's message is kept in
// `run.settings.problems` for the caller to show.
Status BEALLIT(Run& run, const std::vector<AfaKodRecord>& afakod);

}  // namespace zv::app
