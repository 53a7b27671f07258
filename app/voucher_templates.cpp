#include "app/voucher_templates.h"

#include <filesystem>

#include "app/open_failure.h"
#include "app/run.h"
#include "app/serials.h"
#include "term/console.h"
#include "ui/form.h"
#include "ui/toolkit.h"
#include "util/cp852.h"
#include "util/text.h"
#include "xbase/netuse.h"
#include "xbase/table_ops.h"

namespace zv::app {
namespace fs = std::filesystem;

namespace {

// Puts a value into every record of `t` for which `when` holds.
template <typename When, typename What>
Status ForEachRecord(xbase::Table& t, When when, What what) {
  const uint32_t n = t.RecCount();
  for (uint32_t r = 1; r <= n; ++r) {
    ZV_RETURN_IF_ERROR(t.Go(r));
    if (t.Deleted() || !when(t)) continue;
    ZV_RETURN_IF_ERROR(what(t));
  }
  return t.Commit();
}

Status Clear(xbase::Table& t, std::string_view field) {
  if (!t.HasField(field)) return Status::Ok();
  const xbase::FieldDef& def = t.field(t.FieldIndex(field));
  switch (def.type) {
    case xbase::Type::kDate: return t.Put(field, xbase::Value(Date()));
    case xbase::Type::kNumeric: return t.Put(field, xbase::Value(Decimal()));
    case xbase::Type::kLogical: return t.Put(field, xbase::Value(false));
    default: return t.Put(field, xbase::Value(std::string(static_cast<size_t>(def.width), ' ')));
  }
}

bool Blank(xbase::Table& t, std::string_view field) {
  Result<xbase::Value> v = t.Get(field);
  if (!v.ok()) return false;
  if (v->is_date()) return v->date().empty();
  if (v->is_char()) return AllTrim(v->str()).empty();
  return false;
}

bool HasAmount(xbase::Table& t) {
  Result<xbase::Value> v = t.Get("ERTEK");
  return v.ok() && v->is_numeric() && !v->num().IsZero();
}

// What the bottom row asks after the lines are found.
struct NewVoucher {
  std::string number = "      ";
  Date date;
  std::string take_amounts = "I";
};

bool AskNewVoucher(Run& run, NewVoucher* v) {
  Screen& scr = Console::Get().screen();
  const ScreenSettings& s = run.screen;
  const int row = s.MXS;
  scr.Fill({row, 0, row, s.MXO}, ' ', StdAttr(s.SZINK));
  scr.Put(row, 0, Hu("Az új bizonylatszám:"), StdAttr(s.SZINK));
  scr.Put(row, 29, Hu("dátum:"), StdAttr(s.SZINK));
  scr.Put(row, 48, Hu("összeg átvétele:"), StdAttr(s.SZINK));
  Form form(s.SZING, "SABLON");
  form.Text(row, 21, "XBIZSZAM", &v->number).Valid([](Form&, FormField& f) { return JOBB(*f.text()); });
  form.DateField(row, 36, "XDATUM", &v->date);
  form.Text(row, 65, "XATVET", &v->take_amounts, "!").Valid([v](Form&, FormField&) {
    return v->take_amounts == "I" || v->take_amounts == "N";
  });
  const FormResult r = form.Read();
  scr.Fill({row, 0, row, s.MXO}, ' ', StdAttr(s.SZINK));
  return r.how != FormExit::kEsc;
}

class Templates {
 public:
  Templates(app::Run& run, Operations& ops) : run_(run), ops_(ops) {}

  void Start() {
    const int previous = run_.ws->selected();
    Go();
    if (sablon_area_ > 0) run_.ws->CloseArea(sablon_area_).IgnoreError();
    run_.ws->Select(previous).IgnoreError();
  }

 private:
  // A message on the bottom row, waiting for a key.
  void Message(const std::string& text) { ALU(run_.screen, text); }

  void Go() {
    const ScreenSettings& s = run_.screen;
    int MFEL = 1;
    ALKERD(s, 0, "", {Hu("Tárolt"), "Bizonylat"}, MFEL);
    if (MFEL != 1 && MFEL != 2) return;
    const bool from_voucher = MFEL == 2;

    std::string name(14, ' ');
    Screen& scr = Console::Get().screen();
    scr.Fill({s.MXS, 0, s.MXS, s.MXO}, ' ', StdAttr(s.SZINK));
    scr.Put(s.MXS, 0, Hu("Tárolási név:"), StdAttr(s.SZINK));
    Form ask(s.SZING, "SABLON");
    ask.Text(s.MXS, 14, "XSABLONN", &name);
    if (ask.Read().how == FormExit::kEsc) return;
    run_.vars.Set("XSABLONN", name);

    Result<fs::path> path = run_.paths.Map("sablon.dbf");
    if (!path.ok()) return Message(Hu("Nincs sablon!"));
    sablon_path_ = *path;
    if (!Collect(from_voucher, name)) return Message(Hu("Nincs sablon!"));

    NewVoucher v;
    v.date = run_.KDATE;
    if (!AskNewVoucher(run_, &v)) return;

    if (!OpenSablon()) return;
    xbase::Table& t = *run_.ws->Area(sablon_area_)->table();
    // The data of the old voucher goes.
    Status st = ForEachRecord(
        t, [](xbase::Table&) { return true; },
        [&](xbase::Table& r) -> Status {
          for (const char* f : {"DATUM", "BIZSZAM", "HONAP", "AFAHO", "HOSSZUSZ", "TELJDAT", "KIBDAT", "ESEDAT",
                                "SZAMSZ", "SORSZ"}) {
            ZV_RETURN_IF_ERROR(Clear(r, f));
          }
          if (v.take_amounts == "N") ZV_RETURN_IF_ERROR(Clear(r, "ERTEK"));
          return Status::Ok();
        });
    if (!st.ok()) return Message(st.message());

    if (from_voucher && !AllTrim(name).empty()) {
      // Stored under the name.
      st = ForEachRecord(t, [](xbase::Table&) { return true; },
                         [&](xbase::Table& r) { return r.Put("SABLONN", xbase::Value(name)); });
      if (!st.ok()) return Message(st.message());
      if (xbase::WorkArea* store = run_.ws->Find("fksablon")) {
        Result<uint32_t> n = xbase::AppendFrom(*store->table(), t);
        if (!n.ok()) return Message(n.status().message());
        store->table()->Commit().IgnoreError();
      }
    } else {
      st = ForEachRecord(
          t, [](xbase::Table&) { return true; },
          [&](xbase::Table& r) -> Status {
            ZV_RETURN_IF_ERROR(r.Put("DATUM", xbase::Value(v.date)));
            ZV_RETURN_IF_ERROR(r.Put("BIZSZAM", xbase::Value(v.number)));
            ZV_RETURN_IF_ERROR(r.Put("HONAP", xbase::Value(run_.HO)));
            if (!Blank(r, "AFAKULCS")) ZV_RETURN_IF_ERROR(r.Put("AFAHO", xbase::Value(run_.HO)));
            return Status::Ok();
          });
      if (!st.ok()) return Message(st.message());
    }

    // The user edits the lines.
    run_.ws->Select(sablon_area_).IgnoreError();
    run_.ws->Area(sablon_area_)->GoTop().IgnoreError();
    ops_.Call(run_, "SZBONGESZ");
    st = ForEachRecord(
        t, [](xbase::Table&) { return true; },
        [&](xbase::Table& r) -> Status {
          if (Blank(r, "BIZSZAM")) ZV_RETURN_IF_ERROR(r.Put("BIZSZAM", xbase::Value(v.number)));
          if (Blank(r, "HONAP")) ZV_RETURN_IF_ERROR(r.Put("HONAP", xbase::Value(run_.HO)));
          if (Blank(r, "DATUM")) ZV_RETURN_IF_ERROR(r.Put("DATUM", xbase::Value(v.date)));
          if (!Blank(r, "HOSSZUSZ") && !Blank(r, "SZT")) {
            ZV_RETURN_IF_ERROR(r.Put("SZAMSZ", xbase::Value(ShortInvoiceNumber(r.Text("HOSSZUSZ")))));
          }
          return Status::Ok();
        });
    if (!st.ok()) return Message(st.message());

    // With a blank number nothing is taken over.
    if (AllTrim(v.number).empty()) return;
    int yes = 1;
    ALKERD(s, 0, Hu("Beolvasás:"), {"Igen", "Nem"}, yes);
    if (yes != 1) return;
    TakeOver(t, v.number);
  }

  // Fills sablon; false when no line was found.
  bool Collect(bool from_voucher, const std::string& name) {
    if (from_voucher) {
      run_.vars.Set("VAN", false);
      ops_.Call(run_, "BIZELOVET");
      const xbase::Value* found = run_.vars.Find("VAN");
      if (found == nullptr || !found->is_logical() || !found->logical()) return false;
      Result<std::unique_ptr<xbase::Table>> t = xbase::Table::Open(sablon_path_);
      return t.ok() && (*t)->RecCount() > 0;
    }
    xbase::WorkArea* store = run_.ws->Find("fksablon");
    if (store == nullptr || !store->table()->HasField("SABLONN")) return false;
    const std::string wanted = RTrim(name);
    xbase::CopyOptions only;
    only.condition = [&](xbase::Table& src) -> Result<bool> { return RTrim(src.Text("SABLONN")) == wanted; };
    Result<uint32_t> n = xbase::CopyTo(*store->table(), sablon_path_, only);
    return n.ok() && *n > 0;
  }

  bool OpenSablon() {
    xbase::Workspace& ws = *run_.ws;
    if (!ws.Select(0).ok()) return false;
    sablon_area_ = ws.selected();
    Status st = ws.Use(sablon_path_, "sablon", {.exclusive = true});
    if (!st.ok()) {
      sablon_area_ = 0;
      Message(OpenRefused(run_, st, "sablon.dbf").message());
      return false;
    }
    return true;
  }

  // Numbers the lines with an amount after the highest serial number of the
  // year and appends them to the work file as one voucher.  The work file
  // stays locked from the look-up of the numbers until the lines are in, so
  // that no other workstation numbers a line in between.
  void TakeOver(xbase::Table& t, const std::string& number) {
    bool any = false;
    ForEachRecord(t, [](xbase::Table&) { return true; }, [&](xbase::Table& r) {
      any = any || HasAmount(r);
      return Status::Ok();
    }).IgnoreError();
    if (!any) return Message(Hu("csak 0 összegű tétel van!"));
    xbase::WorkArea* work = run_.ws->Find("fkforw");
    if (work == nullptr) return Message(run_.MATATJA + "fkforw");

    const int previous = run_.ws->selected();
    run_.ws->Select("fkforw").IgnoreError();
    xbase::SleepWaiter waiter;
    Result<bool> locked = xbase::FILLOCK(*run_.ws, 5, waiter);
    if (!locked.ok() || !*locked) {
      run_.ws->Select(previous).IgnoreError();
      return Message(run_.MATATSZ);
    }
    auto unlock = [&] {
      work->table()->UnlockAll().IgnoreError();
      run_.ws->Select(previous).IgnoreError();
    };
    const YearSerial highest = HighestSerialOfYear(run_, *work);
    if (!highest.posted_missing.empty()) {
      unlock();
      return Message(run_.MATATJA + highest.posted_missing + Hu(" Próbálja máskor!"));
    }
    int last = highest.highest;
    Status st = ForEachRecord(t, HasAmount, [&](xbase::Table& r) {
      return r.Put("SORSZ", xbase::Value(SerialText(++last)));
    });
    if (!st.ok()) {
      unlock();
      return Message(st.message());
    }
    xbase::CopyOptions with_amount;
    with_amount.condition = [](xbase::Table& src) -> Result<bool> { return HasAmount(src); };
    Result<uint32_t> n = xbase::AppendFrom(*work->table(), t, with_amount);
    work->table()->Commit().IgnoreError();
    work->table()->UnlockAll().IgnoreError();
    work->GoTo(work->table()->RecCount()).IgnoreError();
    if (!n.ok()) return Message(n.status().message());
    ops_.Call(run_, "KERESES", number);
  }

  app::Run& run_;
  Operations& ops_;
  fs::path sablon_path_;
  int sablon_area_ = 0;
};

}  // namespace

std::string ShortInvoiceNumber(const std::string& HOSSZUSZ) { return PadLeft(Right(AllTrim(HOSSZUSZ), 6), 6); }

void RegisterVoucherTemplates(Operations& ops) {
  ops.Register(
      "SABLON",
      [](app::Run& run, Operations& o, std::string_view) {
        Templates(run, o).Start();
        return true;
      },
      {"SZBONGESZ"});
}

}  // namespace zv::app
