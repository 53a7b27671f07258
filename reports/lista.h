// The lists of the master tables (LISTA, "3  Lista" of a table menu): the
// chart of accounts, with or without its opening, prior cumulative and plan
// amounts (print file "sztuko" + suffix), the collector- or unit-code table
// ("gyujto"), and the balance-sheet and profit-and-loss algorithm tables
// ("merlal", "erkial"), printed as stored.
//
// DoLista is the list without a screen: it reads the table through
// store::YearTables, orders it in memory (the account order, or the partner
// name order of "V/Sz névsorban" by VSZIND; the code order; the
// balance-sheet's row order; the profit-and-loss table's record order) and
// writes the print file.  Nothing is written beside the shared tables.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "print/report.h"
#include "store/year_tables.h"
#include "util/decimal.h"
#include "util/status.h"

namespace zv::reports {

class ListaQuestions {
 public:
  virtual ~ListaQuestions() = default;
  // A message of the list (code page 852).
  virtual void Message(std::string_view cp852) = 0;
};

// The master table listed, by its number (`ALLOMANY`).
enum class ListaTable { kChart = 1, kCodes = 4, kBalanceSheet = 6, kProfitAndLoss = 7 };

// The answers of the chart's questions (the other tables ask nothing but
// the target).
struct ListaQuery {
  bool amounts = false;          // "Az összegek kiíratása": Igen
  bool second_language = false;  // "A idegen nyelvü kiíratás:": Igen (FOKNEV2)
  std::string prefix;            // "Számla (osztály, csoport):", trimmed; empty = all
  bool partner_order = false;    // "V/Sz névsorban": Igen (asked only when AsksPartnerOrder)
};

struct ListaSettings {
  store::YearTables* tables = nullptr;   // the company-year tables
  std::filesystem::path print_file;      // where the list is written
  print::ReportSettings report;          // company name, KDATE, the printer
  print::SavedLists* stnames = nullptr;  // the list manager's marks
  ListaTable table = ListaTable::kChart;
  std::string AKTNEV;                    // the table's display name (code page 852)
  std::string MUEV;                      // "2026"
  bool HEVES = false;                    // prior cumulative amounts kept
  bool KETNYELV = false;                 // names in a second language
  std::vector<std::string> KNBA;         // journal account groups, by journal code
  std::string KMERLT = "A";              // balance-sheet type: table merl + KMERLT
  std::string KERKI = "OA";              // profit-and-loss type: table erki + KERKI
  std::string PEZ112 = "@ZE 99,999,999,999.99";
};

// The print file prefix of a table: "sztuko", "gyujto", "merlal", "erkial".
std::string_view ListaPrintPrefix(ListaTable table);

// Whether "V/Sz névsorban" is asked for the account prefix: an empty prefix,
// or one that occurs within the customer and supplier groups
// (KNBA[5] + KNBA[6]).
bool AsksPartnerOrder(std::string_view prefix, const std::vector<std::string>& KNBA);

// The partner name order's key of an account (fields as stored): for an
// account longer than three characters whose first three are a customer or
// supplier group, those three + HUNGORD of the first five characters of
// the name; for any other the account number.
std::string VSZIND(std::string_view FOKSZAM, std::string_view FOKNEV, const std::vector<std::string>& KNBA);

// One listed record for the CSV: its texts (trimmed) and amounts.
struct ListaRow {
  std::vector<std::string> texts;
  std::vector<Decimal> amounts;
};

struct ListaOutcome {
  enum class Outcome { kListed, kRefused };
  Outcome outcome = Outcome::kRefused;
  std::string message;                 // why it was refused (code page 852)
  std::vector<std::string> columns;    // the CSV heading: text columns, then amount columns
  std::vector<ListaRow> rows;          // the records listed, in order
  int pages = 0;
};

// Writes the list.  A table another workstation holds is a refusal ("Más
// matatja!  " + path) that writes nothing; a table that cannot be read or a
// print file that cannot be written is an error.
Result<ListaOutcome> DoLista(const ListaSettings& settings, const ListaQuery& query, ListaQuestions& questions);

}  // namespace zv::reports
