// ADOTT: the period copy of the chart, and the chart as the reports read it.
#include "reports/adott.h"

#include <algorithm>
#include <optional>

#include "app/business_months.h"
#include "print/choices.h"
#include "util/cp852.h"
#include "util/os_file.h"
#include "util/text.h"
#include "xbase/scan.h"
#include "xbase/table.h"

namespace zv::reports {
namespace {

namespace fs = std::filesystem;
using xbase::Value;

constexpr const char* kCopyName = "tempfksz.dbf";
constexpr const char* kCopyIndexName = "tempfksz.cdx";

bool MonthIn(std::string_view m, const AdottSettings& s, std::string_view from) {
  return m.size() == 2 && app::MonthOfBusinessYear(m, s.VKHO, s.EUEV) && m >= from && m <= s.VVHO;
}

// Writes the copy: every live record of the chart with its period figures.
Status WriteCopy(xbase::Table& chart, const store::PeriodFigures& figures, const fs::path& copy) {
  RemovePath(fs::path(copy).replace_filename(kCopyIndexName)).IgnoreError();
  ZV_ASSIGN_OR_RETURN(std::unique_ptr<xbase::Table> out, xbase::Table::Create(copy, chart.fields()));
  const char* names[10] = {"NYTART",  "NYKOV",  "HETART",  "HEKOV",     "HALMTART",
                           "HALMKOV", "DNYTART", "DNYKOV", "DHALMTART", "DHALMKOV"};
  int at[10];
  for (int i = 0; i < 10; ++i) at[i] = out->FieldIndex(names[i]);
  auto next = figures.accounts.begin();
  xbase::RecordScanner scan(chart);
  while (scan.Next() && next != figures.accounts.end()) {
    if (scan.recno() != next->recno) continue;
    ZV_RETURN_IF_ERROR(out->Append());
    ZV_RETURN_IF_ERROR(out->PutRaw(scan.record()));
    const Decimal* values[10] = {&next->NYTART,  &next->NYKOV,   &next->HETART, &next->HEKOV,
                                 &next->HALMTART, &next->HALMKOV, &next->DNYTART, &next->DNYKOV,
                                 &next->DHALMTART, &next->DHALMKOV};
    for (int i = 0; i < 10; ++i) {
      if (at[i] >= 0) ZV_RETURN_IF_ERROR(out->Put(at[i], Value(*values[i])));
    }
    ++next;
  }
  ZV_RETURN_IF_ERROR(scan.status());
  return out->Close();
}

Result<std::vector<BasisAccount>> ReadAccounts(xbase::Table& chart) {
  const int fokszam = chart.FieldIndex("FOKSZAM"), foknev = chart.FieldIndex("FOKNEV"),
            foknev2 = chart.FieldIndex("FOKNEV2"), fktip = chart.FieldIndex("FKTIP");
  if (fokszam < 0 || foknev < 0) return BadInput(chart.name() + ": no field FOKSZAM or FOKNEV");
  const char* names[6] = {"NYTART", "NYKOV", "HALMTART", "HALMKOV", "DHALMTART", "DHALMKOV"};
  int at[6];
  for (int i = 0; i < 6; ++i) at[i] = chart.FieldIndex(names[i]);
  if (at[2] < 0 || at[3] < 0) return BadInput(chart.name() + ": no field HALMTART or HALMKOV");
  std::vector<BasisAccount> out;
  xbase::RecordScanner scan(chart);
  while (scan.Next()) {
    if (scan.deleted()) continue;
    BasisAccount a;
    a.FOKSZAM = std::string(scan.Raw(fokszam));
    a.FOKNEV = std::string(scan.Raw(foknev));
    a.FOKNEV2 = foknev2 >= 0 ? std::string(scan.Raw(foknev2)) : a.FOKNEV;
    a.FKTIP = fktip >= 0 ? std::string(scan.Raw(fktip)) : " ";
    Decimal* into[6] = {&a.NYTART, &a.NYKOV, &a.HALMTART, &a.HALMKOV, &a.DHALMTART, &a.DHALMKOV};
    for (int i = 0; i < 6; ++i) {
      if (at[i] < 0) {
        *into[i] = Decimal::FromUnits(0, 2);
        continue;
      }
      ZV_ASSIGN_OR_RETURN(*into[i], scan.Number(at[i]));
    }
    out.push_back(std::move(a));
  }
  ZV_RETURN_IF_ERROR(scan.status());
  std::stable_sort(out.begin(), out.end(),
                   [](const BasisAccount& a, const BasisAccount& b) { return a.FOKSZAM < b.FOKSZAM; });
  return out;
}

}  // namespace

Result<AdottOutcome> ADOTT(const AdottSettings& settings, const AdottQuery& query, AdottQuestions& questions) {
  AdottOutcome outcome;
  outcome.basis = query.basis;
  outcome.NYIS = true;
  if (query.basis == AdottBasis::kTeljes) {
    outcome.KHO = query.KHO;
    outcome.VHO = query.VHO;
    return outcome;
  }
  store::PeriodRules rules;
  rules.currency = settings.DEVBEN;
  rules.NYBE = settings.NYBE;
  rules.HEVES = settings.HEVES;
  if (query.basis == AdottBasis::kAdott) {
    outcome.KHO = query.KHO;
    outcome.VHO = query.VHO;
    if (!MonthIn(outcome.KHO, settings, settings.VKHO) || !MonthIn(outcome.VHO, settings, outcome.KHO)) {
      outcome.refused = true;
      outcome.message = app::MonthRefusedMessage(settings.VKHO, settings.EUEV);
      questions.Message(outcome.message);
      return outcome;
    }
    // The opening is taken from the accounts only when it is typed there;
    // its journal's lines are then in it already.
    outcome.NYIS = settings.NYBE && query.NYIS;
    outcome.QEGYSEG = settings.EGYSES ? AllTrim(query.QEGYSEG) : "";
    outcome.CONDI = store::PeriodCondition::Months(outcome.KHO, outcome.VHO, outcome.NYIS, outcome.QEGYSEG);
  } else {
    // The business year's months stay as the caller preset them.
    outcome.KHO = query.KHO.empty() ? settings.VKHO : query.KHO;
    outcome.VHO = query.VHO.empty() ? settings.VVHO : query.VHO;
    outcome.CONDI = store::PeriodCondition::WithoutClosing();
  }
  rules.opening = outcome.NYIS;

  // The chart or the postings held by another workstation: a refusal.
  auto refused = [&](const Status& failed) -> Result<AdottOutcome> {
    if (failed.code() != Code::kSharing) return failed;
    outcome.refused = true;
    outcome.message = failed.message();
    questions.Message(outcome.message);
    return outcome;
  };
  Result<store::TableLease> chart = settings.tables->Read("fkszam");
  if (!chart.ok()) return refused(chart.status());
  Result<store::TableLease> postings = settings.tables->Read("fkszfo");
  if (!postings.ok()) return refused(postings.status());
  ZV_ASSIGN_OR_RETURN(store::PeriodFigures figures,
                      store::SumPeriod(**chart, **postings, rules, outcome.CONDI,
                                       [&](uint64_t done, uint64_t total) { questions.Progress(done, total); }));
  for (const std::string& account : figures.missing) questions.Message(account + Hu(" hiányzik a törzsböl!"));
  outcome.missing = std::move(figures.missing);
  const fs::path copy = settings.scratch / kCopyName;
  if (const Status written = WriteCopy(**chart, figures, copy); !written.ok()) {
    RemovePath(copy).IgnoreError();
    return written;
  }
  outcome.copy = copy;
  return outcome;
}

void DropPeriodCopy(const AdottOutcome& basis) {
  if (basis.copy.empty()) return;
  RemovePath(basis.copy).IgnoreError();
  RemovePath(fs::path(basis.copy).replace_filename(kCopyIndexName)).IgnoreError();
}

Result<std::vector<BasisAccount>> ReadBasisChart(store::YearTables& tables, const AdottOutcome& basis) {
  if (basis.copy.empty()) {
    ZV_ASSIGN_OR_RETURN(store::TableLease chart, tables.Read("fkszam"));
    return ReadAccounts(*chart);
  }
  ZV_ASSIGN_OR_RETURN(std::unique_ptr<xbase::Table> copy, xbase::Table::Open(basis.copy, {.exclusive = true}));
  return ReadAccounts(*copy);
}

std::string PeriodTitle(const AdottOutcome& basis, std::string_view MUEV, std::string_view HO,
                        std::string_view unit_name, bool NYBE, std::string_view currency) {
  std::string title = std::string(MUEV) + ".";
  title += basis.whole_year() ? std::string(HO) : basis.KHO + "-" + basis.VHO;
  title += Hu(". hó");
  if (!basis.QEGYSEG.empty()) title += "   " + basis.QEGYSEG + " " + std::string(unit_name);
  if (NYBE && !basis.NYIS) title += Hu("   nyitó nélkül");
  if (!currency.empty()) title += "  " + std::string(currency);
  return title;
}

std::string UnitNameOf(store::YearTables& tables, bool EGYSES, std::string_view QEGYSEG, std::string generic) {
  return print::EGYSNEVE(EGYSES, QEGYSEG, std::move(generic), [&](std::string_view code) -> std::optional<std::string> {
    Result<store::TableLease> t = tables.Read("fkgyuk");
    if (!t.ok()) return std::nullopt;
    const int gyuk = (**t).FieldIndex("GYUK"), nev = (**t).FieldIndex("GYUKNEV");
    if (gyuk < 0 || nev < 0) return std::nullopt;
    xbase::RecordScanner scan(**t);
    while (scan.Next()) {
      if (!scan.deleted() && AllTrim(scan.Raw(gyuk)) == code) return std::string(scan.Raw(nev));
    }
    return std::nullopt;
  });
}

}  // namespace zv::reports
