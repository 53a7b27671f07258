#include "ledger/posting_ops.h"
#include "store/copy_books.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "app/errors.h"
#include "app/operations.h"
#include "app/print_files.h"
#include "app/startup.h"
#include "print/list_manager.h"
#include "store/backup.h"
#include "store/catalog.h"
#include "store/install.h"
#include "store/karban.h"
#include "term/console.h"
#include "term/headless.h"
#include "tests/screens/golden.h"
#include "tests/support/company_year.h"
#include "tests/support/testing.h"
#include "tests/support/workstation.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::ledger {
namespace {

// The company year these tests post in is made and maintained by store/.
using namespace ::zv::store;

namespace fs = std::filesystem;
using testing::NoWait;
using testing::OtherWorkstation;
using testing::ScopedCwd;
using testing::H;
using xbase::Table;
using xbase::Value;

uint32_t Live(const fs::path& table) {
  auto t = Table::Open(table, {.read_only = true});
  EXPECT_TRUE(t.ok()) << table << ": " << t.status().message();
  if (!t.ok()) return 0;
  uint32_t n = 0;
  for (uint32_t r = 1; r <= (*t)->RecCount(); ++r) {
    EXPECT_TRUE((*t)->Go(r).ok());
    if (!(*t)->Deleted()) ++n;
  }
  return n;
}

// The headless console that also keeps the message row of every screen
// that waited for a key.
class MessageRecorder : public HeadlessBackend {
 public:
  std::optional<Key> ReadKey(int timeout_ms, std::string_view screen_name) override {
    if (timeout_ms < 0 && last_presented() != nullptr) said.push_back(last_presented()->RowText(24));
    return HeadlessBackend::ReadKey(timeout_ms, screen_name);
  }
  // The last four rows of every screen presented (progress shows between
  // waits for keys).
  void Present(const Screen& screen) override {
    HeadlessBackend::Present(screen);
    std::string rows;
    for (int r = 21; r <= 24; ++r) rows += screen.RowText(r) + "\n";
    if (bottom.empty() || bottom.back() != rows) bottom.push_back(std::move(rows));
  }
  std::vector<std::string> said;
  std::vector<std::string> bottom;
};

std::string Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An installed demo company (two months of voucher lines) opened as the
// start-up leaves it in local mode, with the posting operations registered.
class PostingScreenTest : public testing::CompanyYearTest {
 protected:
  void SetUp() override {
    Clock::SetFixed(*Date::FromYmd(2026, 3, 15), "14:05:33");
    Install(2026, /*demo=*/true, /*demo_months=*/2);
    lines_ = demo_lines_;
    auto backend = std::make_unique<MessageRecorder>();
    recorder_ = backend.get();
    ASSERT_TRUE(Console::Get().Install(std::move(backend), 25, 80).ok());
    run_.CN = "Minta Kft.";
    run_.HO = "02";
    run_.KDATE = *Date::FromYmd(2026, 3, 15);
    run_.VKHO = "01";
    ASSERT_TRUE(KARBAN(run_, false, false, true, &no_wait_).ok());
    ops_ = app::BuiltInOperations();
    RegisterMaintenanceOperations(ops_);
    RegisterBackupOperations(ops_);
    RegisterCopyOperations(ops_);
    RegisterPostingOperations(ops_);
  }
  void TearDown() override { Clock::SetFixed(Date()); }

  fs::path Year(const std::string& base) const { return dir_ / (base + "26.dbf"); }
  // The live records of a table of the year; the run's own opens, which may
  // be exclusive, are closed first (the operations open what they need).
  uint32_t Count(const std::string& base) {
    EXPECT_TRUE(run_.ws->CloseAll().ok());
    return Live(Year(base));
  }
  // Whether some screen that waited for a key had `utf8` on its message row.
  bool Said(std::string_view utf8) const {
    for (const std::string& row : recorder_->said) {
      if (row.find(H(utf8)) != std::string::npos) return true;
    }
    return false;
  }
  std::string Row(int r) const { return recorder_->last_presented()->RowText(r); }
  void Keys(std::string_view keys) { recorder_->Feed(*ParseKeys(keys)); }
  // Runs `id` with `keys` and returns the screen shown when the keys ran out.
  const Screen* Until(std::string_view id, std::string_view keys) {
    Keys(keys);
    return testing::ScreenWhenWaiting(recorder_, [&] { ops_.Call(run_, id); });
  }
  // Runs `id` and tells whether it ended the program normally.
  bool EndsNormally(std::string_view id) {
    try {
      ops_.Call(run_, id);
    } catch (const app::ProgramEnd& end) {
      return end.exit_code == app::kExitNormal;
    }
    return false;
  }
  // The year's five posting tables, byte for byte.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> out;
    for (const char* t : {"fkforw", "fkforg", "fkszam", "fkszfo", "fknagy"}) out[t] = Bytes(Year(t));
    return out;
  }

  uint32_t lines_ = 0;
  MessageRecorder* recorder_ = nullptr;
  app::Operations ops_;
};

TEST_F(PostingScreenTest, PostingAsksAboutTheBackupAndTheJournalsThenPostsEveryLine) {
  ASSERT_GT(lines_, 10u);
  ASSERT_EQ(Count("fkforw"), lines_);
  const Screen* asked = Until("KONYVEL", "");
  ASSERT_NE(asked, nullptr);
  EXPECT_TRUE(testing::MatchesGolden("konyvel_backup_question", *asked));
  EXPECT_NE(Row(24).find(H("Célszerü menteni! Folytatja:")), std::string::npos);
  EXPECT_EQ(Count("fkszfo"), 0u) << "nothing written while asking";

  // "Igen", then the journal question.
  const Screen* journal = Until("KONYVEL", "Home Enter");
  ASSERT_NE(journal, nullptr);
  EXPECT_NE(Row(24).find(H("Napló írása")), std::string::npos);

  // "Nem": no journal print; the run books everything.
  Keys("Home Enter Right Enter");
  ASSERT_TRUE(ops_.Call(run_, "KONYVEL"));
  EXPECT_EQ(recorder_->KeysLeft(), 0u);
  // The company year is open again for the menus.
  ASSERT_NE(run_.ws->Find("fkszam"), nullptr);
  ASSERT_NE(run_.ws->Find("fkforw"), nullptr);
  EXPECT_EQ(run_.ws->Find("fkforw")->RecCount(), 0u);
  EXPECT_EQ(Count("fkforw"), 0u);
  EXPECT_EQ(Count("fkforg"), lines_);
  EXPECT_GE(Count("fkszfo"), lines_) << "at least one posting per line after consolidation";
  EXPECT_FALSE(fs::exists(dir_ / "konyv.baj"));
  EXPECT_FALSE(fs::exists(dir_ / "naplok00.prn"));
  EXPECT_FALSE(fs::exists(dir_ / "MENTES"));

  // Nothing left: the second run says so.
  Keys("Enter");
  ASSERT_TRUE(ops_.Call(run_, "KONYVEL"));
  EXPECT_TRUE(Said("Nincs könyvelendö forgalmi tétel!"));
}

TEST_F(PostingScreenTest, SaveAndContinueSavesTheYearBeforePosting) {
  ASSERT_TRUE(run_.ws->CloseAll().ok());
  const auto before = Snapshot();
  // "Ment és folytatja", "Igen" to the journal print, Esc to the output
  // target (the print is written, not handed on).
  Keys("Left Enter Home Enter Esc");
  ASSERT_TRUE(ops_.Call(run_, "KONYVEL"));
  EXPECT_FALSE(Said("Valaki még benn csücsül ! Nincs mentés !"));
  ASSERT_TRUE(fs::exists(dir_ / "MENTES" / "datum.dbm"));
  EXPECT_EQ(Bytes(dir_ / "MENTES" / "fkforw26.dbf"), before.at("fkforw"));
  EXPECT_EQ(Bytes(dir_ / "MENTES" / "fkszam26.dbf"), before.at("fkszam"));
  EXPECT_EQ(Count("fkforw"), 0u);
  EXPECT_EQ(Count("fkforg"), lines_);
  const std::string journal = Bytes(dir_ / "naplok00.prn");
  EXPECT_NE(journal.find(H("Napló lapszám")), std::string::npos);
  EXPECT_NE(journal.find("Minta Kft."), std::string::npos);
  // Started like every report: the list manager knows it as a wide list.
  const print::SavedList* listed = run_.STNAMES.Find("naplok00.prn");
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(listed->mark, "K");
}

TEST_F(PostingScreenTest, NoOrEscOnTheBackupQuestionChangesNothing) {
  ASSERT_TRUE(run_.ws->CloseAll().ok());
  const auto before = Snapshot();
  for (const char* keys : {"Enter", "Esc"}) {
    Keys(keys);
    ASSERT_TRUE(ops_.Call(run_, "KONYVEL"));
    ASSERT_NE(run_.ws->Find("fkforw"), nullptr) << keys;
    ASSERT_TRUE(run_.ws->CloseAll().ok());
    EXPECT_EQ(Snapshot(), before) << keys;
    EXPECT_FALSE(fs::exists(dir_ / "konyv.baj")) << keys;
  }
}

TEST_F(PostingScreenTest, AnotherWorkstationInsideRefusesPostingSaveAndRestore) {
  ASSERT_TRUE(run_.ws->CloseAll().ok());
  ASSERT_TRUE(*SaveCompanyYear(SaveSourceOf(run_)));
  const auto before = Snapshot();
  const std::string saved_at = Bytes(dir_ / "MENTES" / "datum.dbm");
  run_.HALO = true;
  ASSERT_TRUE(KARBAN(run_, true, false, false, &no_wait_).ok());
  OtherWorkstation other(Year("fkszfo"));
  ASSERT_TRUE(other.holding());

  Keys("Enter");
  ASSERT_TRUE(ops_.Call(run_, "KONYVEL"));
  EXPECT_TRUE(Said("Valaki még benn csücsül!"));
  EXPECT_FALSE(Said("Célszerü menteni!"));

  recorder_->said.clear();
  Keys("Enter");
  EXPECT_FALSE(ops_.Call(run_, "LEMENTES"));
  EXPECT_TRUE(Said("Valaki még benn csücsül ! Nincs mentés !"));
  const xbase::Value* back = run_.vars.Find("VISSZALEP");
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->logical());

  // VISSZA asks first ("Igen", "Winchester", "Igen"), then finds somebody inside.
  recorder_->said.clear();
  Keys("Left Enter End Enter Home Enter Enter");
  ASSERT_TRUE(ops_.Call(run_, "VISSZA"));
  EXPECT_TRUE(Said("Valaki még benn csücsül!"));
  EXPECT_EQ(recorder_->KeysLeft(), 0u);
  // This workstation keeps the year open shared.
  EXPECT_NE(run_.ws->Find("fkszfo"), nullptr);
  ASSERT_TRUE(run_.ws->CloseAll().ok());
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(Bytes(dir_ / "MENTES" / "datum.dbm"), saved_at);
  EXPECT_FALSE(fs::exists(dir_ / "konyv.baj"));
}

TEST_F(PostingScreenTest, SaveThenRestoreAsksWithTheTimeAndEndsTheProgram) {
  ASSERT_TRUE(run_.ws->CloseAll().ok());
  const auto before = Snapshot();
  Keys("Enter");
  ASSERT_TRUE(ops_.Call(run_, "LEMENTES"));
  EXPECT_TRUE(Said("Kész"));
  ASSERT_TRUE(fs::exists(dir_ / "MENTES" / "datum.dbm"));
  // The tables are open again after the save.
  ASSERT_NE(run_.ws->Find("fkforw"), nullptr);

  // A posting that went wrong.
  Keys("Home Enter Right Enter");
  ASSERT_TRUE(ops_.Call(run_, "KONYVEL"));
  ASSERT_EQ(Count("fkforw"), 0u);
  std::ofstream(dir_ / "konyv.baj") << "Y";
  const auto posted = Snapshot();

  // "Nem" to the first question: nothing happens.
  Keys("Enter");
  ASSERT_TRUE(ops_.Call(run_, "VISSZA"));
  ASSERT_TRUE(run_.ws->CloseAll().ok());
  EXPECT_EQ(Snapshot(), posted);

  // "Igen", "Winchester": the question names the save's date, hours and minutes.
  const Screen* question = Until("VISSZA", "Left Enter End Enter");
  ASSERT_NE(question, nullptr);
  EXPECT_TRUE(testing::MatchesGolden("backup_restore_question", *question));
  EXPECT_NE(Row(24).find(H("A mentés dátuma: 2026.03.15 14:05 ! Visszatölti ?")), std::string::npos);

  // "Igen": restored, "Kész!", and the program ends.
  recorder_->said.clear();
  Keys("Left Enter End Enter Home Enter Enter");
  EXPECT_TRUE(EndsNormally("VISSZA")) << "the program goes on after a restore";
  EXPECT_TRUE(Said("Kész!"));
  EXPECT_EQ(Snapshot(), before);
  EXPECT_FALSE(fs::exists(dir_ / "konyv.baj"));
  EXPECT_FALSE(fs::exists(dir_ / "fkfw1.cdx")) << "indexes of the posted state were left";
}

// The posted lines of the year, read after the run's opens are closed.
std::vector<std::map<std::string, std::string>> PostedLines(const fs::path& table) {
  std::vector<std::map<std::string, std::string>> out;
  auto t = Table::Open(table, {.read_only = true});
  EXPECT_TRUE(t.ok());
  if (!t.ok()) return out;
  for (uint32_t r = 1; r <= (*t)->RecCount(); ++r) {
    EXPECT_TRUE((*t)->Go(r).ok());
    std::map<std::string, std::string> line;
    for (const char* f : {"NAPLO", "HONAP", "BIZSZAM"}) line[f] = AllTrim((*t)->Get(f)->str());
    out.push_back(line);
  }
  return out;
}

TEST_F(PostingScreenTest, PostingShowsTheLineCounterAndTheJournalBar) {
  recorder_->bottom.clear();
  Keys("Home Enter Enter Esc");
  ASSERT_TRUE(ops_.Call(run_, "KONYVEL"));
  EXPECT_EQ(Count("fkforg"), lines_);
  bool counter = false, bar = false;
  for (const std::string& rows : recorder_->bottom) {
    if (rows.find(PadLeft(std::to_string(lines_), 10) + "\n") != std::string::npos) counter = true;
    if (rows.find(" Irogatok ...") != std::string::npos) bar = true;
  }
  EXPECT_TRUE(counter) << "the line counter of the check";
  EXPECT_TRUE(bar) << "the journal print's bar";
}

TEST_F(PostingScreenTest, MonthsJournalsReprintedFromTheForm) {
  const Screen* form = Until("AHNAPLOK", "");
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(testing::MatchesGolden("konyvel_ahnaplok_form", *form));
  // Every journal of the working month before anything was posted; Esc to
  // the output target.
  recorder_->said.clear();
  Keys("Enter Enter Esc Enter");
  ASSERT_TRUE(ops_.Call(run_, "AHNAPLOK"));
  EXPECT_TRUE(Said("Elöbb valamit könyvelnie kell ebben a hónapban !"));
  EXPECT_NE(run_.ws->Find("fkszfo"), nullptr) << "the postings are open again";

  Keys("Home Enter Right Enter");
  ASSERT_TRUE(ops_.Call(run_, "KONYVEL"));
  ASSERT_TRUE(run_.ws->CloseAll().ok());
  // A voucher of the bank journal in January, and vouchers that must not
  // be printed with it: another journal's in January, the bank's in February.
  std::set<std::string> bank_january, others;
  for (const auto& l : PostedLines(Year("fkforg"))) {
    (l.at("NAPLO") == "1" && l.at("HONAP") == "01" ? bank_january : others).insert(l.at("BIZSZAM"));
  }
  for (const std::string& b : bank_january) others.erase(b);
  ASSERT_FALSE(bank_january.empty());
  ASSERT_FALSE(others.empty());
  ASSERT_TRUE(KARBAN(run_, false, false, true, &no_wait_).ok());

  recorder_->said.clear();
  Keys("\"1\" \"01\" Esc");
  ASSERT_TRUE(ops_.Call(run_, "AHNAPLOK"));
  EXPECT_TRUE(recorder_->said.empty() || !Said("Elöbb valamit")) << recorder_->said.back();
  EXPECT_EQ(recorder_->KeysLeft(), 0u);
  ASSERT_NE(run_.ws->Find("fkszfo"), nullptr) << "the postings are open again";
  const std::string printed = Bytes(dir_ / "naplok00.prn");
  EXPECT_NE(printed.find(H("Bank napló")), std::string::npos) << printed.substr(0, 600);
  for (const std::string& b : bank_january) EXPECT_NE(printed.find(b + " "), std::string::npos) << b;
  for (const std::string& b : others) EXPECT_EQ(printed.find(b + " "), std::string::npos) << b;
}

// In network mode each workstation's journal goes into the year's folder
// on the network drive, which the list manager reads, under a name of its
// own: a posting on one workstation and a reprint on another keep both.
TEST_F(PostingScreenTest, NetworkJournalsGoWhereTheListManagerLooksOnePerWorkstation) {
  ASSERT_TRUE(run_.ws->CloseAll().ok());
  run_.paths.SetDrive('N', tmp_.path());
  run_.HALO = true;
  run_.HKOZEVN = "N:\\KORVANT\\REZUZUR\\MINTA";
  run_.HKOZ = run_.HKOZEVN + "\\2026\\";
  // The workstations work in folders of their own.
  fs::create_directories(tmp_ / "ws");
  ScopedCwd elsewhere(tmp_ / "ws");
  ASSERT_TRUE(KARBAN(run_, true, false, false, &no_wait_).ok());

  // Workstation 01 posts with the journal ("Igen", "Igen", Esc to the target).
  run_.XUS = "01";
  Keys("Home Enter Home Enter Esc");
  ASSERT_TRUE(ops_.Call(run_, "KONYVEL"));
  EXPECT_EQ(recorder_->KeysLeft(), 0u);
  ASSERT_EQ(Count("fkforw"), 0u);
  ASSERT_TRUE(KARBAN(run_, true, false, false, &no_wait_).ok());
  // Workstation 02 reprints January's bank journal.
  run_.XUS = "02";
  Keys("\"1\" \"01\" Esc");
  ASSERT_TRUE(ops_.Call(run_, "AHNAPLOK"));
  EXPECT_EQ(recorder_->KeysLeft(), 0u);

  const std::string posted = Bytes(dir_ / "naplok01.prn");
  const std::string reprinted = Bytes(dir_ / "naplok02.prn");
  EXPECT_NE(posted.find(H("Napló lapszám")), std::string::npos);
  EXPECT_NE(reprinted.find(H("Bank napló")), std::string::npos);
  EXPECT_NE(posted, reprinted);
  for (const auto& e : fs::directory_iterator(tmp_ / "ws")) {
    EXPECT_NE(e.path().extension(), ".prn") << e.path();
  }
  // The list manager of each workstation offers its own journal.
  Result<fs::path> company = run_.paths.Map(app::PrintCompanyDirectory(run_));
  ASSERT_TRUE(company.ok());
  for (const char* us : {"01", "02"}) {
    run_.XUS = us;
    const std::string suffix = app::PrintFileSuffix(run_);
    EXPECT_EQ(print::SavedListYears(*company, 2026, suffix), std::vector<int>{2026}) << us;
    const auto entries = print::SavedListEntries(*company / "2026", suffix, run_.STNAMES);
    ASSERT_EQ(entries.size(), 1u) << us;
    EXPECT_EQ(entries[0].file.filename(), "naplok" + std::string(us) + ".prn");
  }
}

// Copy in and out through the utilities menu's item.
class CopyScreenTest : public PostingScreenTest {
 protected:
  void SetUp() override {
    PostingScreenTest::SetUp();
    for (const char* d : {"a", "d/MASIK"}) fs::create_directories(tmp_ / d);
    run_.paths.SetDrive('A', tmp_ / "a");
    run_.paths.SetDrive('D', tmp_ / "d");
  }
};

TEST_F(CopyScreenTest, BalanceSheetOfAnotherYearComesInWithoutFigures) {
  // Last year's balance sheet of another company, with figures.
  ASSERT_TRUE(run_.ws->CloseAll().ok());
  const fs::path source = tmp_ / "d" / "MASIK" / "merlA25.dbf";
  fs::copy_file(Year("merlA"), source);
  std::vector<std::string> algorithms;
  {
    auto t = Table::Open(source, {.exclusive = true});
    ASSERT_TRUE(t.ok());
    for (uint32_t r = 1; r <= (*t)->RecCount(); ++r) {
      ASSERT_TRUE((*t)->Go(r).ok());
      ASSERT_TRUE((*t)->Put("TARGYEV", Value::Int(100 + r)).ok());
      ASSERT_TRUE((*t)->Put("ELOZOEV", Value::Int(7)).ok());
      ASSERT_TRUE((*t)->Put("MERALG", Value("+" + std::to_string(r))).ok());
      algorithms.push_back("+" + std::to_string(r));
    }
    ASSERT_TRUE((*t)->Close().ok());
  }
  ASSERT_GT(algorithms.size(), 3u);
  ASSERT_TRUE(KARBAN(run_, false, false, true, &no_wait_).ok());

  // "Mérleg BE": the prompt starts on the current drive and the program's folder.
  const Screen* prompt = Until("FKMASOL", "Right Enter");
  ASSERT_NE(prompt, nullptr);
  EXPECT_TRUE(testing::MatchesGolden("copy_meghajto_in", *prompt));

  recorder_->said.clear();
  Keys("Right Enter \"D\" Ctrl+Y \"\\MASIK\" Enter Home Ctrl+Y \"merlA25\" Enter");
  ASSERT_TRUE(ops_.Call(run_, "FKMASOL"));
  EXPECT_TRUE(Said("OK"));
  EXPECT_EQ(recorder_->KeysLeft(), 0u);
  ASSERT_NE(run_.ws->Find("fkmerl"), nullptr) << "the year is open again";
  ASSERT_TRUE(run_.ws->CloseAll().ok());
  auto t = Table::Open(Year("merlA"), {.read_only = true});
  ASSERT_TRUE(t.ok());
  ASSERT_EQ((*t)->RecCount(), algorithms.size());
  for (uint32_t r = 1; r <= (*t)->RecCount(); ++r) {
    ASSERT_TRUE((*t)->Go(r).ok());
    EXPECT_TRUE((*t)->Get("TARGYEV")->num().IsZero()) << r;
    EXPECT_TRUE((*t)->Get("ELOZOEV")->num().IsZero()) << r;
    EXPECT_EQ(AllTrim((*t)->Get("MERALG")->str()), algorithms[r - 1]) << r;
  }
}

TEST_F(CopyScreenTest, ChartOutToTheFloppyAndABadFolderIsRefused) {
  // Drive A is mapped to a folder of the user's: what the copy-out did not
  // write there stays.
  std::ofstream(tmp_ / "a" / "regi.txt") << "old";
  std::ofstream(tmp_ / "d" / "MASIK" / "marad.txt") << "stays";
  // "Fk.szám KI" to drive A (the default): the floppy is asked for and
  // gets the chart.
  recorder_->said.clear();
  Keys("Right Right Right Enter Enter Enter Enter");
  ASSERT_TRUE(ops_.Call(run_, "FKMASOL"));
  EXPECT_TRUE(Said("Helyezze be a megfelelö floppy lemezt!"));
  EXPECT_TRUE(Said("Ha látszik a tartalomjegyzékben, akkor sikerült."));
  EXPECT_EQ(recorder_->KeysLeft(), 0u);
  EXPECT_EQ(Bytes(tmp_ / "a" / "regi.txt"), "old");
  EXPECT_TRUE(fs::exists(tmp_ / "a" / "fkm"));
  ASSERT_TRUE(run_.ws->CloseAll().ok());
  EXPECT_EQ(Bytes(tmp_ / "a" / "fkszam26.dbf"), Bytes(Year("fkszam")));
  ASSERT_TRUE(KARBAN(run_, false, false, true, &no_wait_).ok());

  // "Mérleg KI" to the floppy: the chart copied out before goes, the
  // user's file stays.
  recorder_->said.clear();
  Keys("End Left Enter Enter Enter Enter");
  ASSERT_TRUE(ops_.Call(run_, "FKMASOL"));
  EXPECT_TRUE(Said("Ha látszik a tartalomjegyzékben, akkor sikerült."));
  EXPECT_FALSE(fs::exists(tmp_ / "a" / "fkszam26.dbf"));
  EXPECT_TRUE(fs::exists(tmp_ / "a" / "merlA26.dbf"));
  EXPECT_EQ(Bytes(tmp_ / "a" / "regi.txt"), "old");

  // "Mérleg KI" to a folder of drive D: nothing there is deleted.
  recorder_->said.clear();
  Keys("End Left Enter \"D\" \"\\MASIK\" Enter Enter");
  ASSERT_TRUE(ops_.Call(run_, "FKMASOL"));
  EXPECT_TRUE(Said("Ha látszik a tartalomjegyzékben, akkor sikerült."));
  EXPECT_EQ(Bytes(tmp_ / "d" / "MASIK" / "marad.txt"), "stays");
  EXPECT_TRUE(fs::exists(tmp_ / "d" / "MASIK" / "merlA26.dbf"));

  // A folder out of the drive's reach is refused and nothing is written.
  recorder_->said.clear();
  Keys("End Left Enter \"D\" \"..\\kint\" Enter Enter");
  ASSERT_TRUE(ops_.Call(run_, "FKMASOL"));
  EXPECT_TRUE(Said("Ilyen könyvtárnevet nem fogadok el!"));
  EXPECT_FALSE(fs::exists(tmp_ / "kint"));
  EXPECT_FALSE(Said("Ha látszik"));
}

TEST_F(CopyScreenTest, ChartInAsksFirstAndKeepsTheChartItReplaces) {
  ASSERT_TRUE(run_.ws->CloseAll().ok());
  const std::string chart = Bytes(Year("fkszam"));
  fs::copy_file(Year("fkszam"), tmp_ / "d" / "MASIK" / "fkszam25.dbf");
  ASSERT_TRUE(KARBAN(run_, false, false, true, &no_wait_).ok());
  // "Fk.szám BE" from D:\MASIK, fkszam25 (the name fills its field): the
  // question comes.
  const std::string to_question = "Enter \"D\" Ctrl+Y \"\\MASIK\" Enter Home Ctrl+Y \"fkszam25\"";
  const Screen* asked = Until("FKMASOL", to_question);
  ASSERT_NE(asked, nullptr);
  EXPECT_NE(Row(24).find(H("Felülírja a számlatükröt:")), std::string::npos);

  // "Nem" (the default): the chart stays as it is, and no copy is made.
  recorder_->said.clear();
  Keys(to_question + " Enter");
  ASSERT_TRUE(ops_.Call(run_, "FKMASOL"));
  EXPECT_EQ(recorder_->KeysLeft(), 0u);
  EXPECT_FALSE(Said("OK"));
  ASSERT_TRUE(run_.ws->CloseAll().ok());
  EXPECT_EQ(Bytes(Year("fkszam")), chart);
  EXPECT_FALSE(fs::exists(dir_ / "fkszam26.001"));
  ASSERT_TRUE(KARBAN(run_, false, false, true, &no_wait_).ok());

  // "Igen": replaced, and the old chart kept under the name shown.
  recorder_->said.clear();
  Keys(to_question + " Home Enter Enter");
  ASSERT_TRUE(ops_.Call(run_, "FKMASOL"));
  EXPECT_EQ(recorder_->KeysLeft(), 0u);
  EXPECT_TRUE(Said("OK  A régi tábla másolata: fkszam26.001"));
  ASSERT_TRUE(run_.ws->CloseAll().ok());
  EXPECT_EQ(Bytes(dir_ / "fkszam26.001"), chart);
  EXPECT_NE(Bytes(Year("fkszam")), chart);
}

// VISSZA from a save folder on another drive, in place of the floppy.
TEST_F(CopyScreenTest, RestoreFromAChosenFolderOrNothing) {
  ASSERT_TRUE(run_.ws->CloseAll().ok());
  const auto before = Snapshot();
  ASSERT_TRUE(*SaveCompanyYear(SaveSourceOf(run_)));
  fs::rename(dir_ / "MENTES", tmp_ / "d" / "MENTES26");
  ASSERT_TRUE(KARBAN(run_, false, false, true, &no_wait_).ok());
  Keys("Home Enter Right Enter");
  ASSERT_TRUE(ops_.Call(run_, "KONYVEL"));
  ASSERT_TRUE(run_.ws->CloseAll().ok());
  const auto posted = Snapshot();
  ASSERT_NE(posted, before);
  ASSERT_TRUE(KARBAN(run_, false, false, true, &no_wait_).ok());
  // "Igen", "Floppy", the drive and folder.
  auto keys = [](const char* folder) {
    return std::string("Left Enter Home Enter \"D\" \"") + folder + "\" Enter";
  };

  // A folder without a save.
  recorder_->said.clear();
  Keys(keys("\\MASIK") + " Enter");
  ASSERT_TRUE(ops_.Call(run_, "VISSZA"));
  EXPECT_TRUE(Said("Nincs a megadott helyen mentés !"));
  EXPECT_EQ(recorder_->KeysLeft(), 0u);
  ASSERT_TRUE(run_.ws->CloseAll().ok());
  EXPECT_EQ(Snapshot(), posted);

  // Another workstation inside.
  run_.HALO = true;
  ASSERT_TRUE(KARBAN(run_, true, false, false, &no_wait_).ok());
  {
    OtherWorkstation other(Year("fkszfo"));
    ASSERT_TRUE(other.holding());
    recorder_->said.clear();
    const Screen* question = Until("VISSZA", keys("\\MENTES26"));
    ASSERT_NE(question, nullptr);
    EXPECT_NE(Row(24).find(H("A mentés dátuma: 2026.03.15 14:05 ! Visszatölti ?")), std::string::npos);
    Keys(keys("\\MENTES26") + " Home Enter Enter");
    ASSERT_TRUE(ops_.Call(run_, "VISSZA"));
    EXPECT_TRUE(Said("Valaki még benn csücsül!"));
    EXPECT_EQ(recorder_->KeysLeft(), 0u);
    ASSERT_TRUE(run_.ws->CloseAll().ok());
    EXPECT_EQ(Snapshot(), posted);
  }

  // Alone: the save comes back and the program ends.
  ASSERT_TRUE(KARBAN(run_, true, false, false, &no_wait_).ok());
  recorder_->said.clear();
  Keys(keys("\\MENTES26") + " Home Enter Enter");
  EXPECT_TRUE(EndsNormally("VISSZA")) << "the program goes on after a restore";
  EXPECT_TRUE(Said("Kész!"));
  EXPECT_NE(Row(8).find(H("A visszatöltés után inditsa újra a programot !")), std::string::npos);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_FALSE(fs::exists(dir_ / "konyv.baj"));
  EXPECT_FALSE(fs::exists(dir_ / "fkfw1.cdx"));
}

TEST_F(PostingScreenTest, RestoreWithoutASaveSaysSo) {
  const Screen* none = Until("VISSZA", "Left Enter End Enter");
  ASSERT_NE(none, nullptr);
  EXPECT_NE(Row(24).find(H("Nincs a winchesteren mentés !")), std::string::npos);
}

}  // namespace
}  // namespace zv::ledger
