#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/operations.h"
#include "app/run.h"
#include "app/voucher_templates.h"
#include "term/headless.h"
#include "tests/screens/golden.h"
#include "tests/support/testing.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::app {
namespace {

namespace fs = std::filesystem;
using testing::H;
using testing::ScreenWhenWaiting;
using xbase::Type;
using xbase::Value;

const std::vector<xbase::FieldDef> kLineFields = {
    {"SABLONN", Type::kChar, 14}, {"SZOVEG", Type::kChar, 30},   {"JELL", Type::kChar, 1},
    {"FOKSZAM", Type::kChar, 8},  {"ERTEK", Type::kNumeric, 14, 2}, {"SZT", Type::kChar, 2},
    {"AFAKULCS", Type::kChar, 2}, {"AFAHO", Type::kChar, 2},     {"HONAP", Type::kChar, 2},
    {"DATUM", Type::kDate, 8},    {"TELJDAT", Type::kDate, 8},   {"SZAMSZ", Type::kChar, 6},
    {"HOSSZUSZ", Type::kChar, 24}, {"BIZSZAM", Type::kChar, 6},  {"SORSZ", Type::kChar, 5},
};

struct Line {
  const char* SABLONN;
  const char* SZOVEG;
  const char* ERTEK;
  const char* AFAKULCS = "  ";
  const char* HOSSZUSZ = "";
  const char* SZT = "  ";
};

class VoucherTemplatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_ = InstallHeadlessConsole();
    before_ = fs::current_path();
    fs::current_path(dir_.path());  // sablon.dbf goes into the current directory
    run_.MUEV = "2022";
    run_.EV = "22";
    run_.HO = "03";
    run_.KDATE = *Date::FromYmd(2022, 3, 15);
    ops_ = BuiltInOperations();
    ops_.Register("SZBONGESZ", [this](app::Run& run, Operations&, std::string_view) {
      ++edited_;
      // The user types a long invoice number into the first line.
      xbase::WorkArea& area = run.ws->Current();
      seen_alias_ = area.alias();
      EXPECT_TRUE(area.GoTop().ok());
      EXPECT_TRUE(area.Put("HOSSZUSZ", Value(std::string("SZ-2022/000123"))).ok());
      return true;
    });
    ops_.Register("KERESES", [this](app::Run&, Operations&, std::string_view arg) {
      searched_ = std::string(arg);
      return true;
    });
    Make("fksabl22.dbf", {{"BERLET", "Irodabérlet", "150000", "27", "SZ-2022/000123", "SZ"},
                          {"BERLET", "Rezsi", "0"},
                          {"BERLET", "Takarítás", "20000"},
                          {"NULLAS", "Semmi", "0"},
                          {"MAS", "Más", "1"}});
    Make("fkforw22.dbf", {{"", "régi", "1"}, {"", "régi", "2"}});
    SetSerial("fkforw22.dbf", {"    5", "   11"});
    Make("fkforg22.dbf", {{"", "könyvelt", "1"}, {"", "könyvelt", "2"}});
    SetSerial("fkforg22.dbf", {"    4", "    2"});
    run_.paths.SetDrive('X', dir_.path());
    run_.HKOZ = "X:\\";
    Use(9, "fksabl22.dbf", "fksablon");
    Use(2, "fkforw22.dbf", "fkforw");
  }
  void TearDown() override {
    run_.ws->CloseAll().IgnoreError();
    fs::current_path(before_);
  }
  void Make(const char* name, const std::vector<Line>& lines) {
    auto t = xbase::Table::Create(dir_ / name, kLineFields);
    ASSERT_TRUE(t.ok());
    for (const Line& l : lines) {
      ASSERT_TRUE((*t)->Append().ok());
      ASSERT_TRUE((*t)->Put("SABLONN", Value(std::string(l.SABLONN))).ok());
      ASSERT_TRUE((*t)->Put("SZOVEG", Value(H(l.SZOVEG))).ok());
      ASSERT_TRUE((*t)->Put("ERTEK", Value(*Decimal::Parse(l.ERTEK))).ok());
      ASSERT_TRUE((*t)->Put("AFAKULCS", Value(std::string(l.AFAKULCS))).ok());
      ASSERT_TRUE((*t)->Put("HOSSZUSZ", Value(std::string(l.HOSSZUSZ))).ok());
      ASSERT_TRUE((*t)->Put("SZT", Value(std::string(l.SZT))).ok());
      ASSERT_TRUE((*t)->Put("DATUM", Value(*Date::FromYmd(2021, 5, 5))).ok());
      ASSERT_TRUE((*t)->Put("BIZSZAM", Value(std::string("OLD001"))).ok());
    }
    ASSERT_TRUE((*t)->Close().ok());
  }
  void SetSerial(const char* name, std::vector<const char*> serials) {
    auto t = xbase::Table::Open(dir_ / name, {.exclusive = true});
    ASSERT_TRUE(t.ok());
    for (size_t i = 0; i < serials.size(); ++i) {
      ASSERT_TRUE((*t)->Go(static_cast<uint32_t>(i + 1)).ok());
      ASSERT_TRUE((*t)->Put("SORSZ", Value(std::string(serials[i]))).ok());
    }
    ASSERT_TRUE((*t)->Close().ok());
  }
  void Use(int area, const char* name, const char* alias) {
    ASSERT_TRUE(run_.ws->Select(area).ok());
    ASSERT_TRUE(run_.ws->Use(dir_ / name, alias, {}).ok());
  }
  void Keys(const std::string& script) {
    auto keys = ParseKeys(script);
    ASSERT_TRUE(keys.ok()) << script;
    backend_->Feed(*keys);
  }
  // The work file's lines as "SORSZ|BIZSZAM|DATUM|HONAP|AFAHO|SZAMSZ|ERTEK|SZOVEG".
  std::vector<std::string> WorkLines() {
    std::vector<std::string> out;
    xbase::Table& t = *run_.ws->Find("fkforw")->table();
    for (uint32_t r = 1; r <= t.RecCount(); ++r) {
      EXPECT_TRUE(t.Go(r).ok());
      auto s = [&](const char* f) {
        Value v = *t.Get(f);
        return v.is_date() ? v.date().ToDisplay() : v.is_numeric() ? v.num().ToString() : AllTrim(v.str());
      };
      out.push_back(s("SORSZ") + "|" + s("BIZSZAM") + "|" + s("DATUM") + "|" + s("HONAP") + "|" + s("AFAHO") + "|" +
                    s("SZAMSZ") + "|" + s("ERTEK") + "|" + Cp852ToUtf8(s("SZOVEG")));
    }
    return out;
  }
  std::string MessageAfter(const std::string& script) {
    Keys(script);
    const Screen* shown = ScreenWhenWaiting(backend_, [&] { ops_.Call(run_, "SABLON"); });
    Console::Get().ClearKeys();
    if (xbase::WorkArea* a = run_.ws->Find("sablon")) run_.ws->CloseArea(a->number()).IgnoreError();
    return shown == nullptr ? "<no wait>" : Cp852ToUtf8(RTrim(shown->RowText(24)));
  }

  testing::TempDir dir_;
  fs::path before_;
  app::Run run_;
  Operations ops_;
  int edited_ = 0;
  std::string seen_alias_;
  std::string searched_;
  HeadlessBackend* backend_;
};

TEST_F(VoucherTemplatesTest, AStoredTemplateBecomesANewVoucher) {
  // Tárolt, the name, the new number 12 (right-aligned), today's booking
  // date, amounts kept; then "Beolvasás: Igen".
  Keys("Enter \"BERLET\" Enter \"12\" Enter Enter Enter Enter");
  ASSERT_TRUE(ops_.Call(run_, "SABLON"));
  EXPECT_EQ(backend_->KeysLeft(), 0u);
  EXPECT_EQ(edited_, 1);
  EXPECT_EQ(Upper(seen_alias_), "SABLON");
  EXPECT_EQ(searched_, "    12");
  // The zero line stays behind; the others follow the last serial number.
  EXPECT_EQ(WorkLines(), (std::vector<std::string>{
                             "5|OLD001|2021.05.05||||1.00|régi",
                             "11|OLD001|2021.05.05||||2.00|régi",
                             "12|12|2022.03.15|03|03|000123|150000.00|Irodabérlet",
                             "13|12|2022.03.15|03|||20000.00|Takarítás",
                         }));
  // The stored template is as it was; the area selected before is again.
  EXPECT_EQ(run_.ws->Find("sablon"), nullptr);
  EXPECT_EQ(run_.ws->selected(), 2);
}

TEST_F(VoucherTemplatesTest, NothingIsTakenOverWithoutANumberOrAnAmount) {
  // A blank number: the lines are shown for editing and that is all.
  Keys("Enter \"BERLET\" Enter Enter Enter Enter");
  ASSERT_TRUE(ops_.Call(run_, "SABLON"));
  EXPECT_EQ(backend_->KeysLeft(), 0u);
  EXPECT_EQ(edited_, 1);
  EXPECT_EQ(WorkLines().size(), 2u);
  // "Beolvasás: Nem".
  Keys("Enter \"BERLET\" Enter \"12\" Enter Enter Enter Right Enter");
  ASSERT_TRUE(ops_.Call(run_, "SABLON"));
  EXPECT_EQ(WorkLines().size(), 2u);
  // Only zero amounts, or amounts not taken over.
  EXPECT_EQ(MessageAfter("Enter \"NULLAS\" Enter \"12\" Enter Enter Enter Enter"), "csak 0 összegű tétel van!");
  EXPECT_EQ(MessageAfter("Enter \"BERLET\" Enter \"12\" Enter Enter \"N\" Enter"), "csak 0 összegű tétel van!");
  EXPECT_EQ(WorkLines().size(), 2u);
  EXPECT_EQ(searched_, "");
  // An unknown name.
  EXPECT_EQ(MessageAfter("Enter \"NINCS\" Enter"), "Nincs sablon!");
  // Esc on the name leaves at once.
  Keys("Enter Esc");
  ASSERT_TRUE(ops_.Call(run_, "SABLON"));
  EXPECT_EQ(edited_, 4);
}

TEST_F(VoucherTemplatesTest, AVoucherIsStoredAsATemplateUnderAName) {
  // BIZELOVET copies the voucher into sablon.
  ops_.Register("BIZELOVET", [this](app::Run& run, Operations&, std::string_view) {
    Make("sablon.dbf", {{"", "Posta", "500"}, {"", "Bank", "0"}});
    run.vars.Set("VAN", true);
    return true;
  });
  Keys("Right Enter \"POSTA\" Enter \"  7\" Enter Enter Enter Enter");
  ASSERT_TRUE(ops_.Call(run_, "SABLON"));
  EXPECT_EQ(backend_->KeysLeft(), 0u);
  // Stored: two more lines under the name, without the voucher's data.
  xbase::Table& store = *run_.ws->Find("fksablon")->table();
  ASSERT_EQ(store.RecCount(), 7u);
  ASSERT_TRUE(store.Go(6).ok());
  EXPECT_EQ(RTrim(store.Get("SABLONN")->str()), "POSTA");
  EXPECT_EQ(RTrim(store.Get("BIZSZAM")->str()), "");
  EXPECT_TRUE(store.Get("DATUM")->date().empty());
  // ... and taken over as voucher 7.
  ASSERT_EQ(WorkLines().size(), 3u);
  EXPECT_EQ(WorkLines()[2], "12|7|2022.03.15|03|||500.00|Posta");
  // Without the voucher: "Nincs sablon!".
  ops_.Register("BIZELOVET", [](app::Run& run, Operations&, std::string_view) {
    run.vars.Set("VAN", false);
    return true;
  });
  EXPECT_EQ(MessageAfter("Right Enter \"X\" Enter"), "Nincs sablon!");
}

// The numbers follow the highest of the year, the posted lines included,
// and are taken while the work file is locked: a line another workstation
// appends while the takeover waits for the lock is counted.
TEST_F(VoucherTemplatesTest, NumbersFollowTheYearAndAreTakenUnderTheLock) {
  SetSerial("fkforg22.dbf", {"   30", "    9"});
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    close(ready[0]);
    auto t = xbase::Table::Open(dir_ / "fkforw22.dbf");
    const bool locked = t.ok() && (*t)->LockTable().ok();
    const char c = locked ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1 || !locked) _exit(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    bool ok = (*t)->Append().ok() && (*t)->Put("SORSZ", Value(std::string("   31"))).ok() &&
              (*t)->Put("SZOVEG", Value(std::string("masik gep"))).ok() && (*t)->Commit().ok() &&
              (*t)->UnlockAll().ok() && (*t)->Close().ok();
    _exit(ok ? 0 : 2);
  }
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  ASSERT_EQ(c, 'y');
  Keys("Enter \"BERLET\" Enter \"12\" Enter Enter Enter Enter");
  ASSERT_TRUE(ops_.Call(run_, "SABLON"));
  int status = 0;
  ASSERT_EQ(waitpid(other, &status, 0), other);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(WorkLines(), (std::vector<std::string>{
                             "5|OLD001|2021.05.05||||1.00|régi",
                             "11|OLD001|2021.05.05||||2.00|régi",
                             "31||    .  .  ||||0.00|masik gep",
                             "32|12|2022.03.15|03|03|000123|150000.00|Irodabérlet",
                             "33|12|2022.03.15|03|||20000.00|Takarítás",
                         }));
  // Without the posted lines nothing is taken over.
  fs::remove(dir_ / "fkforg22.dbf");
  EXPECT_EQ(MessageAfter("Enter \"BERLET\" Enter \"12\" Enter Enter Enter Enter"),
            "Más matatja!  X:\\fkforg22.dbf Próbálja máskor!");
  EXPECT_EQ(WorkLines().size(), 5u);
}

TEST(ShortInvoiceNumber, LastSixCharactersRightAligned) {
  EXPECT_EQ(ShortInvoiceNumber("SZ-2022/000123          "), "000123");
  EXPECT_EQ(ShortInvoiceNumber("  A12     "), "   A12");
  EXPECT_EQ(ShortInvoiceNumber(""), "      ");
}

}  // namespace
}  // namespace zv::app
