#include "ledger/posting.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>

#include "store/catalog.h"
#include "tests/support/golden.h"
#include "tests/support/testing.h"
#include "util/cp852.h"
#include "util/durable_file.h"
#include "util/os_file.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::ledger {
namespace {

// The company year these tests post in is made and maintained by store/.
using namespace ::zv::store;

namespace fs = std::filesystem;
using testing::H;
using xbase::Table;
using xbase::Value;

Decimal Amt(int64_t forints) { return Decimal::FromUnits(forints * 100, 2); }

struct WorkLine {
  std::string HONAP = "03";
  std::string NAPLO = "3";
  std::string BIZSZAM = "B1";
  std::string JELL = "T";
  std::string FOKSZAM{}, ELLENSZLA{}, KTGNEM{}, VON{}, SZAMSZ{}, EGYSEG{};
  int64_t ERTEK = 0;
  int day = 10;
};

class Answers : public PostingQuestions {
 public:
  bool other_journals = true;
  int asked = 0;
  std::vector<std::string> messages;
  bool ContinueWithOtherJournals() override {
    ++asked;
    return other_journals;
  }
  void Message(std::string_view text) override { messages.emplace_back(text); }
};

// A company year of the five tables the run touches, made from the
// catalogue's layouts, with the accounts and journals a test names.
class KonyvelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.path();
    settings_.year_dir = dir_;
    settings_.work_dir = dir_;
    settings_.EV = "26";
    settings_.year = 2026;
    settings_.HO = "05";
    settings_.KDATE = *Date::FromYmd(2026, 6, 1);
    const LayoutContext lc{.year = 2026};
    for (const char* t : {"fkforw", "fkforg", "fkszam", "fkszfo", "fknagy"}) {
      auto fields = Layout(t, lc);
      ASSERT_TRUE(fields.ok()) << t;
      auto created = Table::Create(Path(t), *fields);
      ASSERT_TRUE(created.ok()) << created.status().message();
      ASSERT_TRUE((*created)->Close().ok());
    }
    Accounts({"311", "381", "384", "466", "491", "611", "5211", "591", "911"});
    auto nagy = Open("fknagy");
    for (int j = 0; j <= 9; ++j) {
      ASSERT_TRUE(nagy->Append().ok());
      ASSERT_TRUE(nagy->Put("NAPLO", std::to_string(j)).ok());
      ASSERT_TRUE(nagy->Put("LAP", Value::Int(j == 2 ? 7 : 0)).ok());
    }
    ASSERT_TRUE(nagy->Close().ok());
  }

  fs::path Path(const std::string& base) const { return dir_ / (base + "26.dbf"); }
  std::unique_ptr<Table> Open(const std::string& base) {
    auto t = Table::Open(Path(base), {.exclusive = true});
    EXPECT_TRUE(t.ok()) << t.status().message();
    return t.ok() ? std::move(*t) : nullptr;
  }
  void Accounts(const std::vector<std::string>& accounts) {
    auto t = Open("fkszam");
    for (const std::string& a : accounts) {
      ASSERT_TRUE(t->Append().ok());
      ASSERT_TRUE(t->Put("FOKSZAM", a).ok());
    }
    ASSERT_TRUE(t->Close().ok());
  }
  void Lines(const std::vector<WorkLine>& lines) {
    auto t = Open("fkforw");
    int serial = static_cast<int>(t->RecCount());
    for (const WorkLine& l : lines) {
      ASSERT_TRUE(t->Append().ok());
      ASSERT_TRUE(t->Put("SORSZ", PadLeft(std::to_string(++serial), 5)).ok());
      ASSERT_TRUE(t->Put("HONAP", l.HONAP).ok());
      ASSERT_TRUE(t->Put("NAPLO", l.NAPLO).ok());
      ASSERT_TRUE(t->Put("BIZSZAM", l.BIZSZAM).ok());
      ASSERT_TRUE(t->Put("JELL", l.JELL).ok());
      ASSERT_TRUE(t->Put("FOKSZAM", l.FOKSZAM).ok());
      ASSERT_TRUE(t->Put("ELLENSZLA", l.ELLENSZLA).ok());
      ASSERT_TRUE(t->Put("KTGNEM", l.KTGNEM).ok());
      ASSERT_TRUE(t->Put("VON", l.VON).ok());
      ASSERT_TRUE(t->Put("SZAMSZ", l.SZAMSZ).ok());
      ASSERT_TRUE(t->Put("EGYSEG", l.EGYSEG).ok());
      ASSERT_TRUE(t->Put("SZOVEG", "tetel " + std::to_string(serial)).ok());
      ASSERT_TRUE(t->Put("ERTEK", Amt(l.ERTEK)).ok());
      const int month = std::stoi(l.HONAP) > 12 ? 12 : std::stoi(l.HONAP);
      ASSERT_TRUE(t->Put("DATUM", *Date::FromYmd(2026, month, l.day)).ok());
    }
    ASSERT_TRUE(t->Close().ok());
  }

  using Record = std::map<std::string, Value>;
  std::vector<Record> Records(const std::string& base) {
    std::vector<Record> out;
    auto t = Table::Open(Path(base), {.read_only = true});
    EXPECT_TRUE(t.ok());
    if (!t.ok()) return out;
    for (uint32_t r = 1; r <= (*t)->RecCount(); ++r) {
      EXPECT_TRUE((*t)->Go(r).ok());
      if ((*t)->Deleted()) continue;
      Record rec;
      for (int i = 0; i < (*t)->field_count(); ++i) rec[RTrim((*t)->field(i).name)] = *(*t)->Get(i);
      out.push_back(std::move(rec));
    }
    return out;
  }
  Record Account(const std::string& number) {
    for (Record& r : Records("fkszam")) {
      if (RTrim(r["FOKSZAM"].str()) == number) return r;
    }
    ADD_FAILURE() << "no account " << number;
    return {};
  }
  Record Journal(char code) {
    for (Record& r : Records("fknagy")) {
      if (r["NAPLO"].str() == std::string(1, code)) return r;
    }
    ADD_FAILURE() << "no journal " << code;
    return {};
  }
  std::map<std::string, std::string> Snapshot() {
    std::map<std::string, std::string> out;
    for (const char* t : {"fkforw", "fkforg", "fkszam", "fkszfo", "fknagy"}) {
      std::ifstream in(Path(t), std::ios::binary);
      out[t] = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return out;
  }
  Result<PostingResult> Post() { return PostWorkFile(settings_, answers_); }
  // A whole run, as a status (the run must post).
  Status PostAll() {
    auto r = Post();
    if (!r.ok()) return r.status();
    return r->outcome == PostingResult::Outcome::kPosted ? Status::Ok() : BadInput("the run did not post");
  }
  // Posts the work file once and returns how many changes to the file
  // system (util/os_file.h) the run made.
  uint64_t PostCountingChanges() {
    uint64_t changes = 0;
    SetFsHook([&](const FsCall& call) {
      changes = call.count;
      return Status::Ok();
    });
    const Status posted = PostAll();
    SetFsHook(nullptr);
    EXPECT_TRUE(posted.ok()) << posted.message();
    return changes;
  }
  // The five tables as `tables` holds them, and nothing a run leaves.
  void PutBack(const std::map<std::string, std::string>& tables) {
    for (const auto& [table, bytes] : tables) std::ofstream(Path(table), std::ios::binary | std::ios::trunc) << bytes;
    for (const char* f : {"konyv.baj", "konyv.jnl", "fkfw1.cdx", "fkfw2.cdx", "fkforw26.konyv", "fkforw26.uj"}) {
      fs::remove(dir_ / f);
    }
    ASSERT_TRUE(RemoveStraysIn(dir_).ok());
  }
  // Writes `text` into a field of a record as raw bytes (right-aligned in a
  // numeric field), as another program might.
  void Poke(const std::string& base, uint32_t recno, const std::string& field, const std::string& text) {
    auto t = Open(base);
    ASSERT_TRUE(t->Go(recno).ok());
    std::string rec(t->RawRecord());
    size_t offset = 1;
    for (const xbase::FieldDef& f : t->fields()) {
      const size_t width = static_cast<size_t>(f.width);
      if (RTrim(f.name) == field) {
        rec.replace(offset, width, f.type == xbase::Type::kNumeric ? PadLeft(text, width) : PadRight(text, width));
        ASSERT_TRUE(t->PutRaw(rec).ok());
        ASSERT_TRUE(t->Close().ok());
        return;
      }
      offset += width;
    }
    FAIL() << "no field " << field;
  }
  // What a run leaves when it ends or is undone: nothing but the tables
  // and the work file's indexes (names written beside a place included).
  std::string LeftOver() const {
    std::string left;
    for (const auto& e : fs::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      if (IsBesideName(name)) left += name + " ";
    }
    for (const char* f : {"konyv.baj", "konyv.jnl", "fkforw26.konyv", "fkforw26.uj"}) {
      if (fs::exists(dir_ / f)) left += std::string(f) + " ";
    }
    return left;
  }

  testing::TempDir tmp_;
  fs::path dir_;
  PostingSettings settings_;
  Answers answers_;
};

std::string T(const Value& v) { return RTrim(v.str()); }
int ParseIntForTest(const std::string& s) { return AllTrim(s).empty() ? 0 : std::stoi(AllTrim(s)); }

TEST_F(KonyvelTest, LinesThatCannotBeBookedStayInTheWorkFile) {
  settings_.VKHO = "05";
  settings_.EUEV = true;
  Lines({{.HONAP = "05", .NAPLO = "1", .BIZSZAM = "OK1", .FOKSZAM = "384", .ELLENSZLA = "311", .ERTEK = 10},
         {.HONAP = "06", .NAPLO = "", .BIZSZAM = "NONAP", .FOKSZAM = "384", .ELLENSZLA = "311", .ERTEK = 20},
         {.HONAP = "15", .NAPLO = "1", .BIZSZAM = "M15", .FOKSZAM = "384", .ELLENSZLA = "311", .ERTEK = 40},
         {.HONAP = "21", .NAPLO = "1", .BIZSZAM = "OK2", .FOKSZAM = "384", .ELLENSZLA = "311", .ERTEK = 80}});
  auto r = Post();
  ASSERT_TRUE(r.ok()) << r.status().message();
  EXPECT_EQ(r->booked_lines, 2u);
  EXPECT_EQ(r->kept_lines, 2u);
  auto kept = Records("fkforw");
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(T(kept[0]["BIZSZAM"]), "NONAP");
  EXPECT_EQ(T(kept[1]["BIZSZAM"]), "M15");
  EXPECT_EQ(Records("fkforg").size(), 2u);
  EXPECT_EQ(Account("384")["HALMTART"].num(), Amt(90));
  EXPECT_NE(std::find(r->messages.begin(), r->messages.end(),
                      H("Hiányzik a naplókód a NONAP  bizonylatnál! Nem került könyvelésre!")),
            r->messages.end());
}

TEST_F(KonyvelTest, RefusalsChangeNothing) {
  struct Case {
    std::vector<WorkLine> lines;
    bool continue_answer;
    std::string message;
  } cases[] = {
      {{}, true, H("Nincs könyvelendö forgalmi tétel!")},
      {{{.HONAP = "14", .FOKSZAM = "384", .ELLENSZLA = "311", .ERTEK = 1}},
       true,
       H("Rossz a hónap valamelyik tételnél! Nézze meg a böngészésnél!")},
      {{{.FOKSZAM = "384", .ELLENSZLA = "999", .ERTEK = 1}}, true, H("Hiányzó főkönyvi szám a 999      a B1     bizonylatnál !")},
      // The closing-journal question answered "Nem".
      {{{.NAPLO = "7", .FOKSZAM = "491", .ELLENSZLA = "311", .ERTEK = 5},
        {.NAPLO = "3", .FOKSZAM = "384", .ELLENSZLA = "311", .ERTEK = 5}},
       false,
       ""},
  };
  for (const Case& c : cases) {
    SetUp();
    Lines(c.lines);
    answers_ = Answers();
    answers_.other_journals = c.continue_answer;
    const auto before = Snapshot();
    auto r = Post();
    ASSERT_TRUE(r.ok()) << r.status().message();
    EXPECT_NE(r->outcome, PostingResult::Outcome::kPosted) << c.message;
    EXPECT_EQ(Snapshot(), before) << c.message;
    if (!c.message.empty()) {
      EXPECT_NE(std::find(answers_.messages.begin(), answers_.messages.end(), c.message), answers_.messages.end())
          << c.message;
    } else {
      EXPECT_EQ(answers_.asked, 1);
    }
    EXPECT_FALSE(fs::exists(dir_ / "konyv.baj"));
  }
}

// With quantities in use, both postings of a line carry its quantity and
// unit price; a consolidated posting carries none (they would not add up).
TEST_F(KonyvelTest, QuantitiesGoToBothSidesButNotToAConsolidatedPosting) {
  const LayoutContext lc{.year = 2026, .MGI = true};
  for (const char* t : {"fkforw", "fkforg", "fkszfo"}) {
    auto fields = Layout(t, lc);
    ASSERT_TRUE(fields.ok()) << t;
    auto created = Table::Create(Path(t), *fields);
    ASSERT_TRUE(created.ok()) << created.status().message();
    ASSERT_TRUE((*created)->Close().ok());
  }
  settings_.MGI = true;
  Lines({{.NAPLO = "3", .BIZSZAM = "Q1", .FOKSZAM = "611", .ELLENSZLA = "466", .ERTEK = 750},
         {.NAPLO = "1", .BIZSZAM = "V7", .FOKSZAM = "384", .ELLENSZLA = "311", .VON = "F", .ERTEK = 100},
         {.NAPLO = "1", .BIZSZAM = "V7", .FOKSZAM = "384", .ELLENSZLA = "311", .VON = "F", .ERTEK = 200}});
  {
    auto t = Open("fkforw");
    for (uint32_t r = 1; r <= 3; ++r) {
      ASSERT_TRUE(t->Go(r).ok());
      ASSERT_TRUE(t->Put("MENNYI", Decimal::FromUnits(2500, 3)).ok());
      ASSERT_TRUE(t->Put("MGME", Decimal::FromInt(300)).ok());
    }
    ASSERT_TRUE(t->Close().ok());
  }
  ASSERT_TRUE(Post().ok());
  int with_quantity = 0, consolidated = 0;
  for (Record& p : Records("fkszfo")) {
    const std::string doc = T(p["BIZSZAM"]);
    if (doc == "Q1" || !p["OV"].logical()) {
      EXPECT_EQ(p["MENNYI"].num(), Decimal::FromUnits(2500, 3)) << doc << " " << T(p["FOKSZAM"]);
      EXPECT_EQ(p["MGME"].num(), Decimal::FromInt(300)) << doc << " " << T(p["FOKSZAM"]);
      ++with_quantity;
    } else {
      EXPECT_EQ(T(p["FOKSZAM"]), "384");
      EXPECT_EQ(p["TARTOZIK"].num(), Amt(300));
      EXPECT_TRUE(p["MENNYI"].num().IsZero());
      EXPECT_TRUE(p["MGME"].num().IsZero());
      ++consolidated;
    }
  }
  EXPECT_EQ(with_quantity, 4);  // Q1 on both sides, V7's two credits
  EXPECT_EQ(consolidated, 1);
}

TEST_F(KonyvelTest, FiftySeventhLineOnAPclPrinterStartsAPage) {
  settings_.LAPSOR = 56;
  std::vector<WorkLine> lines(57, WorkLine{.NAPLO = "1", .FOKSZAM = "384", .ELLENSZLA = "311", .ERTEK = 1});
  Lines(lines);
  ASSERT_TRUE(Post().ok());
  std::map<int, int> per_page;
  for (Record& p : Records("fkszfo")) {
    if (p["TARTOZIK"].num().IsZero()) continue;
    ++per_page[static_cast<int>(p["NAPLAP"].num().ToInt())];
  }
  EXPECT_EQ(per_page, (std::map<int, int>{{1, 56}, {2, 1}}));
}

TEST_F(KonyvelTest, CostTypeMirrorOfAClassSixDebit) {
  settings_.EGYSZ = false;
  settings_.KTGATV = "591";
  Lines({{.HONAP = "03", .NAPLO = "3", .BIZSZAM = "K1", .FOKSZAM = "611", .ELLENSZLA = "466", .KTGNEM = "5211",
          .ERTEK = 500}});
  ASSERT_TRUE(Post().ok());
  auto postings = Records("fkszfo");
  ASSERT_EQ(postings.size(), 4u);
  EXPECT_EQ(T(postings[2]["FOKSZAM"]), "5211");
  EXPECT_EQ(T(postings[2]["ELLENSZLA"]), "591");
  EXPECT_EQ(postings[2]["TARTOZIK"].num(), Amt(500));
  EXPECT_EQ(T(postings[2]["NAPLO"]), "4");
  EXPECT_EQ(T(postings[2]["SORSZ"]), "99999");
  EXPECT_EQ(T(postings[3]["FOKSZAM"]), "591");
  EXPECT_EQ(postings[3]["KOVETEL"].num(), Amt(500));
  EXPECT_EQ(postings[3]["TARTOZIK"].num(), Amt(0));
  EXPECT_EQ(T(postings[3]["SZOVEG"]), H("03  KTGNEM feladás"));
  EXPECT_EQ(Account("5211")["HALMTART"].num(), Amt(500));
  EXPECT_EQ(Account("591")["HALMKOV"].num(), Amt(500));
  EXPECT_EQ(Journal('4')["TFORGEVI"].num(), Amt(500));
  EXPECT_EQ(Journal('4')["KFORGEVI"].num(), Amt(500));
}

// Random voucher sets against totals computed here from the same lines.
TEST_F(KonyvelTest, RandomVoucherSetsAgreeWithAnIndependentSum) {
  const std::vector<std::string> accounts = {"311", "381", "384", "466", "491", "611", "911"};
  for (uint32_t seed : {1u, 2u, 3u}) {
    SetUp();
    std::mt19937 rng(seed);
    std::vector<WorkLine> lines;
    struct Sum {
      Decimal t = Amt(0), k = Amt(0), nyt = Amt(0), nyk = Amt(0);
      int n = 0;
    };
    std::map<std::string, Sum> want;
    Decimal journal_t[10] = {}, total = Amt(0);
    int postings = 0;
    for (int i = 0; i < 200; ++i) {
      WorkLine l;
      l.HONAP = (rng() % 3 == 0) ? "01" : ((rng() % 2) ? "02" : "04");
      l.NAPLO = std::to_string(rng() % 7);
      l.BIZSZAM = "R" + std::to_string(i);
      l.JELL = rng() % 2 ? "T" : "K";
      l.FOKSZAM = accounts[rng() % accounts.size()];
      l.ELLENSZLA = accounts[rng() % accounts.size()];
      l.ERTEK = 1 + rng() % 100000;
      lines.push_back(l);
      const std::string& d = l.JELL == "T" ? l.FOKSZAM : l.ELLENSZLA;
      const std::string& c = l.JELL == "T" ? l.ELLENSZLA : l.FOKSZAM;
      want[d].t += Amt(l.ERTEK);
      want[c].k += Amt(l.ERTEK);
      if (l.NAPLO == "0") {
        want[d].nyt += Amt(l.ERTEK);
        want[c].nyk += Amt(l.ERTEK);
      }
      ++want[d].n;
      ++want[c].n;
      journal_t[l.NAPLO[0] - '0'] += Amt(l.ERTEK);
      total += Amt(l.ERTEK);
      postings += 2;
    }
    Lines(lines);
    auto r = Post();
    ASSERT_TRUE(r.ok()) << r.status().message();
    for (const std::string& a : accounts) {
      Record rec = Account(a);
      EXPECT_EQ(rec["HAVITART"].num(), want[a].t) << a;
      EXPECT_EQ(rec["HALMTART"].num(), want[a].t) << a;
      EXPECT_EQ(rec["HAVIKOV"].num(), want[a].k) << a;
      EXPECT_EQ(rec["HALMKOV"].num(), want[a].k) << a;
      EXPECT_EQ(rec["NYTART"].num(), want[a].nyt) << a;
      EXPECT_EQ(rec["NYKOV"].num(), want[a].nyk) << a;
      EXPECT_EQ(ParseIntForTest(rec["TSORSZ"].str()), want[a].n) << a;
    }
    Decimal t = Amt(0), k = Amt(0);
    auto szfo = Records("fkszfo");
    EXPECT_EQ(static_cast<int>(szfo.size()), postings);
    for (Record& p : szfo) {
      t += p["TARTOZIK"].num();
      k += p["KOVETEL"].num();
    }
    EXPECT_EQ(t, total);
    EXPECT_EQ(k, total);
    journal_t[4] = Amt(0);  // the cost journal's totals come from the cost pass only
    for (int j = 0; j <= 6; ++j) EXPECT_EQ(Journal(static_cast<char>('0' + j))["TFORGEVI"].num(), journal_t[j]) << j;
    EXPECT_EQ(Records("fkforg").size(), 200u);
  }
}

// Lines of three months, one without a journal, consolidated and cost lines.
std::vector<WorkLine> MixedLines() {
  std::vector<WorkLine> lines;
  const char* months[] = {"01", "02", "04"};
  for (int i = 0; i < 30; ++i) {
    WorkLine l;
    l.HONAP = months[i % 3];
    l.NAPLO = std::to_string(i % 4);
    l.BIZSZAM = "M" + std::to_string(i / 3);
    l.JELL = i % 5 == 0 ? "K" : "T";
    l.FOKSZAM = i % 2 ? "384" : "611";
    l.ELLENSZLA = "311";
    l.KTGNEM = i % 2 ? "" : "5211";
    l.VON = i % 3 == 0 ? "F" : "";
    l.ERTEK = 100 + i;
    lines.push_back(l);
  }
  lines[7].NAPLO = "";
  return lines;
}

// The run killed before each of its changes to the file system, one after
// the other: the look for a dead run leaves the year exactly as before the
// run or exactly as after it, and nothing else of the run; a year put back
// posts again to the same result.
TEST_F(KonyvelTest, KilledAtAnyChangeTheYearIsExactlyBeforeOrAfter) {
  settings_.EGYSZ = false;
  settings_.KTGATV = "591";
  // Eight lines make every kind of change (three months, a line that stays,
  // consolidated and cost lines); the loop's time is that of the flushes.
  std::vector<WorkLine> lines = MixedLines();
  lines.resize(8);
  Lines(lines);
  const auto before = Snapshot();
  const uint64_t changes = PostCountingChanges();
  const auto after = Snapshot();
  ASSERT_NE(before, after);
  int rolled_back = 0, finished = 0;
  const auto started = std::chrono::steady_clock::now();
  const uint64_t made = testing::KillAtEveryChange(
      [&] { PutBack(before); }, [&] { return PostAll(); },
      [&](uint64_t n) {
        auto recovered = RecoverPostingRun(dir_, dir_, "26");
        ASSERT_TRUE(recovered.ok()) << recovered.status().message();
        EXPECT_EQ(LeftOver(), "") << "change " << n;
        const auto now = Snapshot();
        if (now == before) {
          ++rolled_back;
          // Killed before the marker: nothing to undo.
          EXPECT_TRUE(*recovered == Recovery::kRolledBack || *recovered == Recovery::kNothing) << "change " << n;
          // The year put back posts again to the same result.
          ASSERT_TRUE(PostAll().ok()) << "change " << n;
          EXPECT_EQ(Snapshot(), after) << "change " << n;
          return;
        }
        ++finished;
        EXPECT_EQ(*recovered, Recovery::kNothing) << "change " << n;
        for (const auto& [table, bytes] : now) {
          EXPECT_TRUE(bytes == after.at(table)) << "change " << n << " of " << changes << ": " << table
                                                << " neither before nor after; same as before: "
                                                << (bytes == before.at(table));
        }
      });
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("[ kill loop ] %llu changes, %d rolled back, %d finished, %.1f s\n",
              static_cast<unsigned long long>(made), rolled_back, finished, seconds);
  EXPECT_EQ(made, changes);
  EXPECT_GT(rolled_back, 10);
  EXPECT_GE(finished, 1);  // killed after the marker went: the run counts as done
}

TEST_F(KonyvelTest, MarkerWithoutJournalAsksForTheBackup) {
  std::ofstream(dir_ / "konyv.baj") << "Y";
  auto r = RecoverPostingRun(dir_, dir_, "26");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, Recovery::kNoJournal);
  EXPECT_TRUE(fs::exists(dir_ / "konyv.baj"));
  // A damaged journal is no better than none.
  std::ofstream(dir_ / "konyv.jnl") << "ZVPJ1\ngarbage";
  r = RecoverPostingRun(dir_, dir_, "26");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, Recovery::kNoJournal);
  // A journal without the marker is left over from a finished run.
  fs::remove(dir_ / "konyv.baj");
  r = RecoverPostingRun(dir_, dir_, "26");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, Recovery::kNothing);
  EXPECT_FALSE(fs::exists(dir_ / "konyv.jnl"));
}

// Each change of a run made to fail in turn: the run is undone at once,
// and posting again in the same process books every line exactly once.
TEST_F(KonyvelTest, FailedRunIsUndoneAtOnceAndTheYearPostsOnce) {
  settings_.EGYSZ = false;
  settings_.KTGATV = "591";
  const std::vector<WorkLine> lines = MixedLines();
  Lines(lines);
  const auto before = Snapshot();
  const uint64_t changes = PostCountingChanges();
  const auto after = Snapshot();
  // What the year must hold, summed from the lines themselves.
  std::map<std::string, Decimal> debit, credit;
  size_t booked = 0;
  for (const WorkLine& l : lines) {
    if (l.NAPLO.empty()) continue;
    ++booked;
    debit[l.JELL == "T" ? l.FOKSZAM : l.ELLENSZLA] += Amt(l.ERTEK);
    credit[l.JELL == "T" ? l.ELLENSZLA : l.FOKSZAM] += Amt(l.ERTEK);
  }
  int failed = 0;
  for (uint64_t fail_at = 1; fail_at <= changes; ++fail_at) {
    PutBack(before);
    SetFsHook([fail_at](const FsCall& call) {
      return call.count == fail_at ? IoError("injected failure") : Status::Ok();
    });
    auto r = Post();
    SetFsHook(nullptr);
    if (!r.ok()) {
      ++failed;
      EXPECT_EQ(Snapshot(), before) << "change " << fail_at;
      EXPECT_EQ(LeftOver(), "") << "change " << fail_at;
      EXPECT_EQ(r.status().message().rfind(H("Hiba a könyvelés"), 0), 0u) << r.status().message();
      // Posting again at once, without leaving.
      auto again = Post();
      ASSERT_TRUE(again.ok()) << again.status().message();
      ASSERT_EQ(again->outcome, PostingResult::Outcome::kPosted) << "change " << fail_at;
    }
    ASSERT_EQ(Snapshot(), after) << "change " << fail_at;
    EXPECT_EQ(Records("fkforg").size(), booked);
    for (const auto& [account, sum] : debit) EXPECT_EQ(Account(account)["HALMTART"].num(), sum) << account;
    for (const auto& [account, sum] : credit) EXPECT_EQ(Account(account)["HALMKOV"].num(), sum) << account;
  }
  EXPECT_GT(failed, 20);
}

// A run that died (marker and journal left) is undone by the next run,
// which then refuses; nothing is booked twice.  A marker without its
// journal stops every run until the backup is restored.
TEST_F(KonyvelTest, ARunDoesNotStartOverAnUndoneRun) {
  Lines(MixedLines());
  const auto before = Snapshot();
  ASSERT_TRUE(Post().ok());
  const auto after = Snapshot();
  PutBack(before);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Killed at its first write of the ledger postings: the marker is there
    // and the year is half-written.
    SetFsHook([](const FsCall& call) {
      if (call.op == FsOp::kWrite && fs::path(call.path).filename() == "fkszfo26.dbf") raise(SIGKILL);
      return Status::Ok();
    });
    (void)PostWorkFile(settings_, answers_);
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_TRUE(fs::exists(dir_ / "konyv.baj"));
  auto r = Post();
  ASSERT_TRUE(r.ok()) << r.status().message();
  EXPECT_EQ(r->outcome, PostingResult::Outcome::kRefused);
  EXPECT_EQ(answers_.messages.back(), RolledBackMessage());
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(LeftOver(), "");
  r = Post();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->outcome, PostingResult::Outcome::kPosted);
  EXPECT_EQ(Snapshot(), after);

  PutBack(before);
  std::ofstream(dir_ / "konyv.baj") << "Y";
  answers_ = Answers();
  r = Post();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->outcome, PostingResult::Outcome::kRefused);
  EXPECT_EQ(answers_.messages.back(), H("Töltse vissza a könyvelés elötti adatokat és könyveljen újra!"));
  EXPECT_EQ(Snapshot(), before);
}

// Another process (a second workstation, or the program started again)
// looks for a dead run while a run is going, at every moment of that run:
// it never undoes it and never posts beside it, and the run ends as if
// alone.
TEST_F(KonyvelTest, ALiveRunIsNeverTakenForADeadOne) {
  settings_.EGYSZ = false;
  settings_.KTGATV = "591";
  Lines(MixedLines());
  const auto before = Snapshot();
  const uint64_t changes = PostCountingChanges();
  const auto after = Snapshot();
  int in_progress = 0;
  for (uint64_t pause_at = 1; pause_at <= changes; ++pause_at) {
    PutBack(before);
    int paused[2], go_on[2];
    ASSERT_EQ(pipe(paused), 0);
    ASSERT_EQ(pipe(go_on), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      SetFsHook([&](const FsCall& call) {
        if (call.count == pause_at) {
          char c = 'p';
          (void)!write(paused[1], &c, 1);
          (void)!read(go_on[0], &c, 1);
        }
        return Status::Ok();
      });
      auto r = PostWorkFile(settings_, answers_);
      _exit(r.ok() && r->outcome == PostingResult::Outcome::kPosted ? 0 : 3);
    }
    // Only the child writes to `paused`: a child that ends early closes it.
    close(paused[1]);
    close(go_on[0]);
    char c = 0;
    ASSERT_EQ(read(paused[0], &c, 1), 1) << "change " << pause_at;
    auto recovered = RecoverPostingRun(dir_, dir_, "26");
    ASSERT_TRUE(recovered.ok()) << recovered.status().message();
    EXPECT_NE(*recovered, Recovery::kRolledBack) << "change " << pause_at;
    if (fs::exists(dir_ / "konyv.baj") || fs::exists(dir_ / "konyv.jnl")) {
      EXPECT_EQ(*recovered, Recovery::kRunInProgress) << "change " << pause_at;
      ++in_progress;
    }
    Answers second;
    auto beside = PostWorkFile(settings_, second);
    ASSERT_TRUE(beside.ok()) << beside.status().message();
    EXPECT_EQ(beside->outcome, PostingResult::Outcome::kRefused) << "change " << pause_at;
    ASSERT_EQ(write(go_on[1], &c, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "change " << pause_at;
    for (int fd : {paused[0], go_on[1]}) close(fd);
    EXPECT_EQ(Snapshot(), after) << "change " << pause_at;
    EXPECT_FALSE(fs::exists(dir_ / "konyv.baj"));
  }
  EXPECT_GT(in_progress, 10);
}

// Values another program wrote that the fields cannot hold stop the run
// before anything changes, naming the voucher and the line.
TEST_F(KonyvelTest, ValuesThatAreNotWhatTheirFieldSaysAreRefused) {
  struct Case {
    std::string table;
    uint32_t recno;
    std::string field, text, message;
  } cases[] = {
      {"fkforw", 2, "ERTEK", "12x4.5", H("Rossz szám a ERTEK mezőben (12x4.5) a B2 bizonylat 2. tételénél!")},
      {"fkforw", 2, "DARF", "1,5", H("Rossz szám a DARF mezőben (1,5) a B2 bizonylat 2. tételénél!")},
      {"fkforw", 2, "DATUM", "20261345", H("Rossz dátum a DATUM mezőben (20261345) a B2 bizonylat 2. tételénél!")},
      {"fkforw", 2, "HONAP", "1x", H("Rossz hónap (1x) a B2 bizonylat 2. tételénél!")},
      {"fkforw", 2, "HONAP", "14", H("Rossz hónap (14) a B2 bizonylat 2. tételénél!")},
      {"fkszam", 2, "HALMTART", "1.2.3", H("Rossz szám a számlatükörben: 381 HALMTART (1.2.3)")},
      {"fknagy", 3, "TFORGEVI", "--5", H("Rossz szám a naplók között: 2. napló TFORGEVI (--5)")},
  };
  for (const Case& c : cases) {
    SetUp();
    Lines({{.NAPLO = "2", .BIZSZAM = "B1", .FOKSZAM = "381", .ELLENSZLA = "311", .ERTEK = 10},
           {.NAPLO = "2", .BIZSZAM = "B2", .FOKSZAM = "381", .ELLENSZLA = "311", .ERTEK = 20}});
    Poke(c.table, c.recno, c.field, c.text);
    answers_ = Answers();
    const auto before = Snapshot();
    auto r = Post();
    ASSERT_TRUE(r.ok()) << r.status().message();
    EXPECT_EQ(r->outcome, PostingResult::Outcome::kRefused) << c.message;
    EXPECT_EQ(Snapshot(), before) << c.message;
    EXPECT_NE(std::find(answers_.messages.begin(), answers_.messages.end(), c.message), answers_.messages.end())
        << Cp852ToUtf8(c.message) << " / first: " << (answers_.messages.empty() ? "" : Cp852ToUtf8(answers_.messages[0]));
  }
  // A year from May ends with "24": "25" is no month of it.
  SetUp();
  settings_.VKHO = "05";
  settings_.EUEV = true;
  Lines({{.HONAP = "25", .NAPLO = "2", .BIZSZAM = "B9", .FOKSZAM = "381", .ELLENSZLA = "311", .ERTEK = 10}});
  answers_ = Answers();
  auto r = Post();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->outcome, PostingResult::Outcome::kRefused);
  EXPECT_EQ(answers_.messages.front(), H("Rossz hónap (25) a B9 bizonylat 1. tételénél!"));
}

TEST_F(KonyvelTest, JournalPrintMatchesItsGoldenFile) {
  settings_.EGYSZ = false;
  settings_.KTGATV = "591";
  settings_.report.CN = "Minta Kft.";
  settings_.report.KDATE = settings_.KDATE;
  settings_.journal_print = dir_ / "naplok00.prn";
  Lines(MixedLines());
  ASSERT_TRUE(Post().ok());
  std::ifstream in(settings_.journal_print, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(testing::MatchesGoldenFile(fs::path(ZV_SOURCE_DIR) / "tests" / "print" / "naplok_cost_types.prn", bytes));
  // What the page shows, independent of the golden file.
  EXPECT_NE(bytes.find(H("Költségnem napló")), std::string::npos);
  EXPECT_NE(bytes.find(H("Napló lapszám    1")), std::string::npos);
  EXPECT_NE(bytes.find(H("01  KTGNEM feladás")), std::string::npos);
}

// The journal's last column titles follow the company: the cost label
// ("Ktgkód" where cost centres are kept) with the collector codes, and the
// unit label with the currency rate.
TEST_F(KonyvelTest, JournalColumnTitlesFollowTheCompany) {
  struct Case {
    const char* golden;  // under tests/print; "" when only the title is checked
    bool cost_centres;   // class 5 primary, collector codes
    std::string NEVKTG, EGYSNEV;
    std::string title;   // the end of the column titles
  };
  const Case cases[] = {
      {"naplok_cost_centres.prn", true, H("Ktgkód"), H("egység"), H("Követel forg.    Ktgkód  Gyk")},
      {"naplok_units.prn", false, H("Ktgkód"), H("egység"), H("Követel forg.  egység")},
      // The batch run gives no label: the cost label from the switch.
      {"", true, "", H("egység"), H("Követel forg.    Ktgkód  Gyk")},
      {"", false, "", H("Telephely"), H("Követel forg.  Telephely")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    settings_ = PostingSettings();
    SetUp();
    settings_.report.CN = "Minta Kft.";
    settings_.report.KDATE = settings_.KDATE;
    settings_.journal_print = dir_ / "naplok00.prn";
    settings_.NEVKTG = c.NEVKTG;
    settings_.EGYSNEV = c.EGYSNEV;
    if (c.cost_centres) {
      Accounts({"521", "6110", "7110", "592"});
      settings_.EGYSZ = false;
      settings_.ELKTGN = true;
      settings_.MGI = true;
      settings_.KTGATV = "591";
      settings_.KTGATV2 = "592";
      Lines({{.HONAP = "03", .NAPLO = "3", .BIZSZAM = "C1", .FOKSZAM = "521", .ELLENSZLA = "466", .KTGNEM = "6110",
              .ERTEK = 70},
             {.HONAP = "03", .NAPLO = "3", .BIZSZAM = "C2", .FOKSZAM = "521", .ELLENSZLA = "466", .KTGNEM = "7110",
              .ERTEK = 30}});
    } else {
      settings_.EGYSES = true;
      settings_.DEV = true;
      Lines({{.HONAP = "03", .NAPLO = "1", .BIZSZAM = "B1", .FOKSZAM = "384", .ELLENSZLA = "311", .EGYSEG = "TELEP1",
              .ERTEK = 1500},
             {.HONAP = "03", .NAPLO = "2", .BIZSZAM = "P1", .FOKSZAM = "381", .ELLENSZLA = "311", .EGYSEG = "TELEP2",
              .ERTEK = 40}});
    }
    ASSERT_TRUE(Post().ok());
    std::ifstream in(settings_.journal_print, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find(c.title + "\r\n"), std::string::npos) << Cp852ToUtf8(bytes.substr(0, 900));
    if (*c.golden == '\0') continue;
    EXPECT_TRUE(testing::MatchesGoldenFile(fs::path(ZV_SOURCE_DIR) / "tests" / "print" / c.golden, bytes));
  }
}

// The cost ledger's variants: cost centres with class 5 primary, and the
// "rh" company's transfer accounts chosen by the class 6-7 account.
TEST_F(KonyvelTest, CostCentresAndTheRhTransferAccounts) {
  Accounts({"521", "6110", "792", "597"});
  {
    settings_.EGYSZ = false;
    settings_.ELKTGN = true;
    settings_.KTGATV = "591";
    Lines({{.HONAP = "03", .NAPLO = "3", .BIZSZAM = "C1", .FOKSZAM = "521", .ELLENSZLA = "466", .KTGNEM = "6110",
            .ERTEK = 70}});
    ASSERT_TRUE(Post().ok());
    auto postings = Records("fkszfo");
    ASSERT_EQ(postings.size(), 4u);
    EXPECT_EQ(T(postings[2]["FOKSZAM"]), "6110");
    EXPECT_EQ(T(postings[2]["ELLENSZLA"]), "591");
    EXPECT_EQ(T(postings[2]["NAPLO"]), "8");
    EXPECT_EQ(postings[2]["TARTOZIK"].num(), Amt(70));
    EXPECT_EQ(T(postings[3]["SZOVEG"]), H("03 KTGHELY feladás"));
    EXPECT_EQ(postings[3]["KOVETEL"].num(), Amt(70));
    EXPECT_EQ(Journal('8')["TFORGEVI"].num(), Amt(70));
  }
  SetUp();
  Accounts({"521", "6110", "792", "597"});
  {
    settings_.ELKTGN = false;
    settings_.CW = "rh";
    Lines({{.HONAP = "03", .NAPLO = "3", .BIZSZAM = "R1", .JELL = "K", .FOKSZAM = "311", .ELLENSZLA = "792",
            .KTGNEM = "5211", .ERTEK = 90}});
    ASSERT_TRUE(Post().ok());
    auto postings = Records("fkszfo");
    ASSERT_EQ(postings.size(), 4u);
    EXPECT_EQ(T(postings[2]["FOKSZAM"]), "5211");
    EXPECT_EQ(T(postings[2]["ELLENSZLA"]), "597");
    EXPECT_EQ(postings[2]["TARTOZIK"].num(), Amt(90));
    EXPECT_EQ(T(postings[3]["FOKSZAM"]), "597");
    EXPECT_EQ(Account("597")["HALMKOV"].num(), Amt(90));
    EXPECT_EQ(Account("591")["HALMKOV"].num(), Amt(0));
  }
}

TEST_F(KonyvelTest, MonthsJournalsAreReprintedFromThePostings) {
  Lines({{.HONAP = "03", .NAPLO = "1", .BIZSZAM = "B3", .FOKSZAM = "384", .ELLENSZLA = "311", .ERTEK = 30},
         {.HONAP = "03", .NAPLO = "2", .BIZSZAM = "P3", .FOKSZAM = "381", .ELLENSZLA = "311", .ERTEK = 40},
         {.HONAP = "04", .NAPLO = "1", .BIZSZAM = "B4", .FOKSZAM = "384", .ELLENSZLA = "311", .ERTEK = 50}});
  ASSERT_TRUE(Post().ok());
  settings_.journal_print = dir_ / "naplok00.prn";
  auto printed = ReprintJournals(settings_, "1", "03");
  ASSERT_TRUE(printed.ok()) << printed.status().message();
  EXPECT_TRUE(*printed);
  std::ifstream in(settings_.journal_print, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(bytes.find("B3"), std::string::npos);
  EXPECT_EQ(bytes.find("P3"), std::string::npos);  // another journal
  EXPECT_EQ(bytes.find("B4"), std::string::npos);  // another month
  auto nothing = ReprintJournals(settings_, "", "05");
  ASSERT_TRUE(nothing.ok());
  EXPECT_FALSE(*nothing);
}

}  // namespace
}  // namespace zv::ledger
