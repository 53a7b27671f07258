/*
 * Tests the line browse on a headless screen and the batch CSV. The fixture maps drive X to a
 * temporary directory and writes the same four lines to a posted-lines file and a work file, plus
 * a postings file with a debit and a credit posting for each line; it opens the work file in area
 * 2 and the postings in area 3, leaving area 1 selected. Screen tests feed a key script, then
 * either take the screen as it waits or run BONGESZ to its end and read the files back. The
 * LinesCsv tests build tables from raw field bytes and check the CSV against one built from
 * Table::Get values.
 */
#include "entry/line_browse.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "app/run.h"
#include "entry/line_browse_ops.h"
#include "print/csv.h"
#include "store/catalog.h"
#include "term/headless.h"
#include "tests/screens/golden.h"
#include "tests/support/tables.h"
#include "tests/support/testing.h"
#include "tests/support/workstation.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::entry {
namespace {

namespace fs = std::filesystem;
using testing::H;
using testing::ScreenWhenWaiting;
using xbase::Value;

// One line's field texts as written; SORSZ is right-aligned in five characters.
struct Line {
  const char* SORSZ;
  const char* HONAP;
  const char* BIZSZAM;
  const char* FOKSZAM;
  const char* ELLENSZLA;
  const char* ERTEK;
  const char* SZOVEG;
};

// Four posted lines; 4550 does not begin with 454, 4541 does.
const Line kLines[] = {
    {"    1", "02", "B00001", "454", "5211", "1000", "Anyag"},
    {"    2", "02", "B00002", "384", "4541", "500", "Kiegyenlítés"},
    {"    3", "02", "B00003", "381", "311", "200", "Pénztár"},
    {"    4", "01", "B00004", "4550", "911", "300", "Bevétel"},
};

class LineBrowseTest : public ::testing::Test {
 public:
  void SetUp() override {
    backend_ = InstallHeadlessConsole();
    run_.paths.SetDrive('X', dir_.path());
    run_.HKOZ = "X:\\";
    run_.EV = "26";
    run_.MUEV = "2026";
    run_.JOGSZ = "1";
    // Both line files are made with the "fkforw" layout, so the posted and the work file have the
    // same fields.
    auto line_fields = store::Layout("fkforw", {.year = 2026});
    ASSERT_TRUE(line_fields.ok());
    auto posting_fields = store::Layout("fkszfo", {.year = 2026});
    ASSERT_TRUE(posting_fields.ok());
    for (const char* name : {"fkforg26.dbf", "fkforw26.dbf"}) {
      auto t = xbase::Table::Create(dir_ / name, *line_fields);
      ASSERT_TRUE(t.ok());
      for (const Line& l : kLines) {
        ASSERT_TRUE((*t)->Append().ok());
        // JELL and SZT take the same value on every line; the other fields come from kLines.
        for (auto [f, v] : std::vector<std::pair<const char*, std::string>>{{"SORSZ", l.SORSZ},
                                                                           {"HONAP", l.HONAP},
                                                                           {"BIZSZAM", l.BIZSZAM},
                                                                           {"JELL", "T"},
                                                                           {"FOKSZAM", l.FOKSZAM},
                                                                           {"ELLENSZLA", l.ELLENSZLA},
                                                                           {"SZOVEG", H(l.SZOVEG)},
                                                                           {"SZT", "S "}}) {
          ASSERT_TRUE((*t)->Put(f, Value(v)).ok());
        }
        ASSERT_TRUE((*t)->Put("ERTEK", Value(*Decimal::Parse(l.ERTEK))).ok());
      }
      ASSERT_TRUE((*t)->Close().ok());
    }
    auto p = xbase::Table::Create(postings_, *posting_fields);
    ASSERT_TRUE(p.ok());
    for (const Line& l : kLines) {
      // Debit first: FOKSZAM with TARTOZIK, then ELLENSZLA with KOVETEL, so line i's postings are
      // records 2i-1 and 2i (record 1 and 2 for the first line).
      for (bool debit : {true, false}) {
        ASSERT_TRUE((*p)->Append().ok());
        ASSERT_TRUE((*p)->Put("SORSZ", Value(l.SORSZ)).ok());
        ASSERT_TRUE((*p)->Put("BIZSZAM", Value(l.BIZSZAM)).ok());
        ASSERT_TRUE((*p)->Put("FOKSZAM", Value(debit ? l.FOKSZAM : l.ELLENSZLA)).ok());
        ASSERT_TRUE((*p)->Put("SZOVEG", Value(H(l.SZOVEG))).ok());
        ASSERT_TRUE((*p)->Put(debit ? "TARTOZIK" : "KOVETEL", Value(*Decimal::Parse(l.ERTEK))).ok());
      }
    }
    ASSERT_TRUE((*p)->Close().ok());
    // The run's own opens: the work file in area 2, the postings in area 3
    // (shared, as in network mode).
    ASSERT_TRUE(run_.ws->Select(2).ok());
    ASSERT_TRUE(run_.ws->Use(dir_ / "fkforw26.dbf", "fkforw", {}).ok());
    ASSERT_TRUE(run_.ws->Select(3).ok());
    ASSERT_TRUE(run_.ws->Use(postings_, "fkszfo", {}).ok());
    // Area 1 stays selected, so a test can check that BONGESZ puts the selection back.
    ASSERT_TRUE(run_.ws->Select(1).ok());
  }
  void TearDown() override { run_.ws->CloseAll().IgnoreError(); }

  const Screen* After(const std::string& script, bool ARCH) {
    auto keys = ParseKeys(script);
    EXPECT_TRUE(keys.ok()) << script;
    backend_->Feed(*keys);
    // BONGESZ runs until the headless console waits for a key the script doesn't hold, and the
    // screen at that moment is returned.
    const Screen* shown = ScreenWhenWaiting(backend_, [&] { BONGESZ(run_, ARCH, &no_wait_); });
    // Keys left over are cleared so they don't reach the next script.
    Console::Get().ClearKeys();
    return shown;
  }
  void Through(const std::string& script, bool ARCH) {
    auto keys = ParseKeys(script);
    ASSERT_TRUE(keys.ok()) << script;
    backend_->Feed(*keys);
    try {
      BONGESZ(run_, ARCH, &no_wait_);
    } catch (const KeysExhausted&) {
      ADD_FAILURE() << "the browse did not end with " << script;
    }
    Console::Get().ClearKeys();
  }
  std::vector<testing::Record> Read(const fs::path& path) { return testing::ReadRecords(path); }
  // Debit and credit per account, from the lines.
  std::map<std::string, std::pair<std::string, std::string>> Totals(const fs::path& lines) {
    std::map<std::string, std::pair<Decimal, Decimal>> sums;
    for (auto& r : Read(lines)) {
      sums[RTrim(r["FOKSZAM"].str())].first = sums[RTrim(r["FOKSZAM"].str())].first + r["ERTEK"].num();
      sums[RTrim(r["ELLENSZLA"].str())].second = sums[RTrim(r["ELLENSZLA"].str())].second + r["ERTEK"].num();
    }
    std::map<std::string, std::pair<std::string, std::string>> out;
    for (auto& [k, v] : sums) out[k] = {v.first.ToString(), v.second.ToString()};
    return out;
  }

  // Declared before posted_ and postings_, which are built from it in member order.
  testing::TempDir dir_;
  fs::path posted_ = dir_ / "fkforg26.dbf";
  fs::path postings_ = dir_ / "fkszfo26.dbf";
  app::Run run_;
  testing::NoWait no_wait_;
  HeadlessBackend* backend_ = nullptr;
};

// The filter's lines: a start voucher, one voucher, an account prefix on
// either side; in file order and in the work file's order.
TEST_F(LineBrowseTest, FilterPicksTheLines) {
  auto t = xbase::Table::Open(posted_, {.read_only = true});
  ASSERT_TRUE(t.ok());
  // Traced through kLines: "B0000" is a prefix of the first BIZSZAM, so all lines show; "454"
  // takes record 1 by FOKSZAM and record 2 by ELLENSZLA 4541 but not 4550; "38 " trims to "38" and
  // takes 384 and 381; with both from and account given only from counts; in work order record 4
  // (HONAP 01) comes first, and from "B00002" then gives 2 and 3.
  struct Case {
    LineFilter filter;
    bool work_order;
    std::vector<uint32_t> lines;
  } cases[] = {
      {{}, false, {1, 2, 3, 4}},
      {{.from = "B00003"}, false, {3, 4}},
      {{.from = "B0000"}, false, {1, 2, 3, 4}},
      {{.voucher = "B00002"}, false, {2}},
      {{.account = "454"}, false, {1, 2}},
      {{.account = "38 "}, false, {2, 3}},
      {{.account = "9"}, false, {4}},
      {{.account = "7"}, false, {}},
      {{.from = "B00003", .account = "454"}, false, {3, 4}},
      {{}, true, {4, 1, 2, 3}},
      {{.from = "B00002"}, true, {2, 3}},
  };
  for (const Case& c : cases) {
    Result<std::vector<uint32_t>> got = LinesOfTable(**t, c.filter, c.work_order);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(*got, c.lines) << c.filter.from << "|" << c.filter.voucher << "|" << c.filter.account;
  }
}

// "fk.szám" 454 on the posted lines: every line touching 454..., on either
// side, with the record number and count on the frame.
TEST_F(LineBrowseTest, PostedLinesOfAnAccount) {
  // Two Enters pass the first two fields, "454" fills fk.szám and the last Enter confirms.
  const Screen* shown = After("Enter Enter \"454\" Enter", true);
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(testing::MatchesGolden("bongesz_posted_454", *shown));
}

// Rights "1" on the posted lines: what posting booked stays; a changed
// SZOVEG goes to the line's two postings.
TEST_F(LineBrowseTest, PostedLinesStayInStepWithThePostings) {
  // Totals taken before the edit must come out equal after it, so no amount or account moved
  // between sides.
  const auto totals = Totals(posted_);
  // From HONAP every typed key on a booked cell only moves right, up to
  // SZOVEG, which takes the rest.
  Through("Enter Enter Enter Right \"99999999Javitott\" Enter Esc", true);
  // Record 1 is line B00001, the one the script edits.
  auto lines = Read(posted_);
  EXPECT_EQ(RTrim(lines[0]["SZOVEG"].str()), "Javitott");
  EXPECT_EQ(lines[0]["HONAP"].str(), "02");
  EXPECT_EQ(RTrim(lines[0]["FOKSZAM"].str()), "454");
  EXPECT_EQ(RTrim(lines[0]["ELLENSZLA"].str()), "5211");
  EXPECT_EQ(lines[0]["ERTEK"].num().ToString(), "1000.00");
  EXPECT_EQ(Totals(posted_), totals);
  EXPECT_EQ(run_.ws->Find("fkforg"), nullptr) << "the posted lines are closed afterwards";
  // Area 1, selected before the browse, is selected again.
  EXPECT_EQ(run_.ws->selected(), 1);
  auto postings = Read(postings_);
  for (size_t i = 0; i < postings.size(); ++i) {
    // Postings 0 and 1, the first line's debit and credit, take the new text; each other posting
    // keeps its own line's text, kLines[i / 2].
    EXPECT_EQ(RTrim(postings[i]["SZOVEG"].str()), i < 2 ? "Javitott" : RTrim(H(kLines[i / 2].SZOVEG))) << i;
  }
}

// A posting another workstation holds: "Más matat itt!", and neither the
// line nor its postings change.
TEST_F(LineBrowseTest, LockedPostingLeavesTheLine) {
  testing::OtherWorkstation other(postings_, testing::OtherWorkstation::Hold::kRecordLock, 2);
  ASSERT_TRUE(other.holding());
  // Network mode, so the posted lines are opened shared and the postings record lock is met.
  run_.HALO = true;
  const Screen* shown = After("Enter Enter Enter Right \"99999999Masik\" Enter", true);
  ASSERT_NE(shown, nullptr);
  // The message appears on row 24, the bottom row.
  EXPECT_EQ(RTrim(shown->RowText(24)), H("Más matat itt!"));
  EXPECT_EQ(RTrim(Read(posted_)[0]["SZOVEG"].str()), "Anyag");
  EXPECT_EQ(RTrim(Read(postings_)[0]["SZOVEG"].str()), "Anyag");
}

// The work file with rights other than "1": Enter on ERTEK only moves
// right, and the amount stays.
TEST_F(LineBrowseTest, WorkFileAmountNeedsRightsOne) {
  // Any rights but "1" leave ERTEK on the work file uneditable.
  run_.JOGSZ = "0";
  const Screen* shown = After("Enter Enter Enter Right Right Right Right Right Right Right Right Enter", false);
  ASSERT_NE(shown, nullptr);
  // The column of the SZOVEG header in row 4 is where the cursor should stand after Enter on
  // ERTEK.
  const size_t szoveg = shown->RowText(4).find("SZOVEG");
  ASSERT_NE(szoveg, std::string::npos);
  EXPECT_EQ(shown->cursor_col(), static_cast<int>(szoveg)) << "Enter on ERTEK moved to SZOVEG";
  // Typing "5" on ERTEK and leaving must leave the amount as it was.
  Through("Enter Enter Enter Right Right Right Right Right Right Right Right \"5\" Esc", false);
  EXPECT_EQ(Read(dir_ / "fkforw26.dbf")[0]["ERTEK"].num().ToString(), "1000.00");
}

// Posted lines another workstation keeps: the browse does not start.
TEST_F(LineBrowseTest, PostedLinesHeldElsewhere) {
  testing::OtherWorkstation other(posted_);
  ASSERT_TRUE(other.holding());
  const Screen* shown = After("", true);
  ASSERT_NE(shown, nullptr);
  // The refusal names the path as built from HKOZ and EV, not the host path.
  EXPECT_EQ(RTrim(shown->RowText(24)), H("Más matatja!  X:\\fkforg26.dbf"));
}

// The CSV as the field values give it, read through Table::Get.
std::string CsvOfValues(xbase::Table& t) {
  std::vector<std::string> names;
  for (const xbase::FieldDef& f : t.fields()) names.push_back(RTrim(f.name));
  print::CsvTable csv(names);
  for (uint32_t r = 1; r <= t.RecCount(); ++r) {
    EXPECT_TRUE(t.Go(r).ok());
    for (int i = 0; i < t.field_count(); ++i) {
      Result<Value> v = t.Get(i);
      EXPECT_TRUE(v.ok()) << v.status().message();
      if (!v.ok()) return "";
      switch (v->type()) {
        case xbase::Type::kChar: csv.Text(RTrim(v->str())); break;
        case xbase::Type::kNumeric: csv.Number(v->num()); break;
        case xbase::Type::kDate: csv.Day(v->date()); break;
        case xbase::Type::kLogical: csv.Text(v->logical() ? "T" : "F"); break;
      }
    }
    EXPECT_TRUE(csv.EndRow().ok());
  }
  return csv.text();
}

// Record length 38: the deletion flag and 14 + 10 + 4 + 8 + 1 bytes.
const std::vector<xbase::FieldDef> kCsvFields = {{"SZOVEG", xbase::Type::kChar, 14},
                                                 {"ERTEK", xbase::Type::kNumeric, 10, 2},
                                                 {"DB", xbase::Type::kNumeric, 4, 0},
                                                 {"DATUM", xbase::Type::kDate, 8},
                                                 {"LEZAR", xbase::Type::kLogical, 1}};

// Records of kCsvFields from the fields' bytes, each row one record.
std::unique_ptr<xbase::Table> RawTable(const fs::path& path, const std::vector<std::vector<std::string>>& rows) {
  auto t = xbase::Table::Create(path, kCsvFields);
  EXPECT_TRUE(t.ok());
  if (!t.ok()) return nullptr;
  for (const auto& row : rows) {
    // The blank first byte is the deletion flag of a visible record.
    std::string record = " ";
    for (const std::string& f : row) record += f;
    EXPECT_EQ(record.size(), (*t)->header().record_length);
    EXPECT_TRUE((*t)->Append().ok());
    EXPECT_TRUE((*t)->PutRaw(record).ok());
  }
  EXPECT_TRUE((*t)->Commit().ok());
  return std::move(*t);
}

// `--batch lines` writes its CSV from the records' bytes: for every form a
// field may hold, the same text as the field's value, over more than one
// piece of output.
TEST(LinesCsv, TheBytesGiveWhatTheValuesGive) {
  testing::TempDir dir;
  const std::vector<std::string> texts = {"Anyag         ", H("Kiegyenlítés  "), "a,\"b\"         ",
                                          "  balra       ", "              "};
  const std::vector<std::string> amounts = {"   1000.00", "          ", "     -0.00", "     +5.00", "    005.00",
                                            "       5.5", "     1.234", "       .50", "-123456.78", "         0",
                                            "      0.00", "     -0.01"};
  const std::vector<std::string> counts = {"  12", "    ", "  -7", "0012", "   0", "  -0"};
  // Blank, all-zero and NUL dates are each checked against what Get makes of them.
  const std::vector<std::string> dates = {"20260210", "        ", "00000000", std::string(8, '\0'), "19991231"};
  const std::vector<std::string> logicals = {"T", "t", "Y", "y", "F", "f", "N", "n", "?", " ", std::string(1, '\0')};
  std::vector<std::vector<std::string>> rows;
  // The lists have 5, 12, 6, 5 and 11 entries, so over 4000 rows the fields meet in many
  // combinations and the output is long enough to come in more than one piece.
  for (size_t i = 0; i < 4000; ++i) {
    rows.push_back({texts[i % texts.size()], amounts[i % amounts.size()], counts[i % counts.size()],
                    dates[i % dates.size()], logicals[i % logicals.size()]});
  }
  auto t = RawTable(dir / "sorok.dbf", rows);
  ASSERT_NE(t, nullptr);
  Result<std::vector<std::string>> pieces = LinesCsv(*t, {}, false);
  ASSERT_TRUE(pieces.ok()) << pieces.status().message();
  EXPECT_GT(pieces->size(), 1u);
  std::string got;
  for (const std::string& p : *pieces) got += p;
  const std::string want = CsvOfValues(*t);
  // The first 400 bytes are compared first so a mismatch shows up as a short difference before the
  // full comparison.
  EXPECT_EQ(got.substr(0, 400), want.substr(0, 400));
  EXPECT_EQ(got, want);
}

// A field holding no value of its type stops the CSV, naming the file, the
// record and the field.
TEST(LinesCsv, GarbageNamesFileRecordAndField) {
  const std::vector<std::string> good = {"Anyag         ", "   1000.00", "  12", "20260210", "T"};
  const struct {
    size_t field;
    std::string bytes;
  } kCases[] = {{1, "  12a.00  "}, {1, "   1.00.00"}, {1, "**********"}, {2, "1-2 "}, {3, "2026x101"},
                {3, "20260230"},   {4, "X"}};
  for (const auto& c : kCases) {
    testing::TempDir dir;
    std::vector<std::string> bad = good;
    bad[c.field] = c.bytes;
    // The bad row is record 2 after a good record 1, so the message has to name record 2.
    auto t = RawTable(dir / "rossz.dbf", {good, bad});
    ASSERT_NE(t, nullptr);
    Result<std::vector<std::string>> got = LinesCsv(*t, {}, false);
    ASSERT_FALSE(got.ok()) << c.bytes;
    EXPECT_EQ(got.status().code(), Code::kCorrupt) << c.bytes;
    const std::string& m = got.status().message();
    EXPECT_NE(m.find("rossz.dbf: record 2: field " + kCsvFields[c.field].name), std::string::npos) << m;
  }
}

}  // namespace
}  // namespace zv::entry
