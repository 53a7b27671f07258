// A company year opened without a console, for the batch commands: the
// one place that turns `WHERE ATEV` (the program's own command line, see
// app/startup.h) into a run whose printer, company, constants, business-year
// months and directories are set, the way start-up sets them.
//
// It opens no table of the year: each batch command opens what it needs
// (the posting run opens its five tables exclusively itself).  Only local
// company directories are served; a company kept on another drive (HDRV)
// is refused.
#pragma once

#include <filesystem>
#include <string_view>

#include "app/run.h"
#include "util/status.h"

namespace zv::store {

// Fills `run` for company WHERE, business year ATEV: paths from the
// environment, the printer of the user's workstation record in param (the
// control strings and page length of print files, the letters of its code
// page that reports print; a record that is missing
// or names no known port fails with kBadInput and start-up's message "A PC
// paramétereknél a nyomtató beállítása?!"), the company record of FOKCEG
// (name, directory, switches),
// the year's constants (each as its X variable, the cost-ledger settings,
// the first month, the currency switch), the journals' account groups
// (KNBA, from fknagy read-only), KDATE today,
// the working month the first of the business year; the current directory
// becomes the year directory, which is returned.  kBadInput for a wrong
// WHERE or ATEV, kNotFound for a missing company, directory or year.
Result<std::filesystem::path> OpenYearHeadless(app::Run& run, std::string_view WHERE, std::string_view ATEV);

// The batch commands' common start: the year opened, or its message on
// standard error and the exit status to end with (kBatchRefused).
struct BatchYear {
  std::filesystem::path year_dir;
  int exit = 0;  // non-zero: end the command with it
};
BatchYear OpenYearForBatch(app::Run& run, std::string_view WHERE, std::string_view ATEV);

}  // namespace zv::store
