/*
 * Tests the layout check and conversion of store/struk.h on real tables in temporary directories.
 * The helpers write a 2015 voucher table with known values and deletion marks, read any table back
 * as records keyed by trimmed field name, and compare two such readings field by field. The crash
 * tests fork a child that runs ConvertTable and exits at a chosen ConversionPoint through
 * at_point. The parent then runs RecoverConversions and checks that the table has every record in
 * the old or the new layout. The sharing test keeps the table open in a child, synchronised over
 * two pipes, while the parent's conversion fails.
 */
#include "store/struk.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/testing.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::store {
namespace {

namespace fs = std::filesystem;
using testing::H;
using xbase::FieldDef;
using xbase::Table;
using xbase::Value;

// Waits that take no time.
class NoWait : public xbase::Waiter {
 public:
  // Returns at once instead of sleeping and counts each call, so a test can tell how many pauses
  // the retry loop made.
  bool Wait(std::chrono::milliseconds) override {
    ++waits;
    return false;
  }
  int waits = 0;
};

// A layout missing from the catalogue fails the current test without stopping it; the empty vector
// lets the caller go on.
std::vector<FieldDef> LayoutOf(std::string_view file, LayoutContext context) {
  auto fields = ExpectedLayout(file, context);
  EXPECT_TRUE(fields.ok()) << fields.status().message();
  return fields.ok() ? *fields : std::vector<FieldDef>{};
}

// A record as field name -> value, with its deletion mark.
struct Row {
  bool deleted = false;
  // Keyed by name rather than position, so readings of two different layouts can be compared field
  // by field.
  std::map<std::string, Value> values;
};

// Walks records 1 to RecCount, copying each deletion mark and every field value; an unopenable
// table fails the test and gives no rows. `fields`, when given, receives the table's layout.
std::vector<Row> ReadRows(const fs::path& path, std::vector<FieldDef>* fields = nullptr) {
  auto opened = Table::Open(path);
  EXPECT_TRUE(opened.ok()) << opened.status().message();
  if (!opened.ok()) return {};
  Table& t = **opened;
  if (fields) *fields = t.fields();
  std::vector<Row> rows;
  for (uint32_t r = 1; r <= t.RecCount(); ++r) {
    EXPECT_TRUE(t.Go(r).ok());
    Row row;
    row.deleted = t.Deleted();
    // Names are trimmed so that padded stored names such as "SZR  " give the same key in both
    // layouts.
    for (int i = 0; i < t.field_count(); ++i) row.values[AllTrim(t.field(i).name)] = *t.Get(i);
    rows.push_back(std::move(row));
  }
  return rows;
}

// A voucher table of 2015 (no SABLONN) with `n` lines, every third one
// deleted, and a memo file beside it.
std::vector<Row> WriteOldVoucherTable(const fs::path& path, int n) {
  // The 2015 layout, so converting to the 2016 one must add SABLONN. For record i: HONAP is "03"
  // when i is odd and "11" when even, ERTEK is i*1000 + 0.50 (i=3 gives 3000.50), the day is 1 +
  // i%28 (i=28 gives day 1), LEZAR is true on every fifth, and records 3, 6, 9 and so on are
  // deleted.
  auto created = Table::Create(path, LayoutOf("fkforw15", {2015, false, false}));
  EXPECT_TRUE(created.ok());
  Table& t = **created;
  for (int i = 1; i <= n; ++i) {
    EXPECT_TRUE(t.Append().ok());
    EXPECT_TRUE(t.Put("SORSZ", Value(PadLeft(std::to_string(i), 5))).ok());
    EXPECT_TRUE(t.Put("HONAP", Value(i % 2 ? "03" : "11")).ok());
    EXPECT_TRUE(t.Put("FOKSZAM", Value("384")).ok());
    EXPECT_TRUE(t.Put("ERTEK", Value(*Decimal::Parse(std::to_string(i * 1000) + ".50"))).ok());
    EXPECT_TRUE(t.Put("SZOVEG", Value(H("Vevő számla ő ű"))).ok());
    EXPECT_TRUE(t.Put("DATUM", Value(*Date::FromYmd(2015, 3, 1 + i % 28))).ok());
    EXPECT_TRUE(t.Put("LEZAR", Value(i % 5 == 0)).ok());
    if (i % 3 == 0) {
      EXPECT_TRUE(t.Delete().ok());
    }
  }
  EXPECT_TRUE(t.Sync().ok());
  EXPECT_TRUE(t.Close().ok());
  // Only the memo file's presence matters: the conversion test checks that it is gone afterwards.
  std::ofstream(fs::path(path).replace_extension(".fpt")) << "memo";
  // The rows are read back from disk rather than taken from the writes, so the comparison sees the
  // stored padding and decimals.
  return ReadRows(path);
}

// Every record of `before` is in `after` in the same place, with the same
// deletion mark and the same value in every field both layouts have; the
// fields only `after` has are blank.
void ExpectSameRecords(const std::vector<Row>& before, const std::vector<Row>& after) {
  // A different record count stops the comparison, since indexing `after` by `before` would
  // otherwise go out of range.
  ASSERT_EQ(after.size(), before.size());
  for (size_t r = 0; r < before.size(); ++r) {
    EXPECT_EQ(after[r].deleted, before[r].deleted) << "record " << r + 1;
    for (const auto& [name, value] : after[r].values) {
      auto it = before[r].values.find(name);
      if (it == before[r].values.end()) {
        // A field only the new layout has must be blank text; a new numeric or date field would
        // fail this check.
        EXPECT_TRUE(value.is_char() && AllTrim(value.str()).empty()) << name << " of record " << r + 1;
      } else {
        EXPECT_EQ(value, it->second) << name << " of record " << r + 1;
      }
    }
  }
}

TEST(StrukTest, LayoutsCompareByTrimmedNameTypeWidthAndDecimals) {
  std::vector<FieldDef> expected = {{"SZR", xbase::Type::kChar, 3, 0}, {"ERTEK", xbase::Type::kNumeric, 14, 2}};
  // The first case differs only by trailing spaces and case, which still count as equal; the
  // others each change one of width, decimals, order, count or type.
  struct Case {
    std::vector<FieldDef> actual;
    bool same;
  } cases[] = {
      {{{"SZR  ", xbase::Type::kChar, 3, 0}, {"ertek", xbase::Type::kNumeric, 14, 2}}, true},
      {{{"SZR", xbase::Type::kChar, 4, 0}, {"ERTEK", xbase::Type::kNumeric, 14, 2}}, false},
      {{{"SZR", xbase::Type::kChar, 3, 0}, {"ERTEK", xbase::Type::kNumeric, 14, 0}}, false},
      {{{"ERTEK", xbase::Type::kNumeric, 14, 2}, {"SZR", xbase::Type::kChar, 3, 0}}, false},
      {{{"SZR", xbase::Type::kChar, 3, 0}}, false},
      {{{"SZR", xbase::Type::kChar, 3, 0}, {"ERTEK", xbase::Type::kChar, 14, 0}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(SameLayout(c.actual, expected), c.same);
  EXPECT_EQ(ConversionTableName("/d/fkforw22.dbf"), fs::path("/d/Xkforw22.dbf"));
  EXPECT_EQ(ConversionJournalName("/d/fkforw22.dbf"), fs::path("/d/fkforw22.stk"));
  // A file the catalogue does not check gives kNotFound, which STRUK treats as nothing to do.
  EXPECT_EQ(ExpectedLayout("notatable", {2022}).status().code(), Code::kNotFound);
}

TEST(StrukTest, OldVoucherTableGetsTemplateNameAndKeepsEveryValueAndDeletionMark) {
  testing::TempDir dir;
  const fs::path path = dir / "fkforw16.dbf";
  const std::vector<Row> before = WriteOldVoucherTable(path, 40);
  // 40 records, 13 of them deleted (3 to 39).
  const auto expected = LayoutOf("fkforw16", {2016, false, false});

  auto carried = ConvertTable(path, expected);
  ASSERT_TRUE(carried.ok()) << carried.status().message();
  // The count carried over includes deleted records: 40, not 27.
  EXPECT_EQ(*carried, 40u);
  std::vector<FieldDef> fields;
  const std::vector<Row> after = ReadRows(path, &fields);
  EXPECT_TRUE(SameLayout(fields, expected));
  ASSERT_TRUE(after[0].values.count("SABLONN"));
  ExpectSameRecords(before, after);
  // Nothing is left beside it: no new table, no journal, no memo file.
  EXPECT_FALSE(fs::exists(dir / "Xkforw16.dbf"));
  EXPECT_FALSE(fs::exists(dir / "fkforw16.stk"));
  EXPECT_FALSE(fs::exists(dir / "fkforw16.fpt"));
}

TEST(StrukTest, NarrowCollectorCodesAreWidenedWithoutLosingCodes) {
  testing::TempDir dir;
  const fs::path path = dir / "fkgyuk22.dbf";
  {
    // The context with its last flag false gives the narrow collector code; the one built below
    // with it true gives width 8.
    auto t = Table::Create(path, LayoutOf("fkgyuk22", {2022, true, false}));
    ASSERT_TRUE(t.ok());
    for (const char* code : {"A01", "999", "  7"}) {
      ASSERT_TRUE((*t)->Append().ok());
      ASSERT_TRUE((*t)->Put("GYUK", Value(code)).ok());
      ASSERT_TRUE((*t)->Put("GYUKNEV", Value(H("Műhely ") + code)).ok());
    }
    ASSERT_TRUE((*t)->Close().ok());
  }
  const auto wide = LayoutOf("fkgyuk22", {2022, true, true});
  ASSERT_EQ(wide[0].width, 8);
  const std::vector<Row> before = ReadRows(path);
  ASSERT_TRUE(ConvertTable(path, wide).ok());
  std::vector<FieldDef> fields;
  const std::vector<Row> after = ReadRows(path, &fields);
  EXPECT_EQ(fields[0].width, 8);
  ASSERT_EQ(after.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    // Codes are padded on the right to the new width: "A01" becomes "A01     ", and "  7" keeps
    // its leading spaces, so no code is realigned.
    EXPECT_EQ(after[i].values.at("GYUK").str(), before[i].values.at("GYUK").str() + "     ");
    EXPECT_EQ(after[i].values.at("GYUKNEV"), before[i].values.at("GYUKNEV"));
  }
}

TEST(StrukTest, StrandedDataOfAnOlderConversionIsKeptAside) {
  testing::TempDir dir;
  const fs::path path = dir / "fkforw16.dbf";
  WriteOldVoucherTable(path, 3);
  // An "X" table that no journal explains: an older program's leftover.
  fs::copy_file(path, dir / "Xkforw16.dbf");
  ASSERT_TRUE(ConvertTable(path, LayoutOf("fkforw16", {2016})).ok());
  int kept = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    if (name.rfind("Xkforw16_", 0) == 0) {
      ++kept;
      EXPECT_EQ(ReadRows(e.path()).size(), 3u);
    }
  }
  EXPECT_EQ(kept, 1);
}

// The process is killed at each numbered point of a conversion; the next
// start recovers, and the table then has every record, in the old layout
// or the new one; a second conversion then completes it.
TEST(StrukTest, KilledAtAnyPointNoRecordIsLost) {
  for (int point = kJournalBegun; point <= kFinished; ++point) {
    SCOPED_TRACE("killed at point " + std::to_string(point));
    testing::TempDir dir;
    const fs::path path = dir / "fkforw16.dbf";
    // 301 records, 100 of them deleted.
    const std::vector<Row> before = WriteOldVoucherTable(path, 301);
    const auto old_layout = LayoutOf("fkforw15", {2015});
    const auto expected = LayoutOf("fkforw16", {2016});

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ConvertOptions options;
      options.at_point = [point](int p) {
        // _exit skips destructors and exit handlers, so files are left as a killed process would
        // leave them.
        if (p == point) _exit(17);
      };
      (void)ConvertTable(path, expected, options);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Exit code 17 proves the child stopped at the chosen point rather than finishing the
    // conversion (code 0) or crashing.
    ASSERT_EQ(WEXITSTATUS(status), 17);

    auto recovered = RecoverConversions(dir.path());
    ASSERT_TRUE(recovered.ok()) << recovered.status().message();
    // At kFinished the journal is already gone, so no journal is handled.
    EXPECT_EQ(*recovered, point < kFinished ? 1 : 0);
    EXPECT_FALSE(fs::exists(dir / "Xkforw16.dbf"));
    EXPECT_FALSE(fs::exists(dir / "fkforw16.stk"));
    std::vector<FieldDef> fields;
    std::vector<Row> now = ReadRows(path, &fields);
    // Up to the journal's "built" the old table stands; from there the new.
    EXPECT_TRUE(SameLayout(fields, point <= kNewTableSynced ? old_layout : expected));
    ExpectSameRecords(before, now);

    // A second conversion after recovery must end in the new layout without losing any record.
    ASSERT_TRUE(ConvertTable(path, expected).ok());
    now = ReadRows(path, &fields);
    EXPECT_TRUE(SameLayout(fields, expected));
    ExpectSameRecords(before, now);
  }
}

// The child stops at kHalfCopied, leaving a journal and a partial new table; a plain ConvertTable,
// with no RecoverConversions before it, must still keep every record and remove the journal.
TEST(StrukTest, ConversionStartedAgainWithoutRecoveryFinishesTheOldOneFirst) {
  testing::TempDir dir;
  const fs::path path = dir / "fkforw16.dbf";
  const std::vector<Row> before = WriteOldVoucherTable(path, 10);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ConvertOptions options;
    options.at_point = [](int p) {
      if (p == kHalfCopied) _exit(17);
    };
    (void)ConvertTable(path, LayoutOf("fkforw16", {2016}), options);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(fs::exists(dir / "fkforw16.stk"));
  ASSERT_TRUE(ConvertTable(path, LayoutOf("fkforw16", {2016})).ok());
  ExpectSameRecords(before, ReadRows(path));
  EXPECT_FALSE(fs::exists(dir / "fkforw16.stk"));
}

TEST(StrukTest, CompanyRegisterHeldByAnotherProcessIsLeftUntouched) {
  testing::TempDir dir;
  const fs::path path = dir / "FOKCEG.dbf";
  {
    // Two fields only, so it cannot match the catalogue's FOKCEG layout and a conversion is
    // attempted.
    std::vector<FieldDef> narrow = {{"CEGNEV", xbase::Type::kChar, 30, 0}, {"KONYVTAR", xbase::Type::kChar, 8, 0}};
    auto t = Table::Create(path, narrow);
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE((*t)->Append().ok());
    ASSERT_TRUE((*t)->Put("CEGNEV", Value(H("Árvíztűrő Kft."))).ok());
    ASSERT_TRUE((*t)->Close().ok());
  }
  // The whole file's bytes, so the check below proves the table was not touched at all.
  auto bytes = [&] {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  const std::string original = bytes();

  // `ready` carries one byte from the child once it holds the table ('y' opened, 'n' not); `done`
  // carries one byte from the parent to let the child go.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    close(done[1]);  // so that the read below also ends when the parent goes
    auto held = Table::Open(path);  // shared, as another workstation
    char c = held.ok() ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    pollfd wait_for_parent{done[0], POLLIN, 0};
    poll(&wait_for_parent, 1, 30000);  // never longer than half a minute
    _exit(0);
  }
  close(ready[1]);
  close(done[0]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');

  NoWait waiter;
  ConvertOptions options;
  options.waiter = &waiter;
  // The retry loop pauses between attempts, so the default five attempts give four waits.
  auto converted = ConvertTable(path, LayoutOf("FOKCEG", {2026}), options);
  EXPECT_EQ(converted.status().code(), Code::kSharing);
  EXPECT_EQ(waiter.waits, 4);  // five attempts
  c = 'x';
  (void)!write(done[1], &c, 1);
  int status = 0;
  waitpid(child, &status, 0);
  // The failed conversion must leave the table byte for byte as it was, with neither a new table
  // nor a journal beside it.
  EXPECT_EQ(bytes(), original);
  EXPECT_FALSE(fs::exists(dir / "XOKCEG.dbf"));
  EXPECT_FALSE(fs::exists(dir / "FOKCEG.stk"));
}

}  // namespace
}  // namespace zv::store
