// The installation templates of the program directory that maintenance
// copies into a company year: the balance-sheet and profit-and-loss rows
// (merlUA, erkiUA from business year 2016; merlA, erkiOA before) and the
// VAT return's row definitions of the years whose form the system knows
// (d2565a, d2665a).  Their rows are data files of the repository
// (data/merl.csv, data/erki.csv, data/d65a.csv, UTF-8, ";"-separated).
//
// The voucher templates fksabl.dbf and the exchange-rate table mnb.dbf are
// installed empty by the product installer.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "util/status.h"

namespace zv::store {

// One row of a statement: its key SOR, side EF ("E" assets, "F"
// liabilities, "K" profit and loss) and title.  Code page 852.
struct StatementRow {
  std::string SOR;  // empty: the row number
  std::string EF;
  std::string MERNEV;
};

// One row of the VAT return's definitions, code page 852.
struct ReturnRowDef {
  std::string MSOR, TBE, BS, SZ1, FL, BL, LAP, O1, O2, O0;
  int AFK = 0;
  std::string ALG;
};

// Reads data/merl.csv or data/erki.csv.  kBadInput naming file and line for
// a malformed line (wrong number of fields, unknown side, empty title, a
// text outside code page 852).
Result<std::vector<StatementRow>> LoadStatementRows(const std::filesystem::path& csv);

// Reads data/d65a.csv.  kBadInput naming file and line for a malformed line
// (row code not three digits or repeated, a column code that is not one
// letter, a rate that is not a number).
Result<std::vector<ReturnRowDef>> LoadReturnRows(const std::filesystem::path& csv);

// The business years whose VAT return rows are installed.
inline constexpr int kReturnYears[] = {2025, 2026};

// Writes the statement templates and the VAT return definitions into the
// program directory `program_dir` from the data files of `data_dir`.  A
// template that exists already is left as it is (it may have been edited).
Status WriteTemplates(const std::filesystem::path& program_dir, const std::filesystem::path& data_dir);

}  // namespace zv::store
