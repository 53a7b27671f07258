#include "main/program.h"

#include <filesystem>
#include <string>

#include "app/errors.h"
#include "app/journals.h"
#include "app/menu_loop.h"
#include "app/operations.h"
#include "app/record_image.h"
#include "app/settings.h"
#include "store/catalog.h"
#include "store/konyvel_ops.h"
#include "term/ncurses_console.h"
#include "util/cp852.h"
#include "util/text.h"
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

std::string Text(xbase::WorkArea& area, std::string_view field) {
  Result<xbase::Value> v = area.Get(field);
  return v.ok() && v->is_char() ? v->str() : std::string();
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

// Opens `path` in the selected work area; kSharing with the program's
// message when another workstation keeps it.
Status Open(app::Run& run, const std::string& path, const fs::path& host, std::string_view alias,
            xbase::Waiter& waiter) {
  Result<bool> opened = xbase::NETUSE(*run.ws, host, alias, run.HALO, 5, waiter);
  if (!opened.ok()) return opened.status().WithContext(path);
  if (!*opened) return SharingViolation(run.MATATJA + path);
  return Status::Ok();
}

}  // namespace

Status OpenCompanyYear(app::Run& run) {
  const int year = std::stoi(run.MUEV);
  const store::LayoutContext layout{year, run.company.MGI, run.company.EGYSES};
  store::NameContext names;
  names.year = year;
  xbase::SleepWaiter waiter;

  for (const store::TableSpec& t : store::AllTables()) {
    if (t.table_class != store::TableClass::kCompanyYear || t.residence != store::Residence::kWholeRun) continue;
    if (!store::Holds(t.exists, layout)) continue;
    const std::string path = run.HKOZ + store::FileName(t, names) + ".dbf";
    fs::path host;
    if (!Exists(run, path, &host)) {
      if (t.creation.required) return NotFound(path + ": " + Cp852Literal("hiányzik"));
      continue;
    }
    ZV_RETURN_IF_ERROR(run.ws->Select(t.work_area));
    ZV_RETURN_IF_ERROR(Open(run, path, host, t.alias, waiter));
  }

  // The constants record.
  const std::string konst = run.HKOZ + "konst" + run.EV + ".dbf";
  fs::path host;
  if (Exists(run, konst, &host)) {
    ZV_RETURN_IF_ERROR(run.ws->Select(0));
    ZV_RETURN_IF_ERROR(Open(run, konst, host, "konst", waiter));
    ZV_RETURN_IF_ERROR(run.ws->Current().GoTop());
    ZV_RETURN_IF_ERROR(app::PUBI(*run.ws, run.vars));
    if (!run.ws->Current().Eof()) ZV_RETURN_IF_ERROR(app::BEOLV(*run.ws, run.vars));
    ZV_RETURN_IF_ERROR(run.ws->Close());
  }

  // The VAT codes of the product, for the derived settings.
  std::vector<app::AfaKodRecord> afakod;
  const std::string afakod_path = run.GYOKER + "\\AFAKOD.dbf";
  if (Exists(run, afakod_path, &host)) {
    ZV_RETURN_IF_ERROR(run.ws->Select(0));
    ZV_RETURN_IF_ERROR(Open(run, afakod_path, host, "AFAKOD", waiter));
    xbase::WorkArea& area = run.ws->Current();
    ZV_RETURN_IF_ERROR(area.GoTop());
    while (!area.Eof()) {
      afakod.push_back({Text(area, "MK"), Text(area, "LEIRAS"), Text(area, "VEGE"), Text(area, "HVK"),
                        Text(area, "KF")});
      ZV_RETURN_IF_ERROR(area.Skip(1));
    }
    ZV_RETURN_IF_ERROR(run.ws->Close());
  }
  // Too few VAT codes leave the rate tables empty; the rest is derived.
  app::BEALLIT(run, afakod).IgnoreError();

  // The journals' account groups.
  if (xbase::WorkArea* journals = run.ws->Find("fknagy")) {
    std::vector<app::JournalRecord> records;
    ZV_RETURN_IF_ERROR(journals->GoTop());
    while (!journals->Eof()) {
      app::JournalRecord r;
      r.NAPLO = Text(*journals, "NAPLO");
      for (int i = 0; i < 5; ++i) r.GYF[static_cast<size_t>(i)] = Text(*journals, "GYF" + std::to_string(i + 1));
      records.push_back(std::move(r));
      ZV_RETURN_IF_ERROR(journals->Skip(1));
    }
    ZV_RETURN_IF_ERROR(journals->GoTop());
    app::NGYBE(run, records);
  }
  return Status::Ok();
}

app::StartupHooks ProgramHooks() {
  app::StartupHooks hooks;
  hooks.make_backend = [] { return MakeTerminalBackend(); };
  hooks.directories = SetDirectories;
  hooks.KARBAN = OpenCompanyYear;
  // A posting run that was interrupted is undone before the tables open.
  hooks.recover_posting = [](app::Run&) -> std::optional<std::string> {
    std::error_code ec;
    Result<store::Recovery> undone = store::RecoverPostingRun(std::filesystem::current_path(ec));
    if (undone.ok() && *undone == store::Recovery::kRolledBack) return store::RolledBackMessage();
    return std::nullopt;
  };
  hooks.menu_loop = [](app::Run& run) {
    app::Operations operations = app::BuiltInOperations();
    store::RegisterPostingOperations(operations);
    app::RunMainMenu(run, operations);
  };
  // The layout check of the company register is not here yet: no check.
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
