// The chart of accounts (fkszam) and the partner register: the account
// form, the in-memory account lists (FOKSZAMBE: KFOKSZAM, KDFK, KVABC,
// KSABC in run.vars), the partner-name list (VSZNEVBE: tvsz and KVSZNEV),
// the renumbering of an account throughout the books (FKSZAMCSER), the
// reset of the monthly totals (HAVINULLAZ) and the opening proposal
// (NYITOFEL).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/operations.h"
#include "app/run.h"
#include "entry/editor.h"
#include "util/status.h"
#include "xbase/netuse.h"

namespace zv::entry {

// The account form: labels and fields of the chart of accounts.
std::unique_ptr<TableForm> MakeAccountForm();

// NYITOFEL: the opening proposal on the account being edited.  When the
// account has no postings yet (a new account, TSORSZ 0) or its cumulative
// totals still equal the stored opening, the cumulative totals become the
// opening (with HEVES plus the earlier cumulative HETART/HEKOV) and the
// currency cumulative the currency opening; the new figures are shown.
void NYITOFEL(Editor& ed);

// A tax number as the chart keeps it: blanks and hyphens removed, padded
// with blanks to 14 characters.
std::string CleanTaxNumber(std::string_view typed);

// Rebuilds the account lists from the chart of accounts in area 1.
Status FOKSZAMBE(app::Run& run);
// Builds tvsz in the current directory and the list KVSZNEV.  When the
// posted lines of the year cannot be opened, the reason (the caller ends
// the program): kSharing "Más matatja!  " + file when another workstation
// keeps them, kNotFound "Hiányzik a file: " + file when they are missing.
Status VSZNEVBE(app::Run& run, xbase::Waiter* waiter = nullptr);
// Adds one partner name (and its tax number) to tvsz and rebuilds KVSZNEV.
Status UJVSZNEV(app::Run& run, std::string_view VSZNEV, std::string_view VADOSZAM);

// One partner name of the free-text invoice lines.
struct PartnerName {
  std::string VSZNEV;    // C 40
  std::string VADOSZAM;  // C 14
};
// KVSZNEV from the records of tvsz in file order: VSZNEV + VADOSZAM (40 +
// 14 characters) in Hungarian collation order of the names (equal names
// in file order); one element of 54 blanks when there are none.
std::vector<std::string> KvsznevOf(const std::vector<PartnerName>& names);

// The renumbering of account `old_number` to `new_number` once confirmed:
// the work lines and the posted lines (FOKSZAM, ELLENSZLA, KTGNEM,
// VSZFOKSZ), the account postings (FOKSZAM, ELLENSZLA, KTGNEM) and the
// chart (DKFOKSZ, then the account's own FOKSZAM last, so that an
// interrupted run is completed by running it again).  Every table is
// opened and locked before the first change.  kExists, nothing changed,
// when `new_number` is already in the chart; kSharing ("Más matatja!  " +
// file) when another workstation keeps the posted lines, kNotFound
// ("Hiányzik a file: " + file) when they are missing; kLocked ("Más matat itt!") when
// a table cannot be locked.  `status` gets the progress texts.
Status RenumberAccount(app::Run& run, std::string_view old_number, std::string_view new_number,
                       xbase::Waiter* waiter = nullptr, const std::function<void(std::string_view)>& status = {});

// "Főkönyvi szám csere": the exclusive test on a network installation, the
// "Régi:"/"új:" form and "Folytatja:", the renumbering, "Kész!".
bool FKSZAMCSER(app::Run& run, app::Operations& ops, xbase::Waiter* waiter = nullptr);

// "Havi össz. nullázása": HAVITART and HAVIKOV of every account to 0 under
// a lock of the whole chart (5 seconds; "Más matat itt!" otherwise), after
// a question when the work file holds unposted lines.  True when reset.
bool HAVINULLAZ(app::Run& run, xbase::Waiter* waiter = nullptr);

// Registers FOKSZAMBE, VSZNEVBE, FKSZAMCSER and HAVINULLAZ.
void RegisterAccountOperations(app::Operations& ops);

}  // namespace zv::entry
