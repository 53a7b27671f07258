// VISSZA: the restore of the save made before posting, from the save
// folder MENTES ("Winchester") or from a save folder on a drive and folder
// the accountant names ("Floppy").
#include <filesystem>
#include <optional>

#include "app/operations.h"
#include "app/startup.h"
#include "app/year_operations.h"
#include "store/backup.h"
#include "store/copy_books.h"
#include "term/console.h"
#include "ui/toolkit.h"
#include "util/cp852.h"
#include "util/os_file.h"

namespace zv::store {
namespace {

namespace fs = std::filesystem;
using app::Run;

std::string CurrentDirectoryText() { return Utf8ToCp852BestEffort(CurrentDirectory().string()); }

}  // namespace

void RegisterRestoreOperations(app::Operations& ops) {
  ops.Register(
      "VISSZA",
      [](Run& run, app::Operations& o, std::string_view) {
        const ScreenSettings& s = run.screen;
        int MFEL = 2;
        INEM(s, Hu("Biztos, hogy visszatölteni akar"), MFEL);
        if (MFEL != 1) return true;
        MFEL = 2;
        ALKERD(s, 0, Hu("A mentés helye:"), {"Floppy", "Winchester"}, MFEL);
        if (MFEL == 0) return true;
        const bool floppy = MFEL == 1;
        const SaveSource source = SaveSourceOf(run);
        // In place of the floppy: a save folder on a drive and folder of
        // the accountant's choice, the workstation's restore drive first.
        fs::path folder;
        if (floppy) {
          std::string DRV = run.MDRV.empty() ? std::string("A") : run.MDRV.substr(0, 1);
          std::string SUBDIR;
          if (!MEGHAJTO(run, DRV, SUBDIR)) return true;
          Result<fs::path> dir = CopyDirectory(run.paths, DRV, SUBDIR);
          if (!dir.ok()) {
            ALU(s, dir.status().code() == Code::kNotFound ? Hu("Nincs ilyen meghajtó!") : dir.status().message());
            return true;
          }
          folder = *dir;
        }
        Result<std::optional<SaveInfo>> info = floppy ? ReadSaveFolderInfo(folder) : ReadSaveInfo(source.work_dir);
        if (!info.ok()) {
          ALU(s, info.status().message());
          return true;
        }
        if (!info->has_value()) {
          ALU(s, floppy ? Hu("Nincs a megadott helyen mentés !") : Hu("Nincs a winchesteren mentés !"));
          return true;
        }
        MFEL = 2;
        ALKERD(s, 0, RestoreQuestion(**info), {"Igen", "Nem"}, MFEL);
        if (MFEL != 1) return true;
        if (!app::AloneInTheYear(run, Hu("Valaki még benn csücsül!"))) return true;
        run.ws->CloseAll().IgnoreError();
        Screen& scr = Console::Get().screen();
        const Attr attr = StdAttr(s.SZINK);
        scr.Clear(attr);
        if (floppy) {
          scr.Put(4, 0, CurrentDirectoryText(), attr);
        } else {
          scr.Put(0, 0, Hu("Visszatöltés winchesterröl   ") + CurrentDirectoryText(), attr);
        }
        // The restore takes the year for itself again: between the test
        // above and now another workstation may have come in.
        Result<bool> restored = floppy ? RestoreCompanyYearFrom(source, folder) : RestoreCompanyYear(source);
        if (!restored.ok() || !*restored) {
          ALU(s, restored.ok() ? Hu("Valaki még benn csücsül!") : restored.status().message());
          o.Call(run, "KARBAN", run.HALO ? "TFT" : "FFT");
          return true;
        }
        if (floppy) scr.Put(8, 0, Hu("A visszatöltés után inditsa újra a programot !"), attr);
        ALU(s, Hu("Kész!"));
        // The next start opens the restored tables and builds their indexes.
        app::HQUIT(run, false);
      },
      {"KARBAN"});
}

void RegisterBackupOperations(app::Operations& ops) {
  // The save takes the year itself and holds it while it copies.
  app::RegisterYearOperations(
      ops, {{
               .id = "LEMENTES",
               .refused = "Valaki még benn csücsül ! Nincs mentés !",
               .refusal_leaves_menu = true,
               .own_tables = true,
               .karban_local = "FFT",
               .karban_network = "TFT",
               .work =
                   [](Run& run, app::Operations&, std::string_view) {
                     Result<bool> saved = SaveCompanyYear(SaveSourceOf(run));
                     ALU(run.screen, !saved.ok() ? saved.status().message()
                                     : *saved    ? Hu("Kész")
                                                 : Hu("Valaki még benn csücsül ! Nincs mentés !"));
                     return app::WorkResult{};
                   },
           }});
  RegisterRestoreOperations(ops);
}

}  // namespace zv::store
