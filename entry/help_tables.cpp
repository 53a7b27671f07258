// The table look-ups of the help (DBEDITES): a browse of the voucher lines
// (the work file or the posted lines), the templates, the statement rows,
// the collector codes, the exchange rates, the postcodes or the street
// kinds, in a box at the right; Enter takes the row's value over (ATFUNC).
//
// The rows a look-up shows are found with tests over the records' bytes
// whose values are bound when the look-up starts, never with an expression
// text made from what the field holds.  Afterwards the tables opened for it
// are closed and the work areas it moved are put back on their records.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/open_failure.h"
#include "app/operations.h"
#include "app/table_grid.h"
#include "app/waits.h"
#include "entry/help_internal.h"
#include "entry/line_browse.h"
#include "term/screen.h"
#include "ui/browse.h"
#include "ui/toolkit.h"
#include "util/cp852.h"
#include "util/date.h"
#include "util/text.h"
#include "xbase/netuse.h"
#include "xbase/scan.h"
#include "xbase/table.h"

namespace zv::entry::help_internal {
namespace {

namespace fs = std::filesystem;

enum class Source { kLines, kTemplates, kStatementRows, kCollectorCodes, kRates, kPostcodes, kStreetKinds };

// One look-up: where its rows come from, its columns and width, and the
// field whose value Enter takes.
struct Lookup {
  Source source = Source::kLines;
  std::vector<app::FieldColumn> columns;
  int width = 74;
  std::string take;
};

bool IsPostcode(std::string_view key) {
  return key == "IRSZAM" || key == "LIRSZAM" || key == "VIRSZAM" || key == "BIRSZAM" || key == "KIRSZAM";
}
bool IsStreetKind(std::string_view key) {
  return key == "KOZTERJ" || key == "LKOZTERJ" || key == "VKOZTERJ" || key == "BKOZTERJ" || key == "KKOZTERJ";
}

// The amounts as the form shows them, without the "K" of the input.
std::string AmountPicture(const app::Run& run) {
  return run.MUEV >= std::string_view("2013") ? "@E 999,999,999,999" : "@E 999,999,999,999.99";
}

std::optional<Lookup> LookupOf(const app::Run& run, std::string_view key) {
  auto col = [](std::string_view title, std::string_view field, std::string picture = {}) {
    return app::FieldColumn{Hu(title), std::move(picture), std::string(field)};
  };
  const bool large = run.screen.MXO >= 95;
  const std::string amount = AmountPicture(run);
  Lookup l;
  if (key == "BIZSZAM") {
    l.columns = {col("Biz.sz.", "BIZSZAM"), col("Szöveg", "SZOVEG"),   col("J", "JELL"),
                 col("Fk.szám", "FOKSZAM"), col("E.szla", "ELLENSZLA"), col("V", "VON"),
                 col("Összeg", "ERTEK", amount), col("Hó", "HONAP"),   col("Dátum", "DATUM"),
                 col("Számla száma", "HOSSZUSZ"), col("Sz.szám", "SZAMSZ")};
    l.width = large ? 92 : 76;
    l.take = "BIZSZAM";
  } else if (key == "SZAMSZ" || key == "HOSSZUSZ") {
    l.columns = {col("Biz.sz.", "BIZSZAM"), col("Tip", "SZT"), col("Számla száma", "HOSSZUSZ"),
                 col("Szám.sz", "SZAMSZ"), col("Összeg", "ERTEK", amount)};
    if (run.company.DEVES) {
      l.columns.push_back(col("Devizában", "DEVERT", run.pictures.PZ72));
      l.columns.push_back(col("Dev", "DVZ"));
    }
    for (const app::FieldColumn& c :
         {col("J", "JELL"), col("Fk.szám", "FOKSZAM"), col("E.szla", "ELLENSZLA"), col("Szöveg", "SZOVEG"),
          col("Hó", "HONAP"), col("Dátum", "DATUM"), col("Napló", "NAPLO")}) {
      l.columns.push_back(c);
    }
    l.width = large ? 92 : 76;
    l.take = std::string(key);
  } else if (key == "BANKKISZ") {
    l.columns = {col("P.j.", "BANKKISZ"), col("Biz.sz.", "BIZSZAM"), col("Szám.sz", "SZAMSZ"),
                 col("Szöveg", "SZOVEG"), col("Összeg", "ERTEK", amount), col("Hó", "HONAP"),
                 col("Dátum", "DATUM")};
    l.take = "BANKKISZ";
  } else if (key == "SABLONN") {
    l.source = Source::kTemplates;
    l.columns = {col("Sablonnév", "SABLONN"), col("Szöveg", "SZOVEG"), col("Fk.szám", "FOKSZAM"),
                 col("E.szla", "ELLENSZLA"), col("J", "JELL"),        col("V", "VON"),
                 col("Összeg", "ERTEK", amount), col("Napló", "NAPLO")};
    l.take = "SABLONN";
  } else if (key == "SOR") {
    l.source = Source::kStatementRows;
    l.columns = {col("Sor", "SOR"), col("Megnevezés", "MERNEV"), col("EF", "EF"), col("Esor", "ESOR")};
    l.take = "SOR";
  } else if (key == "GYUK" || key == "EGYSEG") {
    l.source = Source::kCollectorCodes;
    l.columns = {col("", "GYUK"), col("", "GYUKNEV")};
    l.width = 40;
    l.take = "GYUK";
  } else if (key == "DARF") {
    l.source = Source::kRates;
    l.columns = {col("Dátum", "ADATUM")};
    for (int i = 1; i <= 4; ++i) {
      const std::string code = RTrim(run.vars.Text("XDVZ" + std::to_string(i)));
      if (!code.empty()) l.columns.push_back({code, "", "DARF" + std::to_string(i)});
    }
    l.width = 40;
  } else if (IsPostcode(key)) {
    l.source = Source::kPostcodes;
    l.columns = {col("Ir.sz", "IRSZAM"), col("Település", "HELYSEG"), col("Telep.rész", "TELEPR")};
    l.width = 50;
    l.take = "IRSZAM";
  } else if (IsStreetKind(key)) {
    l.source = Source::kStreetKinds;
    l.columns = {col("Közterület jel.", "KOZTERJ")};
    l.width = 15;
    l.take = "KOZTERJ";
  } else {
    return std::nullopt;
  }
  return l;
}

// ---------------------------------------------------------------------------
// Tests over a record's bytes

// Where a field lies in a record's bytes (the deletion flag counted).
struct Slot {
  int offset = -1;
  int width = 0;
};

Slot SlotOf(const xbase::Table& table, std::string_view field) {
  const int i = table.FieldIndex(field);
  if (i < 0) return {};
  return {table.field(i).offset, table.field(i).width};
}

std::string_view Bytes(std::string_view record, const Slot& s) {
  if (s.offset < 0 || static_cast<size_t>(s.offset + s.width) > record.size()) return {};
  return record.substr(static_cast<size_t>(s.offset), static_cast<size_t>(s.width));
}

std::string_view TrimView(std::string_view v) {
  while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
  while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
  return v;
}

// The field begins with `prefix` (compared as stored).
bool FieldBegins(std::string_view record, const Slot& s, std::string_view prefix) {
  const std::string_view b = Bytes(record, s);
  return prefix.size() <= b.size() && b.substr(0, prefix.size()) == prefix;
}

// The field, trimmed, is `value` (trimmed by the caller).
bool FieldIs(std::string_view record, const Slot& s, std::string_view value) {
  return TrimView(Bytes(record, s)) == value;
}

// Journals "1" (bank) and "2" (cash) are left out of the invoice look-ups.
bool BankOrCash(std::string_view record, const Slot& naplo) {
  const std::string_view n = TrimView(Bytes(record, naplo));
  return n == "1" || n == "2";
}

// ---------------------------------------------------------------------------
// The rows of a look-up and where it opens

struct Rows {
  bool filtered = false;
  std::vector<uint32_t> recnos;  // with `filtered`: the rows shown, in their order
  uint32_t start = 0;            // the record to open on; 0: the top
  bool bottom = false;           // open on the last rows
  bool keep_position = false;    // open where the table is
  std::string F9;                // the partner account of the invoice found
  bool none = false;             // "Nincs!"
};

// The line being entered, as the look-ups of the lines read it.
struct LineValues {
  std::string NAPLO, SZAMSZ, HOSSZUSZ, FOKSZAM, ELLENSZLA;
};

LineValues LineOf(const app::Run& run, const HelpField& field) {
  LineValues v;
  v.NAPLO = AllTrim(field.Other(run, "XNAPLO"));
  v.SZAMSZ = AllTrim(field.Other(run, "XSZAMSZ"));
  v.HOSSZUSZ = AllTrim(field.Other(run, "XHOSSZUSZ"));
  v.FOKSZAM = AllTrim(field.Other(run, "XFOKSZAM"));
  v.ELLENSZLA = AllTrim(field.Other(run, "XELLENSZLA"));
  return v;
}

// The partner account of a line: its FOKSZAM, else its ELLENSZLA, when in
// the customer or supplier groups; "" otherwise.
std::string PartnerOf(const app::Run& run, std::string_view FOKSZAM, std::string_view ELLENSZLA) {
  if (PartnerGroup(run, FOKSZAM)) return std::string(AllTrim(FOKSZAM));
  if (PartnerGroup(run, ELLENSZLA)) return std::string(AllTrim(ELLENSZLA));
  return {};
}

// SZAMSZ and HOSSZUSZ: the lines of the invoice the line names (its long
// number, else its short number, which is the invoice's voucher number),
// or of the line's partner, outside the bank and cash journals.
Result<Rows> InvoiceRows(const app::Run& run, xbase::WorkArea& area, const HelpField& field,
                         const LineValues& line) {
  const xbase::Table& t = *area.table();
  const Slot naplo = SlotOf(t, "NAPLO"), hosszusz = SlotOf(t, "HOSSZUSZ"), bizszam = SlotOf(t, "BIZSZAM");
  const Slot fokszam = SlotOf(t, "FOKSZAM"), ellenszla = SlotOf(t, "ELLENSZLA");
  std::function<bool(std::string_view)> keep;
  const std::string partner = PartnerOf(run, line.FOKSZAM, line.ELLENSZLA);
  bool invoice = true;
  if (!line.HOSSZUSZ.empty()) {
    const std::string wanted = line.HOSSZUSZ;
    keep = [=](std::string_view r) { return !BankOrCash(r, naplo) && FieldIs(r, hosszusz, wanted); };
  } else if (!line.SZAMSZ.empty()) {
    const std::string wanted = line.SZAMSZ;
    keep = [=](std::string_view r) { return !BankOrCash(r, naplo) && FieldIs(r, bizszam, wanted); };
  } else if (!partner.empty()) {
    invoice = false;
    keep = [=](std::string_view r) {
      return !BankOrCash(r, naplo) && (FieldIs(r, fokszam, partner) || FieldIs(r, ellenszla, partner));
    };
  }
  Rows rows;
  if (!keep) {
    // Nothing to go by: the first line whose field begins with the value;
    // an empty field opens where the table is.
    const std::string value = RTrim(field.value);
    if (value.empty()) {
      rows.keep_position = true;
      return rows;
    }
    const Slot own = SlotOf(t, field.key);
    ZV_ASSIGN_OR_RETURN(rows.start, FirstRecordWhere(area, [=](std::string_view r) { return FieldBegins(r, own, value); }));
    return rows;
  }
  rows.filtered = true;
  ZV_ASSIGN_OR_RETURN(rows.recnos, RecordsWhere(area, keep));
  if (rows.recnos.empty()) {
    rows.none = true;
    return rows;
  }
  if (invoice) {
    // The invoice's partner account, from its first line.
    xbase::Table& table = *area.table();
    for (uint32_t r : rows.recnos) {
      ZV_RETURN_IF_ERROR(table.Go(r));
      rows.F9 = PartnerOf(run, table.Text("FOKSZAM"), table.Text("ELLENSZLA"));
      if (!rows.F9.empty()) break;
    }
  }
  return rows;
}

// The rate record of `date`, or the last one before it, among records in
// date order; 0 when every rate is later (or there is none).
uint32_t RateOn(xbase::Table& table, const std::vector<uint32_t>& by_date, Date date) {
  uint32_t best = 0;
  for (uint32_t r : by_date) {
    if (!table.Go(r).ok()) break;
    Result<xbase::Value> d = table.Get("ADATUM");
    if (!d.ok() || !d->is_date() || d->date().empty()) continue;
    if (date.empty() || d->date() > date) break;
    best = r;
  }
  return best;
}

// The rates in date order (the table's order on adatum, made in memory).
Result<std::vector<uint32_t>> RatesByDate(xbase::WorkArea& area) {
  xbase::Table& table = *area.table();
  std::vector<std::pair<int64_t, uint32_t>> dated;
  const Slot adatum = SlotOf(table, "ADATUM");
  ZV_ASSIGN_OR_RETURN(std::vector<uint32_t> all, RecordsWhere(area, [](std::string_view) { return true; }));
  for (uint32_t r : all) {
    ZV_RETURN_IF_ERROR(table.Go(r));
    const std::string_view b = Bytes(table.RawRecord(), adatum);
    Result<Date> d = Date::ParseDtos(b);
    dated.emplace_back(d.ok() ? d->Julian() : 0, r);
  }
  std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<uint32_t> out;
  out.reserve(dated.size());
  for (const auto& d : dated) out.push_back(d.second);
  return out;
}

Result<Rows> RowsOf(const app::Run& run, const Lookup& lookup, xbase::WorkArea& area, const HelpField& field) {
  Rows rows;
  const xbase::Table& t = *area.table();
  const std::string value = RTrim(field.value);
  if (lookup.source == Source::kRates) {
    rows.filtered = true;
    ZV_ASSIGN_OR_RETURN(rows.recnos, RatesByDate(area));
    Result<Date> date = Date::ParseDtos(field.Other(run, "XDATUM"));
    rows.start = RateOn(*area.table(), rows.recnos, date.ok() ? *date : Date());
    return rows;
  }
  if (field.key == "SZAMSZ" || field.key == "HOSSZUSZ") return InvoiceRows(run, area, field, LineOf(run, field));
  if (value.empty()) return rows;  // the top
  const Slot own = SlotOf(t, field.key == "EGYSEG" || IsPostcode(field.key) || IsStreetKind(field.key)
                                  ? lookup.take
                                  : field.key);
  if (field.key == "BIZSZAM") {
    // Only the lines of the vouchers beginning with it, from their last lines.
    rows.filtered = true;
    rows.bottom = true;
    ZV_ASSIGN_OR_RETURN(rows.recnos, RecordsWhere(area, [=](std::string_view r) { return FieldBegins(r, own, value); }));
    return rows;
  }
  ZV_ASSIGN_OR_RETURN(rows.start, FirstRecordWhere(area, [=](std::string_view r) { return FieldBegins(r, own, value); }));
  return rows;
}

// ---------------------------------------------------------------------------
// The tables

// The place of a work area to put back afterwards.
struct AreaPlace {
  xbase::WorkArea* area = nullptr;
  uint32_t recno = 0;
};

// Tables opened for the look-up, closed when it ends, and the areas moved,
// put back.
class Tables {
 public:
  explicit Tables(app::Run& run) : run_(run), selected_(run.ws->selected()) {}
  ~Tables() {
    for (const AreaPlace& p : moved_) p.area->GoTo(p.recno).IgnoreError();
    for (int number : opened_) run_.ws->CloseArea(number).IgnoreError();
    run_.ws->Select(selected_).IgnoreError();
  }
  Tables(const Tables&) = delete;
  Tables& operator=(const Tables&) = delete;

  // The area of an open table of the run, by alias; null when not open.
  xbase::WorkArea* Open(std::string_view alias) {
    xbase::WorkArea* a = run_.ws->Find(alias);
    if (a == nullptr || !a->in_use()) return nullptr;
    Remember(a);
    return a;
  }

  // A table opened by its program path in a free area (shared), or the
  // area that already holds it; on failure the reason is said and null
  // comes back.
  xbase::WorkArea* OpenByPath(const std::string& path, std::string_view alias) {
    Result<fs::path> host = run_.paths.Map(path);
    Status refused = host.status();
    if (host.ok()) {
      if (xbase::WorkArea* held = run_.ws->FindFile(*host)) {
        Remember(held);
        return held;
      }
      refused = run_.ws->Select(0);
      if (refused.ok()) {
        refused = app::OpenRefused(
            run_, xbase::NETUSE(*run_.ws, *host, alias, /*shared=*/true, 1, app::WaiterOf(nullptr)), path);
      }
    } else {
      refused = app::OpenRefused(run_, refused, path);
    }
    if (!refused.ok()) {
      run_.ws->Select(selected_).IgnoreError();
      ALU(run_.screen, refused.message());
      return nullptr;
    }
    xbase::WorkArea* a = &run_.ws->Current();
    opened_.push_back(a->number());
    run_.ws->Select(selected_).IgnoreError();
    return a;
  }

  // The table selected when the look-up began ("the current table").
  xbase::WorkArea* Current() {
    xbase::WorkArea* a = run_.ws->Area(selected_);
    if (a == nullptr || !a->in_use()) return nullptr;
    Remember(a);
    return a;
  }

 private:
  void Remember(xbase::WorkArea* a) {
    for (const AreaPlace& p : moved_) {
      if (p.area == a) return;
    }
    moved_.push_back({a, a->recno()});
  }

  app::Run& run_;
  int selected_;
  std::vector<AreaPlace> moved_;
  std::vector<int> opened_;
};

// "Állomány:" on the bottom row: 1 the posted lines, 2 the work file, 0 Esc.
int AskLines(const app::Run& run) {
  int MFEL = 2;
  ALKERD(run.screen, 0, Hu("Állomány:"), {Hu("Könyvelt"), "Munka"}, MFEL);
  StatusRow(run.screen, "");
  return MFEL;
}

// The table of the look-up: opened, asked for or taken from the run; on a
// failure to open, the current table.
xbase::WorkArea* TableOf(app::Run& run, const Lookup& lookup, const HelpField& field, Tables& tables, bool* asked_esc) {
  switch (lookup.source) {
    case Source::kLines: {
      if (field.key != "BIZSZAM" && field.key != "BANKKISZ" && field.key != "SZAMSZ" && field.key != "HOSSZUSZ") {
        return tables.Open("fkforw");
      }
      const int answer = AskLines(run);
      if (answer == 0) {
        *asked_esc = true;
        return nullptr;
      }
      if (answer == 1) {
        if (xbase::WorkArea* posted = tables.OpenByPath(run.HKOZ + "fkforg" + run.EV + ".dbf", "helpforg")) {
          return posted;
        }
        return tables.Current();
      }
      return tables.Open("fkforw");
    }
    case Source::kTemplates: return tables.Open("fksablon");
    case Source::kStatementRows: return tables.Open(run.table.ALLOMANY == 7 ? "fkerki" : "fkmerl");
    case Source::kCollectorCodes: return tables.Open("fkgyuk");
    case Source::kRates: {
      xbase::WorkArea* a = tables.OpenByPath(app::ExchangeRatePath(run), "helpmnb");
      return a != nullptr ? a : tables.Current();
    }
    case Source::kPostcodes:
    case Source::kStreetKinds: {
      const std::string name = lookup.source == Source::kPostcodes ? "IRSZAM" : "KOZTERJ";
      xbase::WorkArea* a = tables.OpenByPath(run.GYOKER + "\\" + name + ".dbf", "help" + Lower(name));
      return a != nullptr ? a : tables.Current();
    }
  }
  return nullptr;
}

// ATFUNC: the key routine of the look-up browses.  Every state but a key
// press goes on; Esc ends the browse, Enter takes the row and ends it.
int ATFUNC(GridMode mode, const Key& k, bool* chosen) {
  if (mode != GridMode::kException) return kGridContinue;
  if (k.code == key::kEsc) return kGridEnd;
  if (k.code == key::kEnter) {
    *chosen = true;
    return kGridEnd;
  }
  return kGridContinue;
}

// What Enter on the row takes over into the field and its companions.
HelpChoice Taken(const app::Run& run, const Lookup& lookup, const HelpField& field, xbase::Table& row) {
  HelpChoice out;
  const int width = field.target != nullptr ? field.target->Width() : static_cast<int>(field.value.size());
  // The row's value as it stands (a right-aligned number keeps its
  // blanks), cut to the field.
  auto typed = [&](const std::string& text) { out.typed = RTrim(Left(text, width)); };
  if (lookup.source == Source::kPostcodes) {
    typed(row.Text("IRSZAM"));
    const std::string town = field.key == "IRSZAM" ? "XHELYSEG" : "X" + field.key.substr(0, 1) + "HELYSEG";
    out.companions.emplace_back(town, AllTrim(row.Text("HELYSEG")) + " " + row.Text("TELEPR"));
    return out;
  }
  if ((field.key == "SZAMSZ" || field.key == "HOSSZUSZ") && AllTrim(field.Other(run, "XNAPLO")) == "1") {
    // A bank line pays the invoice: its long number (when the line has
    // none) and its voucher number as the short number.
    const bool long_empty = AllTrim(field.Other(run, "XHOSSZUSZ")).empty();
    if (field.key == "SZAMSZ") {
      typed(row.Text("BIZSZAM"));
      if (long_empty) out.companions.emplace_back("XHOSSZUSZ", row.Text("HOSSZUSZ"));
    } else {
      if (long_empty) typed(row.Text("HOSSZUSZ"));
      out.companions.emplace_back("XSZAMSZ", row.Text("BIZSZAM"));
    }
    return out;
  }
  typed(row.Text(lookup.take));
  return out;
}

}  // namespace

std::optional<HelpChoice> TableHelp(app::Run& run, const HelpField& field) {
  const std::optional<Lookup> lookup = LookupOf(run, field.key);
  if (!lookup) return std::nullopt;
  const ScreenSettings& s = run.screen;
  Tables tables(run);
  bool asked_esc = false;
  xbase::WorkArea* area = TableOf(run, *lookup, field, tables, &asked_esc);
  if (area == nullptr || area->table() == nullptr) return std::nullopt;
  Result<Rows> found = RowsOf(run, *lookup, *area, field);
  if (!found.ok()) {
    ALU(s, found.status().message());
    return std::nullopt;
  }
  Rows& rows = *found;
  if (rows.none) {
    ALU(s, "Nincs!");
    return std::nullopt;
  }
  std::string status;
  if (!rows.F9.empty()) {
    run.entry.F9 = rows.F9;
    status = "F9 - " + rows.F9;
  }

  // The source of the rows, placed where the browse opens.
  std::unique_ptr<RowSource> source;
  size_t count = 0;
  if (rows.filtered) {
    auto matches = std::make_unique<app::MatchRows>(*area, rows.recnos);
    if (rows.start != 0) matches->GoToRecord(rows.start);
    count = matches->size();
    source = std::move(matches);
  } else {
    if (rows.start != 0) {
      area->GoTo(rows.start).IgnoreError();
    } else if (!rows.keep_position || area->Eof()) {
      area->GoTop().IgnoreError();
    }
    count = area->RecCount();
    source = std::make_unique<app::AreaRows>(*area);
  }

  // The box: right-aligned, from below the cursor (row 4 at most), as high
  // as the rows down to the second-last row.
  const int width = lookup->width;
  const int left = std::max(s.MXO - 2 - width, 1);
  const int top = std::min(field.row + 1, 4);
  const int bottom = std::max(std::min(top + 3 + static_cast<int>(std::max<size_t>(count, 1)), s.MXS - 1), top + 3);
  const Rect box{top, left, bottom, std::min(left + width + 1, s.MXO)};
  Screen& scr = Console::Get().screen();
  scr.Box(box, kFrameSingle, StdAttr(s.SZINHELP), ' ');
  if (!status.empty()) {
    scr.Fill({s.MXS, 0, s.MXS, s.MXO}, ' ', StdAttr(s.SZINK));
    scr.Put(s.MXS, 0, status, StdAttr(s.SZINK));
  }
  app::TableColumns columns = app::ColumnsOf(*area, lookup->columns);
  if (columns.columns.empty()) return std::nullopt;
  BrowseGrid grid(*source, columns.columns, {box.top + 1, box.left + 1, box.bottom - 1, box.right - 1}, s.SZINHELP);
  if (rows.bottom) grid.GoBottom();
  bool chosen = false;
  grid.Run([&chosen](GridMode mode, int, const Key& k, BrowseGrid&) { return ATFUNC(mode, k, &chosen); });
  // DARF: the rates are only looked at.
  if (!chosen || lookup->source == Source::kRates || area->Eof()) return std::nullopt;
  HelpChoice out = Taken(run, *lookup, field, *area->table());
  out.status = status;
  return out;
}

}  // namespace zv::entry::help_internal
