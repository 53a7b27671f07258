// The registry of the operations the menus start, by their ids ("KONYVEL",
// "FELVITEL", "MERLEG" with the argument "E").
//
// Each subsystem registers its operations; the program's entry brings the
// registrations together (a subsystem above app/ registers from main/).
// An operation may name the operations it calls; it counts as missing while
// any of them is.  Starting a missing operation shows "Ez a menüpont még
// nem működik." on the message row and returns.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zv::app {

struct Run;
class Operations;

// An operation: runs modally and returns; false when it did not get done
// and the menu it was started from should be left (a check before the
// items of a menu).
using OperationFn = std::function<bool(Run&, Operations&, std::string_view argument)>;

class Operations {
 public:
  // Registers (or replaces) `id`; `needs` are the operations it calls.
  void Register(std::string id, OperationFn fn, std::vector<std::string> needs = {});
  bool Registered(std::string_view id) const { return ops_.count(id) != 0; }
  // The operations `id` still waits for, itself included when it is not
  // registered; sorted.  Empty when it can run.
  std::vector<std::string> Missing(std::string_view id) const;
  bool Ready(std::string_view id) const { return Missing(id).empty(); }

  // Runs `id`.  When it is missing, shows the not-working message and
  // returns false.
  bool Call(Run& run, std::string_view id, std::string_view argument = {});

 private:
  struct Entry {
    OperationFn fn;
    std::vector<std::string> needs;
  };
  void CollectMissing(std::string_view id, std::vector<std::string>& seen, std::vector<std::string>& out) const;
  std::map<std::string, Entry, std::less<>> ops_;
};

// "Ez a menüpont még nem működik." on the message row, waiting for a key.
void NotWorkingYet(Run& run);

// The exchange rates of the business year: mnb + MUEV + ".dbf" in the
// program-common directory, on the network drive in network mode, where
// maintenance makes it from mnb.dbf (a program path).
std::string ExchangeRatePath(const Run& run);

// The exclusive test of the operations that need the company year alone
// (maintenance, posting, save, restore): the ledger postings opened
// exclusively in their area.  On failure `refused` on the screen, the
// postings reopened shared (the program ends when even that fails) and
// false.
bool AloneInTheYear(Run& run, std::string_view refused);

// The small operations that live only in the menus: the table menu's
// dispatch by table, the MNB questions, the choices before the postings
// are taken over, the online invoice menu, the last line serial number and
// the voucher templates.
void RegisterMenuOperations(Operations& ops);

// The operations of the program that app/ and the layers below it hold
// (the menus' own included).  An operation built in app/ or below is added
// here; the program adds those of the layers above (ProgramOperations in
// main/program.h), and docs/menu-items.md is made from that whole registry.
Operations BuiltInOperations();

// docs/menu-items.md: the menu items whose operation cannot run yet, with
// what they wait for.
std::string PendingMenuItemsMarkdown(const Operations& ops);

}  // namespace zv::app
