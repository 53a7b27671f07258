// The maintenance of a company year (KARBAN): the driver, its operation, and
// the helpers every step uses.
#include "store/karban.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/expressions.h"
#include "app/open_failure.h"
#include "app/record_image.h"
#include "app/startup.h"
#include "app/waits.h"
#include "store/karban_internal.h"
#include "store/struk.h"
#include "ui/progress.h"
#include "util/cp852.h"
#include "util/path_mapper.h"
#include "util/durable_file.h"

namespace zv::store {
namespace karban_internal {

fs::path Karban::Host(const std::string& program_path) const {
  Result<fs::path> p = run.paths.Map(program_path);
  return p.ok() ? *p : fs::path(program_path);
}

bool Karban::Exists(const std::string& program_path) const {
  std::error_code ec;
  return fs::exists(Host(program_path), ec);
}

Status Karban::NotOpened(const std::string& path, std::string_view tail) const {
  return SharingViolation(run.MATATJA + path + std::string(tail));
}

Status Karban::Open(int area, const std::string& path, std::string_view alias, bool shared, int attempts,
                    std::string_view tail) {
  ZV_RETURN_IF_ERROR(run.ws->Select(area));
  return app::OpenRefused(run, xbase::NETUSE(*run.ws, Host(path), alias, shared, attempts, waiter), path, tail);
}

Status Karban::CheckLayout(std::string_view file, bool* converted) {
  return STRUK(run, file, "", run.ws->Current().alias(), converted, &waiter);
}

Result<bool> Karban::Pack(const std::string& path, bool say) {
  Table* t = run.ws->Current().table();
  if (say) StatusRow(run.screen, path + Hu(" törölt tételek kihagyása ..."));
  if (!t->exclusive()) return false;
  ZV_RETURN_IF_ERROR(run.ws->Current().CloseIndexes());
  ZV_RETURN_IF_ERROR(t->Pack().WithContext(path));
  if (say) StatusRow(run.screen, "");
  return true;
}

Result<bool> Karban::PackIfDeleted(const std::string& path) {
  ZV_ASSIGN_OR_RETURN(bool any, AnyDeleted(*run.ws->Current().table()));
  if (!any) return false;
  return Pack(path, /*say=*/false);
}

Status Karban::Maintain(const TableSpec& spec, const std::string& file, const std::string& path, bool check,
                        bool rebuild) {
  bool converted = false;
  if (check) ZV_RETURN_IF_ERROR(CheckLayout(file, &converted));
  bool packed = false;
  if (full) {
    ZV_ASSIGN_OR_RETURN(packed, PackIfDeleted(path));
  }
  ZV_RETURN_IF_ERROR(OpenIndexes(spec, path, converted || packed || rebuild));
  return run.ws->Current().GoTop();
}

Status Karban::OpenIndexes(const TableSpec& spec, const std::string& path, bool rebuild) {
  WorkArea& area = run.ws->Current();
  const std::vector<const IndexSpec*> indexes = IndexesFor(spec, layout);
  if (indexes.empty()) return Status::Ok();
  const fs::path dir = Host(path).parent_path();
  auto cdx = [&](const IndexSpec* idx) { return MatchCaseInsensitive(dir, std::string(idx->tag) + ".cdx"); };
  ZV_RETURN_IF_ERROR(area.CloseIndexes());
  if (!rebuild) {
    for (const IndexSpec* idx : indexes) {
      Result<int> opened = area.OpenIndex(cdx(idx));
      if (opened.ok()) continue;
      if (opened.status().code() != Code::kNotFound && opened.status().code() != Code::kCorrupt) {
        return opened.status().WithContext(path);
      }
      rebuild = true;
      break;
    }
  }
  if (rebuild) {
    ZV_RETURN_IF_ERROR(area.CloseIndexes());
    for (const IndexSpec* idx : indexes) ZV_RETURN_IF_ERROR(BuildIndex(area, *idx, cdx(idx)));
  }
  ZV_RETURN_IF_ERROR(area.SetOrder(1));
  return area.GoTop();
}

Status Karban::BuildIndex(WorkArea& area, const IndexSpec& idx, const fs::path& cdx) {
  xbase::IndexDef def;
  def.key = std::string(idx.key);
  def.for_condition = std::string(idx.for_text);
  def.sync = true;
  std::optional<IndexProgressBox> box;
  if (!idx.progress.empty() && ConsoleUp()) {
    box.emplace(run.screen, idx.progress, static_cast<int64_t>(area.RecCount()));
    def.progress = [&box](uint64_t, uint64_t) { box->Step(); };
  }
  Result<int> built = area.CreateIndex(cdx, def);
  return built.status().WithContext(cdx.string());
}

Status Karban::CopyTemplate(const std::string& from, const std::string& to) {
  std::error_code ec;
  const fs::path src = Host(from);
  if (!fs::exists(src, ec)) return NotFound(app::MissingFileMessage(from));
  Status s = CopyFileDurably(src, Host(to));
  if (!s.ok()) return s.WithContext(from + " -> " + to);
  return Status::Ok();
}

Status Karban::Publish() { return app::PUBI(*run.ws, run.vars); }

}  // namespace karban_internal

namespace fs = std::filesystem;
using app::Run;
using karban_internal::Karban;

Status KARBAN(Run& run, bool OM, bool KELLI, bool KELLST, xbase::Waiter* waiter) {
  Karban k{run, app::InteractiveWaiterOf(waiter)};
  k.OM = OM;
  k.full = KELLST && (!run.HALO || !OM);
  k.year = run.MUEV.empty() ? 0 : std::stoi(run.MUEV);
  k.layout = LayoutContext{k.year, run.company.MGI, run.company.EGYSES};
  k.names.year = k.year;
  // Key expressions see the run's variables (MUEV in the statement rows'
  // key) and functions.
  app::BindRunToExpressions(run);

  // 1.
  ZV_RETURN_IF_ERROR(run.ws->CloseAll());
  ZV_RETURN_IF_ERROR(run.ws->Select(1));
  std::error_code cwd_error;
  const fs::path year_dir = run.HKOZ.empty() ? fs::current_path(cwd_error) : k.Host(run.HKOZ);
  // A conversion an interrupted run left half done is finished or undone
  // before anything is opened.
  ZV_RETURN_IF_ERROR(RecoverConversions(year_dir).status());
  if (KELLI) {
    // The year is the maintenance's alone: what crashed writers left
    // beside their files goes with the indexes.
    app::DeleteIndexFiles(year_dir);
    ZV_RETURN_IF_ERROR(RemoveStraysIn(year_dir));
  }
  // 2. The transfer tables of the sibling programs.
  ZV_RETURN_IF_ERROR(k.ConvertSiblingTransfers());
  // 3-5. The work file: layout, packing, indexes, invoice numbers.
  ZV_RETURN_IF_ERROR(k.OpenWorkFile());
  // 6-12.
  ZV_RETURN_IF_ERROR(k.CheckPostedLines());
  ZV_RETURN_IF_ERROR(k.OpenJournals());
  ZV_RETURN_IF_ERROR(k.OpenChartOfAccounts());
  k.FindBanks();
  ZV_RETURN_IF_ERROR(k.OpenLedger());
  ZV_RETURN_IF_ERROR(k.OpenCostCodes());
  ZV_RETURN_IF_ERROR(k.OpenVoucherTemplates());
  // 13. The constants, and the settings derived from them (the statement
  // types among them).
  ZV_RETURN_IF_ERROR(k.LoadConstants());
  k.names.KMERLT = run.settings.KMERLT.empty() ? "A" : run.settings.KMERLT;
  k.names.KERKI = run.settings.KERKI.empty() ? "OA" : run.settings.KERKI;
  // 14-15.
  ZV_RETURN_IF_ERROR(k.StatementRows("merl", 6, k.names.KMERLT, Hu("Mérleg")));
  ZV_RETURN_IF_ERROR(k.StatementRows("erki", 7, k.names.KERKI, Hu("Eredménykimutatás")));
  // 16-20.
  ZV_RETURN_IF_ERROR(k.PackLogInNetworkMode());
  ZV_RETURN_IF_ERROR(k.MaintainTextConstants());
  ZV_RETURN_IF_ERROR(k.CheckLog());
  ZV_RETURN_IF_ERROR(k.CreatePreviousInvoiceList());
  ZV_RETURN_IF_ERROR(k.CopyExchangeRates());
  // 21. The steps of the subsystems above (the VAT return's tables).
  for (const app::MaintenanceStep& step : run.maintenance_steps) ZV_RETURN_IF_ERROR(step(run, &k.waiter));
  // 22.
  return run.ws->Select(1);
}

void RegisterMaintenanceOperations(app::Operations& ops) {
  ops.Register("KARBAN", [](Run& run, app::Operations&, std::string_view argument) {
    auto flag = [&](size_t i) { return i < argument.size() && (argument[i] == 'T' || argument[i] == 't'); };
    Status s = KARBAN(run, flag(0), flag(1), flag(2));
    if (s.code() == Code::kSharing || s.code() == Code::kLocked || s.code() == Code::kNotFound) {
      Message(run.screen, s.message());
      app::HQUIT(run, false);
    }
    if (!s.ok()) throw std::runtime_error(Cp852ToUtf8(s.message()));
    return true;
  });
}

}  // namespace zv::store
