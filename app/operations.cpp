#include "app/operations.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "app/errors.h"
#include "app/fkey.h"
#include "app/journals.h"
#include "app/konstbe.h"
#include "app/list_browsers.h"
#include "app/menu_tree.h"
#include "app/open_failure.h"
#include "app/print_files.h"
#include "app/run.h"
#include "app/serials.h"
#include "app/settings.h"
#include "app/startup.h"
#include "app/valtozas.h"
#include "app/waits.h"
#include "app/voucher_templates.h"
#include "app/year_operations.h"
#include "print/console_print.h"
#include "print/list_manager_screen.h"
#include "ui/progress.h"
#include "ui/toolkit.h"
#include "util/cp852.h"
#include "util/text.h"
#include "xbase/netuse.h"

namespace zv::app {
namespace fs = std::filesystem;

void Operations::Register(std::string id, OperationFn fn, std::vector<std::string> needs) {
  ops_[std::move(id)] = Entry{std::move(fn), std::move(needs)};
}

void Operations::CollectMissing(std::string_view id, std::vector<std::string>& seen,
                                std::vector<std::string>& out) const {
  if (std::find(seen.begin(), seen.end(), id) != seen.end()) return;
  seen.emplace_back(id);
  auto it = ops_.find(id);
  if (it == ops_.end()) {
    out.emplace_back(id);
    return;
  }
  for (const std::string& need : it->second.needs) CollectMissing(need, seen, out);
}

std::vector<std::string> Operations::Missing(std::string_view id) const {
  std::vector<std::string> seen, out;
  CollectMissing(id, seen, out);
  std::sort(out.begin(), out.end());
  return out;
}

bool Operations::Call(Run& run, std::string_view id, std::string_view argument) {
  if (!Ready(id)) {
    NotWorkingYet(run);
    return false;
  }
  // The entry is copied: an operation may register others while it runs.
  Entry entry = ops_.find(id)->second;
  return entry.fn(run, *this, argument);
}

void NotWorkingYet(Run& run) { ALU(run.screen, Cp852Literal("Ez a menüpont még nem működik.")); }

std::string ExchangeRatePath(const Run& run) {
  const std::string common = run.HALO && !run.HENTFOK.empty() ? run.HENTFOK : run.CKOZOS;
  return common + "mnb" + run.MUEV + ".dbf";
}

namespace {

bool VarLogical(const Run& run, std::string_view name) {
  const xbase::Value* v = run.vars.Find(name);
  return v != nullptr && v->is_logical() && v->logical();
}

// Opens a table in work area `area` (0: a free one); false after the
// message that says why it did not open (open_failure.h): "Más matatja!  "
// + path + `tail` when another workstation keeps it, "Hiányzik a file: " +
// path when it is not there.
bool OpenForMenu(Run& run, const std::string& program_path, std::string_view alias, bool shared, int attempts,
                 std::string_view tail = {}, int area = 0) {
  Result<fs::path> host = run.paths.Map(program_path);
  if (!host.ok()) {
    ALU(run.screen, OpenRefused(run, host.status(), program_path).message());
    return false;
  }
  Status selected = run.ws->Select(area);
  if (!selected.ok()) {
    ALU(run.screen, selected.message());
    return false;
  }
  Status refused =
      OpenRefused(run, xbase::NETUSE(*run.ws, *host, alias, shared, attempts, WaiterOf(nullptr)), program_path, tail);
  if (!refused.ok()) ALU(run.screen, refused.message());
  return refused.ok();
}

// The record editor and the lists of the master tables, by table.
void RegisterTableMenu(Operations& ops) {
  ops.Register(
      "TABLA_FELVITEL",
      [](Run& run, Operations& o, std::string_view) {
        if (run.table.ALLOMANY == 5) return true;  // journals are not entered here
        if (o.Call(run, "FELVITEL") && run.table.ALLOMANY == 1) o.Call(run, "FOKSZAMBE");
        return true;
      },
      {"FELVITEL", "FOKSZAMBE"});
  ops.Register(
      "TABLA_KERESES",
      [](Run& run, Operations& o, std::string_view) {
        if (!o.Call(run, "KERESES")) return true;
        if (run.table.ALLOMANY == 1 && VarLogical(run, "UPDAT")) {
          run.vars.Set("UPDAT", false);
          o.Call(run, "FOKSZAMBE");
        } else if (run.table.ALLOMANY == 5) {
          o.Call(run, "NGYBE");
        }
        return true;
      },
      {"KERESES", "FOKSZAMBE", "NGYBE"});
  ops.Register(
      "TABLA_LISTA",
      [](Run& run, Operations& o, std::string_view) {
        o.Call(run, run.table.ALLOMANY == 5 ? "NAPFOGY" : "LISTA");
        return true;
      },
      {"NAPFOGY", "LISTA"});
  // The journals' account groups again from the journal table.
  ops.Register("NGYBE", [](Run& run, Operations&, std::string_view) {
    xbase::WorkArea* journals = run.ws->Find("fknagy");
    if (journals == nullptr) return true;
    const uint32_t recno = journals->recno();
    std::vector<JournalRecord> records;
    for (Status s = journals->GoTop(); s.ok() && !journals->Eof(); s = journals->Skip(1)) {
      JournalRecord r;
      r.NAPLO = journals->Text("NAPLO");
      for (size_t i = 0; i < r.GYF.size(); ++i) r.GYF[i] = journals->Text("GYF" + std::to_string(i + 1));
      records.push_back(std::move(r));
    }
    journals->GoTo(recno).IgnoreError();
    NGYBE(run, records);
    return true;
  });
}

void RegisterConstantsMenu(Operations& ops) {
  ops.Register(
      "MNBBONG",
      [](Run& run, Operations& o, std::string_view) {
        const int previous = run.ws->selected();
        if (OpenForMenu(run, ExchangeRatePath(run), "mnb", /*shared=*/false, 1, {}, 10)) {
          o.Call(run, "DBONGESZ");
          run.ws->CloseArea(10).IgnoreError();
        }
        run.ws->Select(previous).IgnoreError();
        return true;
      },
      {"DBONGESZ"});
  ops.Register(
      "MNBBEOLV",
      [](Run& run, Operations& o, std::string_view) {
        int MFEL = 2;
        ALKERD(run.screen, 0, "Biztos:", {"Igen", "Nem"}, MFEL);
        if (MFEL == 1) o.Call(run, "MNB_CSV");
        return true;
      },
      {"MNB_CSV"});
  ops.Register(
      "SZOVEGKONST",
      [](Run& run, Operations& o, std::string_view) {
        const int previous = run.ws->selected();
        const std::string path = run.HKOZ + "szoveg.dbf";
        if (OpenForMenu(run, path, "szoveg", run.HALO, 5)) {
          TableContext saved = run.table;
          run.table.AKTALL = "szoveg";
          run.table.AKTIND = "szov1";
          o.Call(run, "SZBONGESZ");
          run.table = saved;
          run.ws->Close().IgnoreError();
        }
        run.ws->Select(previous).IgnoreError();
        return true;
      },
      {"SZBONGESZ"});
  ops.Register(
      "SABLONBONG",
      [](Run& run, Operations& o, std::string_view) {
        const int previous = run.ws->selected();
        if (run.ws->Select("fksablon").ok()) o.Call(run, "SZBONGESZ");
        run.ws->Select(previous).IgnoreError();
        return true;
      },
      {"SZBONGESZ"});
}

// The postings of the sibling programs: which one, then ATVETEL.
void RegisterTakeOver(Operations& ops) {
  struct Source {
    const char* option;
    const char* folder;
  };
  auto take_over = [](std::vector<Source> sources) {
    return [sources](Run& run, Operations& o, std::string_view) {
      std::vector<std::string> options;
      for (const Source& s : sources) options.push_back(Hu(s.option));
      options.push_back("Vissza");
      int MFEL = 1;
      ALKERD(run.screen, 0, "", options, MFEL);
      if (MFEL < 1 || MFEL > static_cast<int>(sources.size())) return true;
      run.vars.Set("ATKONYV", std::string(sources[static_cast<size_t>(MFEL - 1)].folder) + run.CKONYVTAR);
      o.Call(run, "ATVETEL");
      return true;
    };
  };
  ops.Register("FELADAS",
               take_over({{"Bér", "\\BER\\"},
                          {"Pénzügy", "\\SZAMLA\\"},
                          {"Készlet", "\\KESZLET\\"},
                          {"Tárgyi", "\\TARGYI\\"}}),
               {"ATVETEL"});
  ops.Register("ATVETSZR", take_over({{"Számlázás", "\\SZAMLAZO\\"}, {"Raktár", "\\RAKTAR\\"}}), {"ATVETEL"});
}

// The online invoices of the tax authority: description, connection test,
// the invoices of a period, one invoice.
void RegisterOnlineInvoices(Operations& ops) {
  for (const char* which : {"OSAVEVO", "OSASZALL"}) {
    ops.Register(
        std::string("OSZA_") + which,
        [which](Run& run, Operations& o, std::string_view) {
          Result<std::string> cur = CURDIR(run.paths);
          run.settings.XMLKNYV = "\\" + (cur.ok() ? *cur : std::string()) + "\\OSAXML";
          for (const char* v : {"XTQTSTAMP", "XTRESP", "XIRTSTAMP", "XIRESP", "XTRANSID", "XVMESSAGE"}) {
            run.vars.Set(v, std::string());
          }
          int MFEL = 3;
          ALKERD(run.screen, 0, "",
                 {Hu("Leírás"), "NAV kapcsolat teszt", Hu("Számlák lekérése"), Hu("Egy számla")}, MFEL);
          switch (MFEL) {
            case 1: {
              Result<fs::path> text = run.paths.Map("\\KORVANT\\REZUZUR\\fkvaltoo.prn");
              if (text.ok()) print::ConsoleViewer(run.screen).ShowPrintFile(*text);
              break;
            }
            case 2: o.Call(run, "NAVTESZT"); break;
            case 3:
            case 4: o.Call(run, which, MFEL == 4 ? "EGY" : ""); break;
            default: break;
          }
          return true;
        },
        {which, "NAVTESZT"});
  }
}

// "Indexelés, karbantartás": maintenance needs the company year for itself;
// the ledger postings opened exclusively tell whether anybody else is
// inside.  KARBAN itself (store/) is registered by the program's entry.
void RegisterMaintenance(Operations& ops) {
  RegisterYearOperations(ops, {{
                                  .id = "KARBANTART",
                                  .karban_network = "TFF",
                                  .calls = {"KARBAN"},
                                  .work =
                                      [](Run& run, Operations& o, std::string_view) {
                                        run.ws->set_hide_deleted(false);
                                        o.Call(run, "KARBAN", "FTT");
                                        if (o.Registered("FOKSZAMBE")) o.Call(run, "FOKSZAMBE");
                                        run.ws->set_hide_deleted(true);
                                        return WorkResult{};
                                      },
                              }});
}

// The last line serial number XSORSZ before lines are taken over: the
// highest SORSZ of the year, over the work file and the posted lines
// (serials.h); "" while the year has no line.  The posted lines are read
// under the index progress box; when they do not open, the menu is left.
void RegisterLastSerial(Operations& ops) {
  ops.Register("XSORSZ", [](Run& run, Operations&, std::string_view) {
    xbase::WorkArea* work = run.ws->Find("fkforw");
    std::string sorsz;
    if (work != nullptr) {
      std::unique_ptr<IndexProgressBox> box;
      const YearSerial last =
          HighestSerialOfYear(run, *work, [&](uint32_t, uint32_t total) {
            if (box == nullptr) box = std::make_unique<IndexProgressBox>(run.screen, Hu("Forgalom indexelése 2"), total);
            box->Step();
          });
      box.reset();
      if (!last.posted_missing.empty()) {
        ALU(run.screen, run.MATATJA + last.posted_missing + Hu(" Próbálja máskor!"));
        return false;
      }
      if (last.highest > 0) sorsz = SerialText(last.highest);
    }
    run.vars.Set("XSORSZ", sorsz);
    return true;
  });
}

}  // namespace

bool AloneInTheYear(Run& run, std::string_view refused) {
  const std::string path = run.HKOZ + "fkszfo" + run.EV + ".dbf";
  Result<fs::path> host = run.paths.Map(path);
  xbase::SleepWaiter waiter;
  Status selected = run.ws->Find("fkszfo") ? run.ws->Select("fkszfo") : run.ws->Select(3);
  Result<bool> alone = selected.ok() && host.ok()
                           ? xbase::NETUSE(*run.ws, *host, "fkszfo", /*shared=*/false, 5, waiter)
                           : Result<bool>(false);
  if (alone.ok() && *alone) return true;
  ALU(run.screen, refused);
  Result<bool> back =
      host.ok() ? xbase::NETUSE(*run.ws, *host, "fkszfo", /*shared=*/true, 5, waiter) : Result<bool>(false);
  if (!back.ok() || !*back) HQUIT(run, false);
  return false;
}

void RegisterMenuOperations(Operations& ops) {
  RegisterTableMenu(ops);
  RegisterConstantsMenu(ops);
  RegisterTakeOver(ops);
  RegisterOnlineInvoices(ops);
  RegisterLastSerial(ops);
  RegisterVoucherTemplates(ops);
  RegisterMaintenance(ops);
}

namespace {

// NYOMI, the list manager (print/list_manager_screen.h), over the company
// directory under which the reports write each year's print files, with
// this workstation's suffix (print_files.h).  A printer that is not ready
// goes to the error handler's dialog, whose "Kilépés" ends the program.
void RegisterListManager(Operations& ops) {
  ops.Register("NYOMI", [](Run& run, Operations&, std::string_view) {
    run.SH = 80;
    const std::string LISTK = PrintCompanyDirectory(run);
    Result<fs::path> dir = run.paths.Map(LISTK);
    if (!dir.ok()) {
      ALU(run.screen, "Nincs lista!");
      return true;
    }
    print::ListManagerSetup setup;
    setup.LISTK = *dir;
    setup.MUEV = std::atoi(run.MUEV.c_str());
    setup.US = PrintFileSuffix(run);
    setup.VIEW = run.VIEW;
    setup.printer = run.printer;
    ScreenDelivery delivery(run);
    if (print::NYOMI(run.screen, setup, run.STNAMES, delivery.services()).code() == Code::kCancelled) PrinterAbort();
    return true;
  });
}

}  // namespace

Operations BuiltInOperations() {
  Operations ops;
  RegisterMenuOperations(ops);
  RegisterKonstbe(ops);
  RegisterFkey(ops);
  RegisterValtozas(ops);
  RegisterListManager(ops);
  RegisterListBrowsers(ops);
  return ops;
}

std::string PendingMenuItemsMarkdown(const Operations& ops) {
  std::ostringstream md;
  md << "# Menu items that do not work yet\n\n"
        "The menu items whose operation is not built yet: choosing one shows\n"
        "\"Ez a menüpont még nem működik.\" and returns to the menu.  An item also waits\n"
        "while an operation it calls is missing.  The list shrinks as operations are\n"
        "registered (ProgramOperations() in main/program.cpp brings every layer's\n"
        "registrations together); a test compares this file with the menu tree, and\n"
        "`ZV_UPDATE_GOLDEN=1 startup_tests --gtest_filter='*ItemsThatDoNotWork*'` writes\n"
        "it afresh.\n\n"
        "`{EV}` and the like stand for the run's values in the item texts.\n";
  for (const MenuSpec& menu : MenuSpecs()) {
    std::vector<std::string> lines;
    std::set<std::string> listed;
    for (const MenuItemSpec& item : MenuItemSpecs()) {
      if (item.menu != menu.id || item.operation.empty() || item.operation == kBack || item.operation == kLeave) {
        continue;
      }
      std::string op(item.operation);
      if (!item.argument.empty()) op += "(\"" + std::string(item.argument) + "\")";
      std::vector<std::string> missing = ops.Missing(item.operation);
      if (missing.empty()) continue;
      std::string waits;
      for (const std::string& m : missing) waits += (waits.empty() ? "" : ", ") + ("`" + m + "`");
      lines.push_back("| " + std::string(item.text) + " | `" + op + "` | " + waits + " |");
    }
    if (lines.empty()) continue;
    md << "\n## " << menu.title << "\n\n| Item | Operation | Waits for |\n|---|---|---|\n";
    for (const std::string& l : lines) md << l << "\n";
  }
  return md.str();
}

}  // namespace zv::app
