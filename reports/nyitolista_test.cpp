/*
 * Tests DoNyitoLista directly, with no screen, against a chart table created empty in a temporary
 * directory. The fixture points the settings at that directory, an ESC/P printer, a fixed company
 * and date, and a recording questions object; Add appends records, optionally deleted. Each test
 * calls DoNyitoLista and checks the outcome, the print file's bytes and the messages. The cases
 * cover ordering, skipping and page breaks; a list with nothing to show; and a chart that is held
 * elsewhere, damaged or missing.
 */
#include "reports/nyitolista.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "print/printer_setup.h"
#include "store/catalog.h"
#include "tests/support/golden.h"
#include "tests/support/tables.h"
#include "tests/support/testing.h"
#include "util/cp852.h"
#include "xbase/table.h"

namespace zv::reports {
namespace {

namespace fs = std::filesystem;
using testing::H;
using xbase::Value;

// Records what the list says and how far it counted.
class RecordingNyitoLista : public NyitoListaQuestions {
 public:
  void Message(std::string_view text) override { said.emplace_back(text); }
  // Only the last call is kept, so after a run these hold the final count and the total.
  void Progress(uint64_t done, uint64_t total) override {
    last_done = done;
    last_total = total;
  }
  std::vector<std::string> said;
  uint64_t last_done = 0, last_total = 0;
};

struct Row {
  const char* FOKSZAM;
  const char* FOKNEV;  // UTF-8
  const char* NYTART;
  const char* NYKOV;
  bool deleted = false;
};

class NyitoListaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Creates the table with the 2026 field layout; Chart() names it fkszam26.dbf, the file that
    // tables_, built with year "26", must find for "fkszam".
    auto fields = store::Layout("fkszam", {.year = 2026});
    ASSERT_TRUE(fields.ok());
    auto t = xbase::Table::Create(Chart(), *fields);
    ASSERT_TRUE(t.ok()) << t.status().message();
    ASSERT_TRUE((*t)->Close().ok());
    settings_.tables = &tables_;
    settings_.print_file = dir_ / "nyitol00.prn";
    settings_.report.printer = *print::PrinterSetup("L", "");  // ESC/P, duplex on
    settings_.report.CN = H("Árvíztűrő Kft.");
    settings_.report.KDATE = *Date::FromYmd(2026, 3, 15);
    settings_.report.directory = dir_.path();
    settings_.stnames = &stnames_;
  }
  fs::path Chart() const { return dir_ / "fkszam26.dbf"; }
  void Add(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
      testing::AppendRecord(Chart(),
                            {{"FOKSZAM", Value(std::string(r.FOKSZAM))},
                             {"FOKNEV", Value(H(r.FOKNEV))},
                             {"NYTART", Value(*Decimal::Parse(r.NYTART))},
                             {"NYKOV", Value(*Decimal::Parse(r.NYKOV))}},
                            r.deleted);
    }
  }
  std::string Printed() const { return testing::ReadFileBytes(settings_.print_file); }

  testing::TempDir dir_;
  NyitoListaSettings settings_;
  print::SavedLists stnames_;
  store::YearTables tables_{dir_.path(), "26"};
  RecordingNyitoLista questions_;
};

// Accounts out of order in the file, one with a credit only, one with both
// zero and a deleted one with a balance (neither listed), and a page length
// of 2: three accounts a page, counted by lines listed, not by print rows.
TEST_F(NyitoListaTest, ListsTheAccountsWithAnOpeningBalanceInAccountOrderThreeToAPage) {
  // There are 8 records. 119 is deleted, leaving 7 live ones (the progress count), and 161 has
  // both amounts zero, leaving 6 listed. The debits sum to 1000 + 2500000.25 + 12.5 + 1.25 =
  // 2501014.00; the credits to 1250.50 - 40 + 2501711.50 = 2502922.00. 413 is listed because -40
  // is not zero.
  Add({
      {"454", "Szállítók", "0", "1250.50"},
      {"311", "Vevők", "1000", "0"},
      {"161", "Befejezetlen beruházás", "0", "0"},
      {"384", "Elszámolási betétszámla", "2500000.25", "0"},
      {"119", "Egyéb ingatlanok", "99", "0", true},
      {"413", "Eredménytartalék", "0", "-40"},
      {"3811", "Pénztár", "12.5", "0"},
      {"493", "Nyitómérleg számla", "1.25", "2501711.50"},
  });
  // Set after SetUp, so per_page is 3 and the 6 listed accounts need exactly 2 headings.
  settings_.report.printer.LAPSOR = 2;
  Result<NyitoListaOutcome> r = DoNyitoLista(settings_, questions_);
  ASSERT_TRUE(r.ok()) << r.status().message();
  ASSERT_EQ(r->outcome, NyitoListaOutcome::Outcome::kListed);
  std::vector<std::string> order;
  for (const OpeningBalance& a : r->accounts) order.push_back(a.FOKSZAM);
  // This is byte order of the padded numbers, not numeric order: 3811 comes before 384.
  EXPECT_EQ(order, (std::vector<std::string>{"311", "3811", "384", "413", "454", "493"}));
  // Index 4 is account 454, whose name is kept exactly as it was stored.
  EXPECT_EQ(r->accounts[4].FOKNEV, H("Szállítók"));
  EXPECT_EQ(r->NYTART, *Decimal::Parse("2501014.00"));
  EXPECT_EQ(r->NYKOV, *Decimal::Parse("2502922.00"));
  EXPECT_EQ(r->pages, 2);
  EXPECT_EQ(questions_.last_done, 7u) << "every live account is counted";
  EXPECT_EQ(questions_.last_total, 7u);
  EXPECT_TRUE(questions_.said.empty());
  EXPECT_TRUE(testing::MatchesGoldenFile(fs::path(ZV_SOURCE_DIR) / "tests" / "print" / "nyitol_pages.prn",
                                         Printed()));
  const print::SavedList* listed = stnames_.Find("nyitol00.prn");
  ASSERT_NE(listed, nullptr);
  // The print run registers the file in stnames_, and a width of 96 leaves its mark empty.
  EXPECT_EQ(listed->mark, "") << "a list of 96 characters is not a wide one";
}

// Nothing to list: no page heading, the rule and the zero totals between
// the opening and closing control strings and the form feed.
TEST_F(NyitoListaTest, AChartWithoutOpeningBalancesGivesOnlyTheTotals) {
  Add({{"311", "Vevők", "0", "0"}});
  Result<NyitoListaOutcome> r = DoNyitoLista(settings_, questions_);
  ASSERT_TRUE(r.ok()) << r.status().message();
  EXPECT_EQ(r->outcome, NyitoListaOutcome::Outcome::kListed);
  EXPECT_EQ(r->pages, 0);
  EXPECT_TRUE(r->accounts.empty());
  // Seventeen characters: a zero total printed through PE112, with a decimal comma.
  const std::string amount = "             0,00";
  // The expected file is the opening controls, 96 rule characters, then "Összesen:" at column 10
  // with 41 spaces so the amounts start at column 60 (10 + 9 + 41), and then the closing bytes.
  // There is no heading, so pages is 0.
  EXPECT_EQ(Printed(), "\x1bM\x1boV\r\n" + std::string(96, '\xc4') + "\r\n          " + H("Összesen:") +
                           std::string(41, ' ') + amount + " " + amount + "\r\n\x1bP\r\f\r");
}

// A chart another workstation holds exclusively is a refusal; one that
// cannot be read is an error.  Neither leaves a print file.
TEST_F(NyitoListaTest, AHeldOrUnreadableChartWritesNothing) {
  Add({{"311", "Vevők", "1000", "0"}});
  {
    // An exclusive open elsewhere makes the list's read fail with a sharing error, which is
    // reported as a refusal rather than an error.
    auto held = xbase::Table::Open(Chart(), {.exclusive = true});
    ASSERT_TRUE(held.ok());
    Result<NyitoListaOutcome> r = DoNyitoLista(settings_, questions_);
    ASSERT_TRUE(r.ok()) << r.status().message();
    EXPECT_EQ(r->outcome, NyitoListaOutcome::Outcome::kRefused);
    ASSERT_EQ(questions_.said.size(), 1u);
    EXPECT_EQ(questions_.said[0].rfind(H("Más matatja!  "), 0), 0u) << questions_.said[0];
    EXPECT_NE(questions_.said[0].find("fkszam26.dbf"), std::string::npos) << questions_.said[0];
    EXPECT_EQ(r->message, questions_.said[0]);
  }
  // Checked after the block, once the exclusive open has gone out of scope.
  EXPECT_FALSE(fs::exists(settings_.print_file));

  // Letters in an amount field.
  {
    auto t = xbase::Table::Open(Chart(), {.exclusive = true});
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE((*t)->Go(1).ok());
    std::string record((*t)->RawRecord());
    const int at = (*t)->FieldIndex("NYKOV");
    ASSERT_GE(at, 0);
    // The 1 skips the record's leading deletion-flag byte, so three letters land at the start of
    // NYKOV.
    record.replace(1 + static_cast<size_t>((*t)->field(at).offset), 3, "abc");
    ASSERT_TRUE((*t)->PutRaw(record).ok());
    ASSERT_TRUE((*t)->Close().ok());
  }
  Result<NyitoListaOutcome> bad = DoNyitoLista(settings_, questions_);
  ASSERT_FALSE(bad.ok());
  // The error names the field that did not hold a number.
  EXPECT_NE(bad.status().message().find("NYKOV"), std::string::npos) << bad.status().message();
  EXPECT_FALSE(fs::exists(settings_.print_file));

  // A missing chart is an error, not a refusal, and also leaves no print file.
  fs::remove(Chart());
  EXPECT_FALSE(DoNyitoLista(settings_, questions_).ok());
  EXPECT_FALSE(fs::exists(settings_.print_file));
}

}  // namespace
}  // namespace zv::reports
