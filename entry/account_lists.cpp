// The in-memory account lists (FOKSZAMBE) and the partner-name list
// (VSZNEVBE, UJVSZNEV).
#include <algorithm>
#include <filesystem>
#include <set>

#include "app/journals.h"
#include "app/open_failure.h"
#include "app/waits.h"
#include "entry/accounts.h"
#include "term/console.h"
#include "ui/toolkit.h"
#include "util/cp852.h"
#include "util/hungarian.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::entry {
namespace {

namespace fs = std::filesystem;

// The widths of the padded account number, account name, partner name and tax number; every list
// row, blank fallback row and tvsz field is cut or padded to these.
constexpr int kAccountWidth = 8;
constexpr int kNameWidth = 50;
constexpr int kPartnerNameWidth = 40;
constexpr int kTaxNumberWidth = 14;

// Gives the text of a field by index, or an empty string for a negative index (a field the table
// lacks), a failed read or a non-character value, so callers can pass a FieldIndex result without
// checking it.
std::string TextField(const xbase::Table& t, int field) {
  if (field < 0) return {};
  Result<xbase::Value> v = t.Get(field);
  return v.ok() && v->is_char() ? v->str() : std::string();
}

// The work-area overload reads by field name and gives the same empty string when the read fails
// or the value is not character.
std::string TextField(const xbase::WorkArea& area, std::string_view field) {
  Result<xbase::Value> v = area.Get(field);
  return v.ok() && v->is_char() ? v->str() : std::string();
}

// One chart record as FOKSZAMBE reads it: number and name padded to their widths, the currency as
// read, and the record number that breaks ties between equal sort keys.
struct Account {
  std::string FOKSZAM;
  std::string FOKNEV;
  std::string DVZ;
  uint32_t recno = 0;
};

// The partner accounts of one group list in the order of the collated
// names, as "first letter of the name, account, name".
std::vector<std::string> PartnerList(const app::Run& run, const std::vector<Account>& accounts, char journal) {
  // Only accounts whose trimmed number is longer than three characters and that InKnba finds in
  // the journal's group string qualify; the pointers stay valid because `accounts` is not changed
  // here.
  std::vector<const Account*> partners;
  const std::string& groups = app::KnbaOf(run, journal);
  for (const Account& a : accounts) {
    if (AllTrim(a.FOKSZAM).size() > 3 && app::InKnba(groups, a.FOKSZAM)) partners.push_back(&a);
  }
  // An index on the collated name keeps equal keys in record order.
  std::vector<std::pair<std::string, const Account*>> keyed;
  keyed.reserve(partners.size());
  for (const Account* a : partners) keyed.emplace_back(HUNGORD(a->FOKNEV), a);
  // Equal collated names fall back to recno, so two accounts of one name at records 12 and 7 list
  // record 7 first.
  std::sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) {
    if (x.first != y.first) return x.first < y.first;
    return x.second->recno < y.second->recno;
  });
  std::vector<std::string> out;
  // A row is 1 + 1 + 8 + 1 + 50 = 61 characters: the name's first character, a blank, the padded
  // number, a blank and the padded name.
  for (const auto& [key, a] : keyed) out.push_back(Left(a->FOKNEV, 1) + " " + a->FOKSZAM + " " + a->FOKNEV);
  // An empty group still yields one row, blank and of the same 61-character width.
  if (out.empty()) out.push_back(std::string(1 + 1 + kAccountWidth + 1 + kNameWidth, ' '));
  return out;
}

// Collects the partner names of the free-text invoice lines of one table:
// VSZNEV filled and VSZFOKSZ empty; a table of an older layout without
// VSZFOKSZ or VADOSZAM gives every non-empty name without tax number.
// The first occurrence of a name wins.
void CollectNames(xbase::Table& t, std::vector<PartnerName>& names, std::set<std::string>& seen) {
  const int name_field = t.FieldIndex("VSZNEV");
  // A table without VSZNEV adds nothing.
  if (name_field < 0) return;
  const int tax_field = t.FieldIndex("VADOSZAM");
  const int account_field = t.FieldIndex("VSZFOKSZ");
  // The account filter and the tax number apply only when both VADOSZAM and VSZFOKSZ exist;
  // lacking either one selects the older-layout rule.
  const bool full_layout = tax_field >= 0 && account_field >= 0;
  const uint32_t count = t.RecCount();
  for (uint32_t r = 1; r <= count; ++r) {
    // A failed scan ends this table's collection, keeping the names already gathered.
    if (!t.Scan(r).ok()) break;
    if (t.Deleted()) continue;
    // The name is cut or padded to 40 characters before the duplicate check, so names that differ
    // only past column 40 or in trailing blanks count as one.
    std::string name = PadRight(Left(TextField(t, name_field), kPartnerNameWidth), kPartnerNameWidth);
    if (AllTrim(name).empty()) continue;
    if (full_layout && !AllTrim(TextField(t, account_field)).empty()) continue;
    // `seen` spans every table of one VSZNEVBE run, so a name found in an earlier table keeps that
    // table's tax number.
    if (!seen.insert(name).second) continue;
    std::string tax = full_layout ? TextField(t, tax_field) : std::string();
    names.push_back({std::move(name), PadRight(Left(tax, kTaxNumberWidth), kTaxNumberWidth)});
  }
}

// The tvsz layout in this field order, which is why VSZNEVBE writes by field numbers 0 and 1.
std::vector<xbase::FieldDef> TvszLayout() {
  return {{"VSZNEV", xbase::Type::kChar, kPartnerNameWidth, 0, 0},
          {"VADOSZAM", xbase::Type::kChar, kTaxNumberWidth, 0, 0}};
}

Result<fs::path> TvszPath(const app::Run& run) { return run.paths.Map("tvsz.dbf"); }

// Reads every non-deleted record in record order; a positioning error returns that status, and a
// missing field gives empty strings through TextField.
Result<std::vector<PartnerName>> ReadTvsz(xbase::Table& t) {
  std::vector<PartnerName> names;
  const int name_field = t.FieldIndex("VSZNEV");
  const int tax_field = t.FieldIndex("VADOSZAM");
  const uint32_t count = t.RecCount();
  for (uint32_t r = 1; r <= count; ++r) {
    ZV_RETURN_IF_ERROR(t.Go(r));
    if (t.Deleted()) continue;
    names.push_back({TextField(t, name_field), TextField(t, tax_field)});
  }
  return names;
}

}  // namespace

// Fills four lists in run.vars from the chart: KFOKSZAM with every account, KDFK with the accounts
// that have a DVZ, and KVABC and KSABC with the partner accounts of journals '5' and '6'; each
// list gets at least one blank row.
Status FOKSZAMBE(app::Run& run) {
  // 8 + 1 + 50 = 59 characters, the width of a KFOKSZAM or KDFK row.
  const std::string blank(kAccountWidth + 1 + kNameWidth, ' ');
  xbase::WorkArea* chart = run.ws->Find("fkszam");
  // Without an area named fkszam, area 1 is taken as the chart.
  if (chart == nullptr) chart = run.ws->Area(1);
  if (chart == nullptr) {
    for (const char* list : {"KFOKSZAM", "KDFK"}) run.vars.SetList(list, {blank});
    // The partner lists' blank row is two wider, 61 characters, for the leading letter and its
    // blank.
    for (const char* list : {"KVABC", "KSABC"}) run.vars.SetList(list, {std::string(blank.size() + 2, ' ')});
    return NotFound("fkszam: the chart of accounts is not open");
  }
  // Order and position are saved here and put back at the end, so the caller's place in the chart
  // is kept.
  const int order = chart->order_number();
  const uint32_t recno = chart->recno();
  // Reads in fksz1 order when that index can be set, else in record order.
  if (!chart->SetOrder("fksz1").ok()) chart->SetOrder(0).IgnoreError();

  std::vector<Account> accounts;
  Status s = chart->GoTop();
  // A failed skip ends the scan; the lists are still set from the records read, and that failing
  // status is what the function returns.
  for (; s.ok() && !chart->Eof(); s = chart->Skip(1)) {
    accounts.push_back({PadRight(TextField(*chart, "FOKSZAM"), kAccountWidth),
                        PadRight(TextField(*chart, "FOKNEV"), kNameWidth), TextField(*chart, "DVZ"), chart->recno()});
  }
  std::vector<std::string> KFOKSZAM, KDFK;
  for (const Account& a : accounts) {
    KFOKSZAM.push_back(a.FOKSZAM + " " + a.FOKNEV);
    if (!AllTrim(a.DVZ).empty()) KDFK.push_back(a.FOKSZAM + " " + a.FOKNEV);
  }
  if (KFOKSZAM.empty()) KFOKSZAM.push_back(blank);
  if (KDFK.empty()) KDFK.push_back(blank);
  run.vars.SetList("KFOKSZAM", std::move(KFOKSZAM));
  run.vars.SetList("KDFK", std::move(KDFK));
  StatusRow(run.screen, Hu("vevő abc...    "));
  run.vars.SetList("KVABC", PartnerList(run, accounts, '5'));
  StatusRow(run.screen, Hu("szállító abc..."));
  run.vars.SetList("KSABC", PartnerList(run, accounts, '6'));
  StatusRow(run.screen, "");

  chart->SetOrder(order).IgnoreError();
  chart->GoTo(recno).IgnoreError();
  return s;
}

// Sorts on HUNGORD of the 40-character name; stable_sort keeps names with equal keys in their
// collected order. Each row is 40 + 14 = 54 characters.
std::vector<std::string> KvsznevOf(const std::vector<PartnerName>& names) {
  std::vector<std::pair<std::string, size_t>> keyed;
  keyed.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    keyed.emplace_back(HUNGORD(PadRight(Left(names[i].VSZNEV, kPartnerNameWidth), kPartnerNameWidth)), i);
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  out.reserve(keyed.size());
  for (const auto& [key, i] : keyed) {
    out.push_back(PadRight(Left(names[i].VSZNEV, kPartnerNameWidth), kPartnerNameWidth) +
                  PadRight(Left(names[i].VADOSZAM, kTaxNumberWidth), kTaxNumberWidth));
  }
  if (out.empty()) out.push_back(std::string(kPartnerNameWidth + kTaxNumberWidth, ' '));
  return out;
}

// Gathers names from the posted lines, the open work lines and, on a single workstation, the
// previous year's tables, in that order so earlier sources win duplicates; then writes tvsz and
// sets KVSZNEV.
Status VSZNEVBE(app::Run& run, xbase::Waiter* waiter) {
  std::vector<PartnerName> names;
  std::set<std::string> seen;

  // The posted lines of the year: the run cannot do without them.
  const std::string posted = run.HKOZ + "fkforg" + run.EV + ".dbf";
  {
    Result<fs::path> host = run.paths.Map(posted);
    const int selected = run.ws->selected();
    // A path that does not map is carried as the open result, so OpenRefused reports it the same
    // way as a refused open.
    Result<bool> opened(false);
    if (!host.ok()) {
      opened = host.status();
    } else {
      // The posted table is opened in area 0; the caller's selected area is put back on the
      // refused path and after reading.
      ZV_RETURN_IF_ERROR(run.ws->Select(0));
      // The table is opened shared only when run.HALO is set.
      opened = xbase::NETUSE(*run.ws, *host, "fkforg_v", /*shared=*/run.HALO, 5, app::InteractiveWaiterOf(waiter));
    }
    if (Status refused = app::OpenRefused(run, opened, posted); !refused.ok()) {
      run.ws->Select(selected).IgnoreError();
      return refused;
    }
    CollectNames(*run.ws->Current().table(), names, seen);
    run.ws->Close().IgnoreError();
    run.ws->Select(selected).IgnoreError();
  }
  // The work lines, in their area (the position is kept).
  if (xbase::WorkArea* work = run.ws->Find("fkforw"); work != nullptr && work->table() != nullptr) {
    // The work area's position is saved and restored around the scan.
    const uint32_t recno = work->recno();
    CollectNames(*work->table(), names, seen);
    work->GoTo(recno).IgnoreError();
  }
  // A single workstation also gathers the previous year's names.
  if (!run.HALO) {
    for (const std::string& name : {std::string("fkforg"), std::string("fkforw")}) {
      // The previous year's table is looked for one directory up, under ELEV and EEV; a path that
      // does not map or is not a regular file is skipped.
      Result<fs::path> host = run.paths.Map("..\\" + run.ELEV + "\\" + name + run.EEV + ".dbf");
      std::error_code ec;
      if (!host.ok() || !fs::is_regular_file(*host, ec)) continue;
      auto t = xbase::Table::Open(*host, {.read_only = true});
      if (!t.ok()) continue;  // the previous year is a help, not a need
      CollectNames(**t, names, seen);
      (*t)->Close().IgnoreError();
    }
  }

  // tvsz in the current directory, and the list in collation order.
  ZV_ASSIGN_OR_RETURN(fs::path tvsz, TvszPath(run));
  // Every gathered name is written to tvsz in collected order, with no sorting.
  ZV_ASSIGN_OR_RETURN(std::unique_ptr<xbase::Table> t, xbase::Table::Create(tvsz, TvszLayout()));
  for (const PartnerName& n : names) {
    ZV_RETURN_IF_ERROR(t->Append());
    ZV_RETURN_IF_ERROR(t->Put(0, xbase::Value(n.VSZNEV)));
    ZV_RETURN_IF_ERROR(t->Put(1, xbase::Value(n.VADOSZAM)));
  }
  ZV_RETURN_IF_ERROR(t->Close());
  // KVSZNEV is built from the in-memory names, not reread from tvsz.
  run.vars.SetList("KVSZNEV", KvsznevOf(names));
  return Status::Ok();
}

// Appends one partner name to tvsz, creating the table when the path does not exist, then rebuilds
// KVSZNEV from all of its records.
Status UJVSZNEV(app::Run& run, std::string_view VSZNEV, std::string_view VADOSZAM) {
  ZV_ASSIGN_OR_RETURN(fs::path tvsz, TvszPath(run));
  std::error_code ec;
  // An existing tvsz is opened exclusive; when the existence check itself fails, ec is set and
  // exists gives false, so Create is tried.
  Result<std::unique_ptr<xbase::Table>> opened =
      fs::exists(tvsz, ec) ? xbase::Table::Open(tvsz, {.exclusive = true}) : xbase::Table::Create(tvsz, TvszLayout());
  if (!opened.ok()) return opened.status();
  xbase::Table& t = **opened;
  const int name_field = t.FieldIndex("VSZNEV");
  const int tax_field = t.FieldIndex("VADOSZAM");
  if (name_field < 0 || tax_field < 0) return Corrupt(tvsz.string() + ": no VSZNEV or VADOSZAM field");
  ZV_RETURN_IF_ERROR(t.Append());
  ZV_RETURN_IF_ERROR(t.Put(name_field, xbase::Value(PadRight(Left(VSZNEV, kPartnerNameWidth), kPartnerNameWidth))));
  ZV_RETURN_IF_ERROR(t.Put(tax_field, xbase::Value(PadRight(Left(VADOSZAM, kTaxNumberWidth), kTaxNumberWidth))));
  ZV_RETURN_IF_ERROR(t.Commit());
  // The table is reread after the commit, so the list includes the new row.
  ZV_ASSIGN_OR_RETURN(std::vector<PartnerName> names, ReadTvsz(t));
  ZV_RETURN_IF_ERROR(t.Close());
  run.vars.SetList("KVSZNEV", KvsznevOf(names));
  return Status::Ok();
}

}  // namespace zv::entry
