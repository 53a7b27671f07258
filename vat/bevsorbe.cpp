#include "vat/bevsorbe.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/open_failure.h"
#include "app/waits.h"
#include "store/catalog.h"
#include "store/struk.h"
#include "util/cp852.h"
#include "util/text.h"
#include "util/durable_file.h"
#include "xbase/table.h"
#include "xbase/table_ops.h"

namespace zv::vat {
namespace fs = std::filesystem;
using app::Run;
using store::ConvertOptions;
using store::ConvertTable;
using store::Layout;
using store::LayoutContext;
using store::PeriodTableLayout;
using store::ReturnRowColumns;
using xbase::Table;
using xbase::Value;

namespace {

// Opens a table with retries; kSharing with the program's message after
// the attempts.
Result<std::unique_ptr<Table>> OpenTable(const Run& run, const std::string& program_path, const fs::path& host,
                                         bool exclusive, xbase::Waiter& waiter) {
  for (int attempt = 1;; ++attempt) {
    Result<std::unique_ptr<Table>> t = Table::Open(host, {.exclusive = exclusive});
    if (t.ok() || t.status().code() != Code::kSharing || attempt >= 5) {
      if (!t.ok()) return app::OpenRefused(run, t.status(), program_path);
      return t;
    }
    waiter.Wait(xbase::kOpenRetryWait);
  }
}

// Writes a table beside its place and renames it over the old one
// (ReplaceFile).
Status WriteAtomically(const fs::path& path, const std::vector<xbase::FieldDef>& fields,
                       const std::function<Status(Table&)>& fill) {
  Status s = ReplaceFile(path, [&](const fs::path& beside) -> Status {
    ZV_ASSIGN_OR_RETURN(std::unique_ptr<Table> t, Table::Create(beside, fields));
    Status filled = fill(*t);
    Status closed = t->Close();
    return filled.ok() ? closed : filled;
  });
  return s.ok() ? s : s.WithContext(path.string());
}

}  // namespace

Status BEVSORBE(Run& run, xbase::Waiter* waiter) {
  xbase::Waiter& wait = app::InteractiveWaiterOf(waiter);
  auto host = [&](const std::string& p) {
    Result<fs::path> m = run.paths.Map(p);
    return m.ok() ? *m : fs::path(p);
  };
  auto exists = [&](const std::string& p) {
    std::error_code ec;
    return fs::exists(host(p), ec);
  };
  const int year = run.MUEV.empty() ? 0 : std::stoi(run.MUEV);
  // The return's tables are kept from 2013.
  if (year < 2013) return Status::Ok();

  // 1. The row definitions of the year (the previous year's when missing).
  const std::string d65 = run.CKOZOS + "d" + run.EV + "65a.dbf";
  const std::string d65_previous = run.CKOZOS + "d" + run.EEV + "65a.dbf";
  if (!exists(d65) && exists(d65_previous)) {
    if (Status s = CopyFileDurably(host(d65_previous), host(d65)); !s.ok()) return s.WithContext(d65);
  }
  if (!exists(d65)) return Status::Ok();  // no return rows for this year
  struct RowDef {
    std::string MSOR, SZ1, O0, O1, O2, ALG, TBE, BS, FL, BL;
    Value AFK;
  };
  std::vector<RowDef> rows;
  {
    ZV_ASSIGN_OR_RETURN(auto t, OpenTable(run, d65, host(d65), false, wait));
    for (uint32_t r = 1; r <= t->RecCount(); ++r) {
      ZV_RETURN_IF_ERROR(t->Go(r));
      if (t->Deleted()) continue;
      Result<Value> afk = t->Get("AFK");
      rows.push_back({t->Text("MSOR"), t->Text("SZ1"), t->Text("O0"), t->Text("O1"), t->Text("O2"), t->Text("ALG"),
                      t->Text("TBE"), t->Text("BS"), t->Text("FL"), t->Text("BL"),
                      afk.ok() ? *afk : Value::Int(0)});
    }
    ZV_RETURN_IF_ERROR(t->Close());
  }
  // 2. The row lists of the voucher line's return-row fields.
  std::vector<std::string> kbse, kbsm;
  for (const RowDef& r : rows) {
    if (AllTrim(r.TBE) != "b") continue;
    const std::string text = r.MSOR + "   " + r.SZ1 + " " + r.FL;
    if (AllTrim(r.BS) == "1") kbse.push_back(text);
    if (AllTrim(r.BS) == "2") kbsm.push_back(text);
  }
  run.vars.SetList("KBSE", std::move(kbse));
  run.vars.SetList("KBSM", std::move(kbsm));

  // 3-4. The period table: created, or rebuilt with its rows kept when its
  // layout is outdated.
  std::vector<ReturnRowColumns> columns;
  for (const RowDef& r : rows) columns.push_back({AllTrim(r.MSOR), AllTrim(r.BL), AllTrim(r.O0), AllTrim(r.O1), AllTrim(r.O2)});
  ZV_ASSIGN_OR_RETURN(auto period_fields, PeriodTableLayout(columns));
  const std::string b65a = run.HKOZ + "B" + run.EV + "65a.dbf";
  if (exists(b65a)) {
    bool rebuild = false;
    {
      ZV_ASSIGN_OR_RETURN(auto t, OpenTable(run, b65a, host(b65a), !run.HALO, wait));
      rebuild = !t->HasField("JZ") || (year >= 2015 && !t->HasField("C0110D"));
      ZV_RETURN_IF_ERROR(t->Close());
    }
    if (rebuild) {
      ConvertOptions options;
      options.waiter = &wait;
      Result<uint32_t> converted = ConvertTable(host(b65a), period_fields, options);
      if (converted.status().code() == Code::kSharing) return SharingViolation(run.MATATSZ);
      ZV_RETURN_IF_ERROR(converted.status().WithContext(b65a));
    }
  } else {
    Result<std::unique_ptr<Table>> t = Table::Create(host(b65a), period_fields);
    if (!t.ok()) return t.status().WithContext(b65a);
    ZV_RETURN_IF_ERROR((*t)->Close());
  }

  // 5. The working rows.
  const std::string bev = run.HKOZ + "bev65a.dbf";
  bool rebuild_bev = !exists(bev);
  if (!rebuild_bev) {
    ZV_ASSIGN_OR_RETURN(auto t, OpenTable(run, bev, host(bev), false, wait));
    if (!t->HasField("AFK")) {
      rebuild_bev = true;
    } else {
      bool row005_rate = false, row110 = false;
      for (uint32_t r = 1; r <= t->RecCount(); ++r) {
        ZV_RETURN_IF_ERROR(t->Go(r));
        const std::string msor = AllTrim(t->Text("MSOR"));
        Result<Value> afk = t->Get("AFK");
        if (msor == "005") row005_rate = afk.ok() && afk->is_numeric() && !afk->num().IsZero();
        if (msor == "110") row110 = true;
      }
      rebuild_bev = !row005_rate || (year >= 2015 && !row110);
    }
    ZV_RETURN_IF_ERROR(t->Close());
  }
  if (rebuild_bev) {
    ZV_ASSIGN_OR_RETURN(auto fields, Layout("bev65a", LayoutContext{year}));
    ZV_RETURN_IF_ERROR(WriteAtomically(host(bev), fields, [&](Table& t) -> Status {
      for (const RowDef& r : rows) {
        ZV_RETURN_IF_ERROR(t.Append());
        ZV_RETURN_IF_ERROR(t.Put("MSOR", Value(r.MSOR)));
        ZV_RETURN_IF_ERROR(t.Put("SZ1", Value(r.SZ1)));
        ZV_RETURN_IF_ERROR(t.Put("O0", Value(r.O0)));
        ZV_RETURN_IF_ERROR(t.Put("O1", Value(r.O1)));
        ZV_RETURN_IF_ERROR(t.Put("O2", Value(r.O2)));
        ZV_RETURN_IF_ERROR(t.Put("AFK", r.AFK));
        ZV_RETURN_IF_ERROR(t.Put("ALG", Value(r.ALG)));
      }
      ZV_RETURN_IF_ERROR(t.Append());
      return t.Put("SZ1", Value(Hu("Bevallási időszak")));
    }));
  }

  // 6-8. The annex templates.
  auto create = [&](std::string_view name) -> Status {
    ZV_ASSIGN_OR_RETURN(auto fields, Layout(name, LayoutContext{year}));
    const std::string path = run.HKOZ + std::string(name) + ".dbf";
    Result<std::unique_ptr<Table>> t = Table::Create(host(path), fields);
    if (!t.ok()) return t.status().WithContext(path);
    return (*t)->Close();
  };
  auto outdated = [&](std::string_view name, std::string_view marker) -> Result<bool> {
    const std::string path = run.HKOZ + std::string(name) + ".dbf";
    ZV_ASSIGN_OR_RETURN(auto t, OpenTable(run, path, host(path), false, wait));
    const bool missing = !t->HasField(marker);
    ZV_RETURN_IF_ERROR(t->Close());
    return missing;
  };
  const std::string m65 = run.HKOZ + "m65.dbf";
  if (!exists(m65)) {
    ZV_RETURN_IF_ERROR(create("m65"));
  } else {
    ZV_ASSIGN_OR_RETURN(bool old, outdated("m65", "VEGSZ"));
    if (old) {
      // The template goes, and from 2015 its per-period copies (m651...,
      // m652...) with it; the other m65 tables (m65e2, m65k2) hold other
      // data and stay.
      const fs::path dir = host(m65).parent_path();
      std::error_code ec;
      std::vector<fs::path> doomed;
      for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string name = Lower(e.path().filename().string());
        const bool copy = (StartsWith(name, "m651") || StartsWith(name, "m652")) && name.size() > 8 &&
                          name.substr(name.size() - 4) == ".dbf";
        if (name == "m65.dbf" || (year >= 2015 && copy)) doomed.push_back(e.path());
      }
      for (const fs::path& p : doomed) ZV_RETURN_IF_ERROR(xbase::DeleteTable(p).WithContext(p.string()));
      ZV_RETURN_IF_ERROR(create("m65"));
    }
  }
  if (year >= 2020) {
    const std::string m65k2 = run.HKOZ + "m65k2.dbf";
    if (!exists(m65k2)) {
      ZV_RETURN_IF_ERROR(create("m65k2"));
    } else {
      ZV_ASSIGN_OR_RETURN(bool old, outdated("m65k2", "SRSZ"));
      if (old) {
        ZV_RETURN_IF_ERROR(xbase::DeleteTable(host(m65k2)).WithContext(m65k2));
        ZV_RETURN_IF_ERROR(create("m65k2"));
      }
    }
  }
  for (std::string_view name : {"A60", "A657", "A658"}) {
    if (!exists(run.HKOZ + std::string(name) + ".dbf")) ZV_RETURN_IF_ERROR(create(name));
  }
  return Status::Ok();
}

}  // namespace zv::vat
