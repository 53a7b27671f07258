/*
 * Tests the query check and the list on tables created in a temporary directory. The fixture
 * creates empty fkszam26 and fkforw26 tables but no fkforg26, so asking for posted lines must fall
 * back to the work file. Line appends one work-file record, and RecordingNapiLista keeps every
 * message DoNapiLista says.
 */
#include "reports/napilista.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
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

class RecordingNapiLista : public NapiListaQuestions {
 public:
  void Message(std::string_view text) override { said.emplace_back(text); }
  std::vector<std::string> said;
};

// Only EUR is a company currency here, and each case sets one or two fields so a single rule
// decides it.
TEST(NapiListaQuery, RefusesJournalsMonthsAccountsAndCurrenciesItCannotList) {
  NapiListaSettings s;
  s.currencies = {"EUR"};
  struct Case {
    NapiListaQuery q;
    bool ok;
  } cases[] = {
      {{.journal = ""}, true},     {{.journal = "7"}, true},  {{.journal = "4"}, false},
      {{.journal = "8"}, false},   {{.journal = "x"}, false}, {{.month = "03"}, true},
      {{.month = "13"}, false},    {{.month = "3"}, false},   {{.journal = "1", .account = "384"}, true},
      {{.journal = "2", .account = "381"}, true},             {{.journal = "3", .account = "384"}, false},
      {{.account = "384"}, false}, {{.currency = "EUR"}, true}, {{.currency = "USD"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NapiListaQueryError(s, c.q).empty(), c.ok)
        << "journal '" << c.q.journal << "' month '" << c.q.month << "' account '" << c.q.account << "' currency '"
        << c.q.currency << "'";
  }
}

class NapiListaTest : public ::testing::Test {
 protected:
  // Only the chart and the work file are created; the posted table is absent.
  void SetUp() override {
    for (const char* t : {"fkszam", "fkforw"}) {
      auto fields = store::Layout(t, {.year = 2026});
      ASSERT_TRUE(fields.ok());
      auto made = xbase::Table::Create(dir_ / (std::string(t) + "26.dbf"), *fields);
      ASSERT_TRUE(made.ok());
      ASSERT_TRUE((*made)->Close().ok());
    }
    settings_.tables = &tables_;
    settings_.print_file = dir_ / "napili00.prn";
    settings_.report.printer = *print::PrinterSetup("1", "");
    settings_.report.CN = "Minta Kft.";
    settings_.report.KDATE = *Date::FromYmd(2026, 3, 15);
    settings_.report.directory = dir_.path();
    settings_.stnames = &stnames_;
    // Names and account groups are indexed by journal code 0-7; KNBA gives journal 1 "384," and
    // journal 2 "381,".
    settings_.journal_names = {H("Nyitó"), "Bank", H("Pénztár"), "Vegyes", H("-Költségnem"), H("Kimenő"),
                               H("Bejövő"), H("Záró")};
    settings_.KNBA = {"491,", "384,", "381,", "", "", "311,", "454,", "493,"};
  }
  void Line(const char* sorsz, const char* honap, const char* bizszam, const char* datum, const char* jell,
            const char* fokszam, const char* ellenszla, const char* ertek, const char* naplo) {
    testing::AppendRecord(dir_ / "fkforw26.dbf", {{"SORSZ", Value(std::string(sorsz))},
                                                  {"HONAP", Value(std::string(honap))},
                                                  {"BIZSZAM", Value(std::string(bizszam))},
                                                  {"DATUM", Value(*Date::ParseDtos(datum))},
                                                  {"JELL", Value(std::string(jell))},
                                                  {"FOKSZAM", Value(std::string(fokszam))},
                                                  {"ELLENSZLA", Value(std::string(ellenszla))},
                                                  {"ERTEK", Value(*Decimal::Parse(ertek))},
                                                  {"NAPLO", Value(std::string(naplo))}});
  }

  testing::TempDir dir_;
  NapiListaSettings settings_;
  print::SavedLists stnames_;
  // Declared after dir_, so the directory exists before the tables are built from its path.
  store::YearTables tables_{dir_.path(), "26"};
  RecordingNapiLista questions_;
};

// The posted table missing: said, and the work file listed instead; the
// date order and the entry order (month, serial number) of its lines.
TEST_F(NapiListaTest, WithoutThePostedTableTheWorkFileIsListedInEitherOrder) {
  // Traced in date order: B3 (02-15), B2 (03-01), B1 (03-20); in entry order, month then serial:
  // B3 (02, 2), B1 (03, 1), B2 (03, 3).
  Line("    3", "03", "B2", "20260301", "T", "3841", "311", "10", "1");
  Line("    1", "03", "B1", "20260320", "K", "3841", "454", "4", "1");
  Line("    2", "02", "B3", "20260215", "T", "3841", "311", "1", "1");
  NapiListaQuery q{.posted = true, .journal = "1"};
  Result<NapiListaOutcome> r = DoNapiLista(settings_, q, questions_);
  ASSERT_TRUE(r.ok()) << r.status().message();
  EXPECT_TRUE(r->from_work_file);
  ASSERT_EQ(questions_.said.size(), 1u);
  // The message names the missing posted table with the year's suffix.
  EXPECT_EQ(questions_.said[0], H("Más matatja!  fkforg26.dbf"));
  std::vector<std::string> order;
  for (const NapiLine& l : r->lines) order.push_back(l.BIZSZAM);
  EXPECT_EQ(order, (std::vector<std::string>{"B3", "B2", "B1"}));

  // The second run writes the same print file again, so the checks below read the entry-order
  // list.
  q.date_order = false;
  r = DoNapiLista(settings_, q, questions_);
  ASSERT_TRUE(r.ok()) << r.status().message();
  order.clear();
  for (const NapiLine& l : r->lines) order.push_back(l.BIZSZAM);
  EXPECT_EQ(order, (std::vector<std::string>{"B3", "B1", "B2"}));
  const std::string printed = testing::ReadFileBytes(settings_.print_file);
  // With no month asked, the heading carries an empty month after the year.
  EXPECT_NE(printed.find(H("Bank k. forgalom listája 2026.. hó")), std::string::npos);
  // All three journal 1 lines are counted in the journal's closing line.
  EXPECT_NE(printed.find(H("    3 tétel.")), std::string::npos);
}

}  // namespace
}  // namespace zv::reports
