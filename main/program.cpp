#include "main/program.h"

#include <filesystem>
#include <string>

#include "app/errors.h"
#include "app/journals.h"
#include "app/menu_loop.h"
#include "app/operations.h"
#include "app/record_image.h"
#include "app/settings.h"
#include "app/startup.h"
#include "store/backup.h"
#include "store/catalog.h"
#include "store/copy_books.h"
#include "entry/entry.h"
#include "entry/line_browse_ops.h"
#include "ledger/posting_ops.h"
#include "print/pdf_batch.h"
#include "reports/kivonat_ops.h"
#include "reports/lista_ops.h"
#include "reports/napfogy_ops.h"
#include "reports/napilista_ops.h"
#include "reports/nyitolista_ops.h"
#include "reports/szamlalap_ops.h"
#include "store/karban.h"
#include "store/struk.h"
#include "term/ncurses_console.h"
#include "ui/toolkit.h"
#include "util/cp852.h"
#include "util/text.h"
#include "vat/bevsorbe.h"
#include "xbase/netuse.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

bool Exists(const app::Run& run, const std::string& program_path, fs::path* host = nullptr) {
  Result<fs::path> p = run.paths.Map(program_path);
  if (!p.ok()) return false;
  if (host) *host = *p;
  std::error_code ec;
  return fs::exists(*p, ec);
}

void SetDirectories(app::Run& run) {
  store::DirectoryInputs in;
  in.drive = run.WINC.empty() ? 'C' : run.WINC[0];
  in.KONYVTAR = run.CKONYVTAR;
  in.HDRV = run.PHDRV;
  in.year = std::stoi(run.MUEV);
  if (!run.PHDRV.empty()) {
    in.fkey_in_year_dir =
        Exists(run, run.PHDRV + ":" + std::string(store::kCKOZOS) + run.CKONYVTAR + "\\" + run.MUEV + "\\fkey.dbf");
  }
  const store::Directories d = store::DirectoryScheme(in);
  run.GYOKER = d.GYOKER;
  run.PGYOKER = d.PGYOKER;
  run.CKOZOS = d.CKOZOS;
  run.CKONYVTAR = d.CKONYVTAR;
  run.HKOZ = d.HKOZ;
  run.HKOZEVN = d.HKOZEVN;
  run.HENTFOK = d.HENTFOK;
  run.year_dir = d.year_dir;
}

}  // namespace

Status OpenCompanyYear(app::Run& run) { return store::KARBAN(run, /*OM=*/run.HALO, /*KELLI=*/false, /*KELLST=*/true); }

app::Operations ProgramOperations() {
  app::Operations operations = app::BuiltInOperations();
  store::RegisterBackupOperations(operations);
  store::RegisterCopyOperations(operations);
  ledger::RegisterPostingOperations(operations);
  store::RegisterMaintenanceOperations(operations);
  entry::RegisterEntryOperations(operations);
  entry::RegisterLineBrowseOperations(operations);
  reports::RegisterListaOperations(operations);
  reports::RegisterNapiListaOperations(operations);
  reports::RegisterNyitoListaOperations(operations);
  reports::RegisterSzamlaLapOperations(operations);
  reports::RegisterKivonatOperations(operations);
  reports::RegisterNapFogyOperations(operations);
  return operations;
}

std::span<const BatchCommand> ProgramBatchCommands() {
  static const std::vector<BatchCommand> commands = [] {
    std::vector<BatchCommand> all;
    for (std::span<const BatchCommand> table :
         {print::PrintBatchCommands(), ledger::LedgerBatchCommands(), entry::LineBrowseBatchCommands(),
          reports::ListaBatchCommands(), reports::NapiListaBatchCommands(), reports::NyitoListaBatchCommands(),
          reports::SzamlaLapBatchCommands(), reports::KivonatBatchCommands(), reports::NapFogyBatchCommands()}) {
      all.insert(all.end(), table.begin(), table.end());
    }
    return all;
  }();
  return commands;
}

app::StartupHooks ProgramHooks() {
  app::StartupHooks hooks;
  hooks.make_backend = [] { return MakeTerminalBackend(); };
  hooks.directories = SetDirectories;
  hooks.KARBAN = OpenCompanyYear;
  hooks.maintenance_steps = {vat::BEVSORBE};  // every KARBAN prepares the VAT return's tables
  // A posting run that was interrupted is undone before the tables open;
  // one that is still going on another workstation is left alone.
  hooks.recover_posting = [](app::Run& run) -> std::optional<std::string> {
    // A restore cut short first: it left the posting marker on purpose, so
    // that nothing undoes a run over half-restored tables.
    Result<bool> restored = store::FinishInterruptedRestore(store::SaveSourceOf(run));
    if (!restored.ok()) return restored.status().message();
    const ledger::PostingSettings where = ledger::PostingSettingsOf(run);
    Result<ledger::Recovery> undone = ledger::RecoverPostingRun(where.work_dir, where.year_dir, run.EV);
    if (!undone.ok()) return undone.status().message();
    if (*undone == ledger::Recovery::kRolledBack) return ledger::RolledBackMessage();
    if (*undone == ledger::Recovery::kRunInProgress) return ledger::RunInProgressMessage();
    return std::nullopt;
  };
  hooks.menu_loop = [](app::Run& run) {
    app::Operations operations = ProgramOperations();
    entry::StartEntry(run, operations);
    app::RunMainMenu(run, operations);
  };
  // The layout check of the company register; another workstation holding
  // it ends the start with "Más matatja!  " + path.
  hooks.check_company_register = [](app::Run& run) -> Status {
    bool converted = false;
    Status s = store::STRUK(run, "FOKCEG", "", "FOKCEG", &converted);
    if (s.code() == Code::kSharing) {
      if (Console::Get().backend() != nullptr) ALU(run.screen, s.message());
      app::HQUIT(run, false);
    }
    if (!s.ok() || !converted) return s;
    // Converted tables stay open exclusively; the register is shared again.
    xbase::WorkArea* area = run.ws->Find("FOKCEG");
    if (area == nullptr) return NotFound("FOKCEG");
    const std::filesystem::path host = area->table()->path();
    ZV_RETURN_IF_ERROR(run.ws->Select(area->number()));
    xbase::SleepWaiter waiter;
    Result<bool> shared = xbase::NETUSE(*run.ws, host, "FOKCEG", /*shared=*/true, 5, waiter);
    if (!shared.ok()) return shared.status();
    if (!*shared) return SharingViolation(run.MATATJA + run.CKOZOS + "FOKCEG.dbf");
    return Status::Ok();
  };
  return hooks;
}

int ZarevovMain(const std::vector<std::string>& args) {
  // Without parameters the program ends at once.
  if (args.size() < 2) return app::kExitNormal;
  app::ERRORSYS({});
  app::Run run;
  run.paths = PathMapper::FromEnvironment();
  const app::StartupHooks hooks = ProgramHooks();
  const std::string WHERE = Utf8ToCp852BestEffort(args[0]);
  const std::string ATEV = Utf8ToCp852BestEffort(args[1]);
  return app::RunGuarded([&]() -> int { app::REZUZUR(run, WHERE, ATEV, hooks); });
}

}  // namespace zv
