// The menu tree of the program as data: every menu with its level, arrow
// behaviour and first item, and every item with its text, hint, enabling
// condition and the operation or menu it starts.
//
// Texts are written in UTF-8 as the user sees them; "{EV}", "{GYNV}" and
// the like are replaced by the run's values when the menu is drawn.  The
// menu loop (menu_loop.h) walks this tree; the operations are looked up by
// their ids in the registry of operations.h.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/table_context.h"
#include "ui/menu.h"

namespace zv::app {

struct Run;

// A condition on the run that enables an item, lets it exist at all, or lets
// it run.
enum class MenuCond {
  kAlways,
  kGyuk,              // MGI or EGYSES: collector or unit codes are kept
  kDeves,             // currency entries
  kInvoices,          // invoice data is recorded (NSZAML false)
  kInvoicesFrom2013,  // invoices, and business year 2013 or later
  kFrom2013,
  kFrom2016,
  kBefore2016,
  kFrom2020,
  kOssAccount,        // the OSS VAT account of the constants is set
  kAfabevs,           // VAT returns are prepared
  kValutas,           // currency accounts and cash book
  kKtgnLista,         // EGYSZ false or MSZAMOS
  kMgi,
  kUjmerls,           // new-style annual statements
  kPbiz,              // cash vouchers are printed
  kChartOfAccounts,   // the table menu works on the chart of accounts
  kNotJournals,       // the table menu does not work on the journals
};

// True when `cond` holds in the run.
bool Holds(const Run& run, MenuCond cond);

// A table context an item sets (ALLOMANY 0: none).
struct TableSpec {
  int ALLOMANY = 0;
  std::string_view AKTALL;
  std::string_view AKTNEV;       // UTF-8, may name run values
  std::string_view AKTIND;
  std::string_view AKTIND_2016;  // the index from business year 2016, when it differs
};

// Operation ids of the loop itself.
inline constexpr std::string_view kBack = "<back>";    // "0  Előző menü"
inline constexpr std::string_view kLeave = "<leave>";  // "Vége"

struct MenuSpec {
  std::string_view id;
  std::string_view title;  // for listings: "Forgalom / Bevallás"
  int level = 2;           // 1 is the top bar
  char left = arrow::kLeave;
  char right = arrow::kLeave;
  int start = 1;               // the item highlighted when the menu opens
  bool closed_to_rights0 = false;  // rights level "0" gets nothing from it
  bool back_after_op = false;  // after each operation the highlight goes to "0"
  TableSpec table;             // selected when the menu opens
};

struct MenuItemSpec {
  std::string_view menu;       // the menu the item belongs to
  std::string_view text;       // UTF-8; "{SEP}" is a separator line
  std::string_view hint;
  MenuCond enabled = MenuCond::kAlways;  // dimmed and not choosable when false
  MenuCond exists = MenuCond::kAlways;   // left out when false
  std::string_view opens;      // the menu it opens
  std::string_view operation;  // the operation it starts (kBack, kLeave)
  std::string_view argument;
  MenuCond runs_when = MenuCond::kAlways;  // otherwise choosing it does nothing
  std::string_view refused;    // ... but show this (UTF-8)
  TableSpec table;             // set before it runs
  std::string_view JAR2;       // mode word of the info line, set before it runs
  std::string_view before;     // an operation run first; when it fails the menu is left
  bool marked = false;         // ends with the submenu mark though it starts an operation
};

std::span<const MenuSpec> MenuSpecs();
std::span<const MenuItemSpec> MenuItemSpecs();
// The menu of that id; nullptr when there is none.
const MenuSpec* FindMenu(std::string_view id);

inline constexpr std::string_view kTopMenu = "TOP";

// A menu as drawn for the run: the items that exist, in order, and their
// prompts for TMENUZ or the top bar (texts filled in and padded, submenu
// marks, enabled flags, hints).
struct BuiltMenu {
  const MenuSpec* spec = nullptr;
  std::vector<const MenuItemSpec*> rows;
  std::vector<MenuItem> items;
};
BuiltMenu BuildMenu(const Run& run, std::string_view id);

// A UTF-8 text of the tree in code page 852 with the run's values filled
// in: {EV}, {KEV}, {MUEV}, {GYNV}, {KBFAJ}, {KMERLT}, {KERKI}, {CKOZOS},
// {CKONYVTAR}.
std::string MenuText(const Run& run, std::string_view utf8);

// The table context a TableSpec gives in the run (the index by business
// year).
TableContext ContextOf(const Run& run, const TableSpec& spec);

}  // namespace zv::app
