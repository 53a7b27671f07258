#include "tests/startup/fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/errors.h"
#include "main/program.h"
#include "store/catalog.h"
#include "store/templates.h"
#include "util/cp852.h"
#include "xbase/table.h"

namespace zv::testing {
namespace {

namespace fs = std::filesystem;

std::vector<xbase::FieldDef> LayoutOf(std::string_view table, int year) {
  auto fields = store::Layout(table, store::LayoutContext{year, false, false});
  EXPECT_TRUE(fields.ok()) << fields.status().ToString();
  return fields.ok() ? *fields : std::vector<xbase::FieldDef>{};
}

void CreateTable(const fs::path& path, const std::vector<xbase::FieldDef>& fields,
                 const std::vector<Fields>& records = {}) {
  fs::create_directories(path.parent_path());
  auto t = xbase::Table::Create(path, fields);
  ASSERT_TRUE(t.ok()) << t.status().ToString();
  ASSERT_TRUE((*t)->Close().ok());
  for (const Fields& r : records) Installation::AddRecord(path, r);
}

// Reads keys from the script of a headless console and remembers what the
// screen showed at every wait.
class RecordingBackend : public ConsoleBackend {
 public:
  explicit RecordingBackend(std::vector<Seen>* seen) : seen_(seen) {}
  HeadlessBackend& inner() { return inner_; }

  Status Open(int rows, int cols) override { return inner_.Open(rows, cols); }
  void Close() override { inner_.Close(); }
  void Present(const Screen& screen) override {
    inner_.Present(screen);
    rows_.clear();
    for (int r = 0; r < screen.rows(); ++r) rows_.push_back(Cp852ToUtf8(screen.RowText(r)));
  }
  std::optional<Key> ReadKey(int timeout_ms, std::string_view screen_name) override {
    if (timeout_ms < 0) seen_->push_back(Seen{std::string(screen_name), rows_});
    return inner_.ReadKey(timeout_ms, screen_name);
  }
  void Beep(int hz, int ms) override { inner_.Beep(hz, ms); }

 private:
  HeadlessBackend inner_;
  std::vector<Seen>* seen_;
  std::vector<std::string> rows_;
};

class NoWait : public xbase::Waiter {
 public:
  bool Wait(std::chrono::milliseconds) override { return false; }
};

}  // namespace

Installation::Installation(FixtureOptions options) : options_(std::move(options)) {
  const int year = options_.year;
  std::vector<Fields> users;
  std::vector<xbase::FieldDef> prgok = LayoutOf("prgok", year);
  Fields rights{{"PRGNEV", "REZUZUR"}, {"UVERZIO", "V5.22"}};
  for (const FixtureUser& u : options_.users) {
    users.push_back({{"US", u.US}, {"AZON", H(u.AZON)}, {"NYPORT", "1"}, {"SZINSZ", "1"}});
    xbase::FieldDef f = store::UserRightsField(u.US);
    f.offset = prgok.back().offset + prgok.back().width;
    prgok.push_back(f);
    rights.push_back({"U" + u.US, u.JOGSZ});
  }
  CreateTable(root() / "param.dbf", LayoutOf("param", year), users);
  CreateTable(root() / "prgok.dbf", prgok, {{{"PRGNEV", "SZAMLA"}}, rights});
  CreateTable(root() / "AFAKOD.dbf", LayoutOf("AFAKOD", year),
              {{{"MK", "27"}, {"LEIRAS", H("27 %-os áfa")}, {"HVK", "K"}},
               {{"MK", "18"}, {"LEIRAS", H("18 %-os áfa")}, {"HVK", "K"}},
               {{"MK", "5"}, {"LEIRAS", H("5 %-os áfa")}, {"HVK", "K"}},
               {{"MK", "AM"}, {"LEIRAS", H("Adómentes")}, {"HVK", "K"}}});
  std::vector<Fields> companies;
  for (const FixtureCompany& c : options_.companies) {
    companies.push_back({{"CEGNEV", H(c.CEGNEV)}, {"KONYVTAR", c.KONYVTAR}, {"HDRV", c.HDRV}, {"CPBIZ", "1"}});
  }
  CreateTable(root() / "REZUZUR" / "FOKCEG.DBF", LayoutOf("FOKCEG", year), companies);
  // The templates the maintenance run copies into a company year.
  CreateTable(root() / "REZUZUR" / "fksabl.dbf", LayoutOf("fksabl", year));
  CreateTable(root() / "REZUZUR" / "mnb.dbf", LayoutOf("mnb", year));
  Status templates = store::WriteTemplates(root() / "REZUZUR", fs::path(ZV_SOURCE_DIR) / "data");
  EXPECT_TRUE(templates.ok()) << templates.ToString();
  for (const FixtureCompany& c : options_.companies) CreateYear(c);
}

fs::path Installation::year_dir(size_t company) const {
  return root() / "REZUZUR" / options_.companies.at(company).KONYVTAR / std::to_string(options_.year);
}

void Installation::CreateYear(const FixtureCompany& company) {
  const int year = options_.year;
  const std::string ev = std::to_string(year).substr(2);
  const fs::path dir = root() / "REZUZUR" / company.KONYVTAR / std::to_string(year);
  CreateTable(dir / "log.dbf", LayoutOf("log", year));
  CreateTable(dir / "fkey.dbf", LayoutOf("fkey", year));
  CreateTable(dir / ("fkszam" + ev + ".dbf"), LayoutOf("fkszam", year),
              {{{"FOKSZAM", "384"}, {"FOKNEV", H("Elszámolási betétszámla")}}});
  CreateTable(dir / ("fkforw" + ev + ".dbf"), LayoutOf("fkforw", year));
  CreateTable(dir / ("fkszfo" + ev + ".dbf"), LayoutOf("fkszfo", year));
  CreateTable(dir / ("fknagy" + ev + ".dbf"), LayoutOf("fknagy", year),
              {{{"NAPLO", "1"}, {"NAPLONEV", "Bank"}, {"GYF1", "384"}}});
  CreateTable(dir / ("konst" + ev + ".dbf"), LayoutOf("konst", year), {{{"EUEK", options_.EUEK}}});
}

void Installation::AddRecord(const fs::path& table, const Fields& fields) {
  auto t = xbase::Table::Open(table, {.exclusive = true});
  ASSERT_TRUE(t.ok()) << t.status().ToString();
  ASSERT_TRUE((*t)->Append().ok());
  for (const auto& [name, value] : fields) {
    Status st = (*t)->Put(name, value);
    ASSERT_TRUE(st.ok()) << st.ToString();
  }
  ASSERT_TRUE((*t)->Close().ok());
}

std::vector<std::map<std::string, xbase::Value>> Installation::Records(const fs::path& table) {
  std::vector<std::map<std::string, xbase::Value>> out;
  auto t = xbase::Table::Open(table);
  EXPECT_TRUE(t.ok()) << t.status().ToString();
  if (!t.ok()) return out;
  for (uint32_t r = 1; r <= (*t)->RecCount(); ++r) {
    EXPECT_TRUE((*t)->Go(r).ok());
    if ((*t)->Deleted()) continue;
    std::map<std::string, xbase::Value> rec;
    for (int i = 0; i < (*t)->field_count(); ++i) rec[(*t)->field(i).name] = *(*t)->Get(i);
    out.push_back(std::move(rec));
  }
  return out;
}

bool StartResult::Showed(std::string_view text, int row) const {
  for (const Seen& s : seen) {
    for (size_t r = 0; r < s.rows.size(); ++r) {
      if ((row < 0 || static_cast<int>(r) == row) && s.rows[r].find(text) != std::string::npos) return true;
    }
  }
  return false;
}

int StartResult::TimesShown(std::string_view text, int row) const {
  int n = 0;
  for (const Seen& s : seen) {
    if (row >= 0 && row < static_cast<int>(s.rows.size()) && s.rows[static_cast<size_t>(row)].find(text) != std::string::npos) ++n;
  }
  return n;
}

StartResult StartProgram(app::Run& run, const Installation& inst, const fs::path& start_dir, std::string_view WHERE,
                         std::string_view ATEV, std::string_view keys,
                         const std::function<void(app::StartupHooks&)>& adjust) {
  StartResult result;
  const fs::path before = fs::current_path();
  fs::current_path(start_dir);
  run.paths.SetDrive('C', inst.drive());
  run.paths.SetDrive('N', inst.drive());
  run.paths.set_current_drive('C');

  static NoWait no_wait;
  app::StartupHooks hooks = ProgramHooks();
  hooks.waiter = &no_wait;
  auto backend = std::make_unique<RecordingBackend>(&result.seen);
  auto parsed = ParseKeys(keys);
  EXPECT_TRUE(parsed.ok()) << parsed.status().ToString();
  if (parsed.ok()) backend->inner().Feed(*parsed);
  hooks.make_backend = [&backend]() -> std::unique_ptr<ConsoleBackend> { return std::move(backend); };
  if (adjust) adjust(hooks);

  app::SetErrorContext({});
  result.exit_code = app::RunGuarded([&]() -> int { app::REZUZUR(run, WHERE, ATEV, hooks); });
  app::SetErrorContext({});
  fs::current_path(before);
  return result;
}

}  // namespace zv::testing
