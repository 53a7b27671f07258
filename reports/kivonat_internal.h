// What the trial balance's source files share.
#pragma once

#include <string>
#include <vector>

#include "reports/adott.h"
#include "reports/kivonat.h"
#include "util/status.h"

namespace zv::reports {

// The title after the report's own words: the period, the unit, the
// opening left out, the currency.
std::string KivonatTitle(const KivonatSettings& settings, const KivonatQuery& query, const AdottOutcome& basis);

// The exports of a trial balance over `chart` (the basis's accounts in
// account order) into the company directory, and the removal of the
// earlier ones this program wrote; the files named in `outcome`.
Status WriteKivonatExports(const KivonatSettings& settings, const std::vector<BasisAccount>& chart,
                           KivonatOutcome& outcome);

}  // namespace zv::reports
