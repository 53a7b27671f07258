// DBF tables: what we write is a genuine dBASE table, what others wrote we
// read, and damaged files are refused cleanly.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "tests/support/testing.h"
#include "util/date.h"
#include "util/decimal.h"
#include "xbase/dbf_test_support.h"
#include "xbase/table.h"
#include "xbase/table_ops.h"

namespace zv::xbase {
namespace {
using ::zv::testing::ReadFile;
using ::zv::testing::WriteFile;

using zv::testing::H;
using zv::testing::TempDir;

Decimal Dec(const char* text) { return *Decimal::Parse(text); }
Date Ymd(int y, int m, int d) { return *Date::FromYmd(y, m, d); }

const std::vector<FieldDef> kLedgerFields = {
    {"FOKSZAM", Type::kChar, 8}, {"SZOVEG", Type::kChar, 30}, {"ERTEK", Type::kNumeric, 14, 2},
    {"DB", Type::kNumeric, 5, 0}, {"DATUM", Type::kDate, 8},    {"LEZAR", Type::kLogical, 1},
};

struct DbfRow {
  std::string fokszam, szoveg;
  const char* ertek;
  int64_t db;
  Date datum;
  bool lezar;
  bool deleted;
};

std::vector<DbfRow> SampleRows() {
  return {
      {"38411", H("Árvíztűrő tükörfúrógép"), "-1234567.89", 42, Ymd(2024, 2, 29), true, false},
      {"4541", H("Szállító ŐÜ"), "0", 0, Date(), false, true},
      {"911", "it's \"quoted\"", "999999999.99", -9999, Ymd(1999, 12, 31), false, false},
      {"", "", "0.01", 1, Ymd(2000, 1, 1), true, true},
  };
}

void FillTable(Table& t, const std::vector<DbfRow>& rows) {
  for (const DbfRow& r : rows) {
    ASSERT_TRUE(t.Append().ok());
    ASSERT_TRUE(t.Put("FOKSZAM", Value(r.fokszam)).ok());
    ASSERT_TRUE(t.Put("szoveg", Value(r.szoveg)).ok());
    ASSERT_TRUE(t.Put("ERTEK", Value(Dec(r.ertek))).ok());
    ASSERT_TRUE(t.Put("DB", Value::Int(r.db)).ok());
    ASSERT_TRUE(t.Put("DATUM", Value(r.datum)).ok());
    ASSERT_TRUE(t.Put("LEZAR", Value(r.lezar)).ok());
    if (r.deleted) {
      ASSERT_TRUE(t.Delete().ok());
    }
  }
}

TEST(DbfTable, WritesWhatItReadsBackAndTheOracleAgrees) {
  TempDir dir;
  const auto path = dir / "fkforw24.dbf";
  {
    auto t = Table::Create(path, kLedgerFields);
    ASSERT_TRUE(t.ok()) << t.status().ToString();
    FillTable(**t, SampleRows());
    ASSERT_TRUE((*t)->Close().ok());
  }
  auto t = Table::Open(path);
  ASSERT_TRUE(t.ok()) << t.status().ToString();
  EXPECT_EQ((*t)->header().version, 0x03);
  EXPECT_EQ((*t)->header().code_page, 0x64);
  ASSERT_EQ((*t)->RecCount(), 4u);
  const auto rows = SampleRows();
  for (uint32_t r = 1; r <= 4; ++r) {
    ASSERT_TRUE((*t)->Go(r).ok());
    const DbfRow& want = rows[r - 1];
    std::string fok = want.fokszam;
    fok.resize(8, ' ');
    EXPECT_EQ((*t)->Get("FOKSZAM")->str(), fok);
    EXPECT_EQ((*t)->Get("ERTEK")->num(), Dec(want.ertek));
    EXPECT_EQ((*t)->Get("DB")->num(), Decimal::FromInt(want.db));
    EXPECT_EQ((*t)->Get("DATUM")->date(), want.datum);
    EXPECT_EQ((*t)->Get("LEZAR")->logical(), want.lezar);
    EXPECT_EQ((*t)->Deleted(), want.deleted);
  }
  // Last byte is the end-of-file mark.
  ASSERT_TRUE((*t)->Close().ok());
  const std::string bytes = ReadFile(path);
  EXPECT_EQ(bytes.back(), '\x1A');
  EXPECT_EQ(bytes.size(), 32u + 6 * 32 + 1 + 4 * (1 + 8 + 30 + 14 + 5 + 8 + 1) + 1);

  ZV_REQUIRE_ORACLES(oracles);
  testing::ExpectOracleAgrees(oracles, path);
}

TEST(DbfTable, FieldsAreFoundByNameWhateverTheCase) {
  TempDir dir;
  auto t = Table::Create(dir / "t.dbf", kLedgerFields);
  ASSERT_TRUE(t.ok());
  const std::string composed = std::string("fok") + "szam";
  EXPECT_EQ((*t)->FieldIndex(composed), 0);
  EXPECT_EQ((*t)->FieldIndex(" Ertek  "), 2);
  EXPECT_EQ((*t)->FieldIndex("LEZ"), -1);
  EXPECT_EQ((*t)->Get("NINCS").status().code(), Code::kNotFound);
  // The structure reads back as the list it was made from.
  ASSERT_EQ((*t)->fields().size(), kLedgerFields.size());
  for (size_t i = 0; i < kLedgerFields.size(); ++i) EXPECT_EQ((*t)->fields()[i], kLedgerFields[i]);
}

TEST(DbfTable, BadAssignmentsAreRefusedAndLeaveTheRecord) {
  TempDir dir;
  auto t = Table::Create(dir / "t.dbf", kLedgerFields);
  ASSERT_TRUE(t.ok());
  ASSERT_TRUE((*t)->Append().ok());
  ASSERT_TRUE((*t)->Put("ERTEK", Value(Dec("12.5"))).ok());
  struct Case {
    const char* field;
    Value value;
  } cases[] = {
      {"ERTEK", Value(Dec("123456789012.5"))},  // does not fit N 14.2
      {"DB", Value::Int(123456)},               // does not fit N 5
      {"ERTEK", Value("12")},                   // text into a number
      {"DATUM", Value(true)},
      {"LEZAR", Value(Dec("1"))},
  };
  for (const auto& c : cases) {
    Status s = (*t)->Put(c.field, c.value);
    EXPECT_EQ(s.code(), Code::kBadInput) << c.field;
    EXPECT_NE(s.message().find(c.field), std::string::npos) << s.message();
  }
  EXPECT_EQ((*t)->Get("ERTEK")->num(), Dec("12.5"));
  // Text longer than the field is cut, as REPLACE does.
  ASSERT_TRUE((*t)->Put("FOKSZAM", Value("1234567890")).ok());
  EXPECT_EQ((*t)->Get("FOKSZAM")->str(), "12345678");
  // The end position is blank and cannot be written.
  ASSERT_TRUE((*t)->Go(2).ok());
  EXPECT_TRUE((*t)->at_end());
  EXPECT_EQ((*t)->Get("DB")->num(), Decimal());
  EXPECT_EQ((*t)->Put("DB", Value::Int(1)).code(), Code::kNotFound);
  EXPECT_EQ((*t)->Go(3).code(), Code::kNotFound);
}

TEST(DbfTable, CreateRefusesBadStructures) {
  TempDir dir;
  const std::vector<std::vector<FieldDef>> bad = {
      {},
      {{"1ABC", Type::kChar, 5}},
      {{"NAGYONHOSSZU", Type::kChar, 5}},
      {{"A", Type::kChar, 0}},
      {{"A", Type::kNumeric, 21}},
      {{"A", Type::kNumeric, 4, 3}},
      {{"A", Type::kDate, 6}},
      {{"A", Type::kChar, 5}, {"a", Type::kChar, 3}},
  };
  for (const auto& fields : bad) {
    auto t = Table::Create(dir / "bad.dbf", fields);
    EXPECT_EQ(t.status().code(), Code::kBadInput) << (fields.empty() ? "" : fields[0].name);
  }
}

// A table of the sample rows `times` over.
void MakeSampleTable(const std::filesystem::path& path, int times) {
  auto t = Table::Create(path, kLedgerFields);
  ASSERT_TRUE(t.ok());
  for (int i = 0; i < times; ++i) FillTable(**t, SampleRows());
  ASSERT_TRUE((*t)->Close().ok());
}

// The records of a table as the next open sees them, deletion marks too.
std::vector<std::string> Dump(const std::filesystem::path& path) {
  std::vector<std::string> out;
  auto t = Table::Open(path);
  EXPECT_TRUE(t.ok()) << t.status().ToString();
  if (!t.ok()) return out;
  for (uint32_t r = 1; r <= (*t)->RecCount(); ++r) {
    EXPECT_TRUE((*t)->Go(r).ok()) << r;
    out.emplace_back((*t)->RawRecord());
  }
  return out;
}

// A pack ended by a crash at every change it makes: the next open finds
// the table whole, before or after, and packing again runs through and
// leaves nothing beside the table.
TEST(DbfTable, PackKilledAtAnyChangeLeavesTheTableBeforeOrAfter) {
  TempDir dir;
  const auto path = dir / "t.dbf";
  MakeSampleTable(path, 2);
  const std::string before_bytes = ReadFile(path);
  const std::vector<std::string> before = Dump(path);
  auto pack = [&]() -> Status {
    ZV_ASSIGN_OR_RETURN(auto t, Table::Open(path, {.exclusive = true}));
    ZV_RETURN_IF_ERROR(t->Pack());
    return t->Close();
  };
  auto reset = [&] {
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directory(dir.path());
    WriteFile(path, before_bytes);
  };
  ASSERT_TRUE(pack().ok());
  const std::vector<std::string> after = Dump(path);
  ASSERT_EQ(after.size(), 4u);
  int kept = 0, packed = 0;
  const uint64_t changes = zv::testing::KillAtEveryChange(reset, pack, [&](uint64_t n) {
    const std::vector<std::string> now = Dump(path);
    ASSERT_TRUE(now == before || now == after) << "change " << n;
    (now == before ? kept : packed) += 1;
    ASSERT_TRUE(pack().ok()) << "change " << n;
    EXPECT_EQ(Dump(path), after) << "change " << n;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) EXPECT_EQ(e.path(), path) << n;
  });
  EXPECT_GT(changes, 3u);
  EXPECT_GT(kept, 0);
  EXPECT_GT(packed, 0);
}

TEST(DbfTable, PackAndZapNeedTheTableAlone) {
  TempDir dir;
  const auto path = dir / "t.dbf";
  MakeSampleTable(path, 1);
  {
    auto shared = Table::Open(path);
    ASSERT_TRUE(shared.ok());
    EXPECT_EQ((*shared)->Pack().code(), Code::kUnsupported);
    EXPECT_EQ((*shared)->Zap().code(), Code::kUnsupported);
  }
  auto t = Table::Open(path, {.exclusive = true});
  ASSERT_TRUE(t.ok());
  ASSERT_TRUE((*t)->Pack().ok());
  EXPECT_EQ((*t)->RecCount(), 2u);
  ASSERT_TRUE((*t)->Go(2).ok());
  EXPECT_EQ((*t)->Get("DB")->num(), Decimal::FromInt(-9999));
  // Nothing stays beside the table.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) EXPECT_EQ(e.path(), path);
  // Appending after a pack continues behind the kept records.
  ASSERT_TRUE((*t)->Append().ok());
  ASSERT_TRUE((*t)->Put("FOKSZAM", Value("X")).ok());
  ASSERT_TRUE((*t)->Close().ok());
  if (auto oracles = zv::testing::OraclesDir()) {
    testing::ExpectOracleAgrees(*oracles, path);
    EXPECT_EQ(testing::OracleDump(*oracles, path).records.size(), 3u);
  }
  t = Table::Open(path, {.exclusive = true});
  ASSERT_TRUE(t.ok());
  ASSERT_TRUE((*t)->Zap().ok());
  EXPECT_EQ((*t)->RecCount(), 0u);
  EXPECT_TRUE((*t)->at_end());
  ASSERT_TRUE((*t)->Close().ok());
  const std::string bytes = ReadFile(path);
  EXPECT_EQ(bytes.size(), 32u + 6 * 32 + 1 + 1);
}

// Appends to an exclusive table are written behind; everything must be there
// after the close, and readable before it.
TEST(DbfTable, ManyAppendsInOneSession) {
  TempDir dir;
  const auto path = dir / "t.dbf";
  constexpr int kRows = 20000;
  {
    auto t = Table::Create(path, {{"N", Type::kNumeric, 8, 0}, {"S", Type::kChar, 40}});
    ASSERT_TRUE(t.ok());
    for (int i = 1; i <= kRows; ++i) {
      ASSERT_TRUE((*t)->Append().ok());
      ASSERT_TRUE((*t)->Put(0, Value::Int(i)).ok());
    }
    ASSERT_TRUE((*t)->Go(12345).ok());
    EXPECT_EQ((*t)->Get(0)->num(), Decimal::FromInt(12345));
    ASSERT_TRUE((*t)->Go(kRows).ok());
    EXPECT_EQ((*t)->Get(0)->num(), Decimal::FromInt(kRows));
  }
  auto t = Table::Open(path);
  ASSERT_TRUE(t.ok());
  ASSERT_EQ((*t)->RecCount(), static_cast<uint32_t>(kRows));
  EXPECT_EQ((*t)->header().record_count, static_cast<uint32_t>(kRows));
  for (uint32_t r = 1; r <= kRows; ++r) {
    ASSERT_TRUE((*t)->Scan(r).ok());
    ASSERT_EQ((*t)->Get(0)->num(), Decimal::FromInt(r));
  }
}

class RecordingObserver : public TableObserver {
 public:
  Status OnRecordWritten(Table& table, uint32_t recno, std::string_view before, std::string_view after) override {
    std::string b = before.empty() ? "-" : std::string(table.FieldValue(before, 0)->str());
    events.push_back(std::to_string(recno) + ":" + b + ">" + table.FieldValue(after, 0)->str());
    return Status::Ok();
  }
  Status OnTableRewritten(Table&) override {
    events.push_back("rewritten");
    return Status::Ok();
  }
  std::vector<std::string> events;
};

TEST(DbfTable, ObserversSeeEveryWrite) {
  TempDir dir;
  for (bool exclusive : {true, false}) {
    auto t = Table::Create(dir / "t.dbf", {{"K", Type::kChar, 2}}, {.exclusive = exclusive});
    ASSERT_TRUE(t.ok());
    RecordingObserver obs;
    (*t)->AddObserver(&obs);
    ASSERT_TRUE((*t)->Append().ok());
    ASSERT_TRUE((*t)->Put(0, Value("AA")).ok());
    ASSERT_TRUE((*t)->Append().ok());  // writes record 1 first
    ASSERT_TRUE((*t)->Put(0, Value("BB")).ok());
    ASSERT_TRUE((*t)->Commit().ok());
    ASSERT_TRUE((*t)->LockRecord(1).ok());
    ASSERT_TRUE((*t)->Go(1).ok());
    ASSERT_TRUE((*t)->Put(0, Value("CC")).ok());
    ASSERT_TRUE((*t)->UnlockAll().ok());
    EXPECT_EQ(obs.events, (std::vector<std::string>{"1:->AA", "2:->BB", "1:AA>CC"})) << exclusive;
    if (exclusive) {
      ASSERT_TRUE((*t)->Zap().ok());
      EXPECT_EQ(obs.events.back(), "rewritten");
    }
    ASSERT_TRUE((*t)->Close().ok());
  }
}

// ---------------------------------------------------------------- other writers

TEST(DbfForeign, ReadsTheReferenceTables) {
  ZV_REQUIRE_ORACLES(oracles);
  for (const char* rel : {"fixtures/n3000/ref_gl.dbf", "fixtures/n3000/trail.dbf", "fixtures/n20000/ref_gl.dbf",
                          "samples/rooms.dbf"}) {
    SCOPED_TRACE(rel);
    const auto path = oracles / rel;
    auto t = Table::Open(path, {.read_only = true});
    ASSERT_TRUE(t.ok()) << t.status().ToString();
    EXPECT_TRUE((*t)->header().IsCp852());  // no mark: the system's own code page
    testing::ExpectOracleAgrees(oracles, path);
  }
  // Spot check: a Hungarian text arrives as code page 852 bytes.
  auto t = Table::Open(oracles / "fixtures/n3000/ref_gl.dbf", {.read_only = true});
  ASSERT_TRUE(t.ok());
  ASSERT_TRUE((*t)->Go(3).ok());
  EXPECT_EQ((*t)->Get("DESCR")->str().substr(0, 8), H("ÁFA őrző"));
  EXPECT_EQ((*t)->Get("AMOUNT")->num(), Dec("-7670558.66"));
  EXPECT_EQ((*t)->Get("VDATE")->date(), Ymd(2024, 3, 12));
}

std::string Hex(const std::string& bytes) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// Perl's XBase writes a table (and appends to one of ours); we read it all.
TEST(DbfForeign, ReadsTablesWrittenByPerlXBase) {
  if (zv::testing::RunProgram({"perl", "-MXBase", "-e", "1"}) != 0) GTEST_SKIP() << "Perl XBase is not installed";
  TempDir dir;
  const auto path = dir / "perl.dbf";
  const std::string script = R"(
    use XBase;
    my ($file, $hex) = @ARGV;
    my $t = XBase->create(name => $file,
        field_names => ['NEV', 'OSSZEG', 'DATUM', 'OK'], field_types => ['C', 'N', 'D', 'L'],
        field_lengths => [20, 12, 8, 1], field_decimals => [0, 2, 0, 0]) or die XBase->errstr;
    $t->set_record(0, pack('H*', $hex), -1234.5, '20240229', 1) or die $t->errstr;
    $t->set_record(1, 'second', 0.07, '', 0) or die $t->errstr;
    $t->set_record(2, 'gone', 3, '19991231', 1) or die $t->errstr;
    $t->delete_record(2) or die $t->errstr;
    $t->close;
  )";
  ASSERT_EQ(zv::testing::RunProgram({"perl", "-e", script, path.string(), Hex(H("Őrült Ügyfél"))}), 0);
  auto t = Table::Open(path);
  ASSERT_TRUE(t.ok()) << t.status().ToString();
  ASSERT_EQ((*t)->RecCount(), 3u);
  EXPECT_EQ((*t)->Get("NEV")->str().substr(0, 12), H("Őrült Ügyfél"));
  EXPECT_EQ((*t)->Get("OSSZEG")->num(), Dec("-1234.50"));
  EXPECT_EQ((*t)->Get("DATUM")->date(), Ymd(2024, 2, 29));
  EXPECT_TRUE((*t)->Get("OK")->logical());
  ASSERT_TRUE((*t)->Go(2).ok());
  EXPECT_EQ((*t)->Get("OSSZEG")->num(), Dec("0.07"));
  EXPECT_TRUE((*t)->Get("DATUM")->date().empty());
  EXPECT_FALSE((*t)->Get("OK")->logical());
  ASSERT_TRUE((*t)->Go(3).ok());
  EXPECT_TRUE((*t)->Deleted());
  ASSERT_TRUE((*t)->Close().ok());

  // Mixed edits: Perl appends to a table we wrote, we read every row.
  const auto ours = dir / "ours.dbf";
  {
    auto w = Table::Create(ours, kLedgerFields);
    ASSERT_TRUE(w.ok());
    FillTable(**w, SampleRows());
  }
  const std::string append = R"(
    use XBase;
    my $t = XBase->new($ARGV[0]) or die XBase->errstr;
    for my $i (1..3) { $t->set_record($t->last_record + 1, "P$i", "perl $i", $i * 1.25, $i, '20240101', 0) or die $t->errstr; }
    $t->close;
  )";
  ASSERT_EQ(zv::testing::RunProgram({"perl", "-e", append, ours.string()}), 0);
  auto back = Table::Open(ours);
  ASSERT_TRUE(back.ok()) << back.status().ToString();
  ASSERT_EQ((*back)->RecCount(), 7u);
  ASSERT_TRUE((*back)->Go(7).ok());
  EXPECT_EQ((*back)->Get("SZOVEG")->str().substr(0, 6), "perl 3");
  EXPECT_EQ((*back)->Get("ERTEK")->num(), Dec("3.75"));
  ASSERT_TRUE((*back)->Close().ok());
  ZV_REQUIRE_ORACLES(oracles);
  testing::ExpectOracleAgrees(oracles, ours);
}

// ---------------------------------------------------------------- damage

std::string SmallTableBytes(const TempDir& dir) {
  const auto path = dir / "good.dbf";
  {
    auto t = Table::Create(path, kLedgerFields);
    EXPECT_TRUE(t.ok());
    FillTable(**t, SampleRows());
  }
  return ReadFile(path);
}

// Opens the table and reads every field of every record; returns the first
// failure.
Status ReadEverything(const std::filesystem::path& path) {
  auto t = Table::Open(path);
  if (!t.ok()) return t.status();
  for (uint32_t r = 1; r <= (*t)->RecCount(); ++r) {
    ZV_RETURN_IF_ERROR((*t)->Go(r));
    for (int i = 0; i < (*t)->field_count(); ++i) ZV_RETURN_IF_ERROR((*t)->Get(i).status());
  }
  return (*t)->Close();
}

TEST(DbfDamage, GarbledFilesAreCorruptNamedAndUntouched) {
  TempDir dir;
  const std::string good = SmallTableBytes(dir);
  const size_t hlen = 32 + 6 * 32 + 1;
  const size_t rlen = 67;
  auto with = [&](size_t at, std::string bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"cut inside the fixed header", good.substr(0, 20)},
      {"cut inside the field list", good.substr(0, 100)},
      {"cut inside the records", good.substr(0, hlen + rlen + 10)},
      {"unknown version", with(0, "\x07")},
      {"header length too small", with(8, std::string("\x10\x00", 2))},
      {"header length beyond the file", with(8, std::string("\xFF\x7F", 2))},
      {"record length does not match", with(10, std::string("\x10\x00", 2))},
      {"field type garbled", with(32 + 11, "\x01")},
      {"field width zero", with(32 + 16, std::string("\x00", 1))},
      {"date field of width 5", with(32 + 4 * 32 + 16, "\x05")},
      {"field name empty", with(32, std::string(11, '\0'))},
      {"record count beyond the file", with(4, "\x50")},
      {"deletion flag garbled", with(hlen + rlen, "X")},
      {"number garbled", with(hlen + 1 + 8 + 30, "12x4")},
      {"date garbled", with(hlen + 1 + 8 + 30 + 14 + 5, "2024133")},
      {"logical garbled", with(hlen + rlen - 1, "Z")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = dir / "bad.dbf";
    WriteFile(path, c.bytes);
    Status s = ReadEverything(path);
    EXPECT_EQ(s.code(), Code::kCorrupt) << s.ToString();
    EXPECT_NE(s.message().find("bad.dbf"), std::string::npos) << s.message();
    EXPECT_EQ(ReadFile(path), c.bytes) << "the file was changed";
  }
  // An unknown field type that is a letter is "not handled", not "garbled".
  WriteFile(dir / "memo.dbf", with(32 + 11, "M"));
  EXPECT_EQ(ReadEverything(dir / "memo.dbf").code(), Code::kUnsupported);
}

// Random damage never crashes and never writes; only kCorrupt or
// kUnsupported come back (or success when the damage hit plain data).
TEST(DbfDamage, RandomMutationsAreHandled) {
  TempDir dir;
  const std::string good = SmallTableBytes(dir);
  std::mt19937 rng(20240229);
  const auto path = dir / "mut.dbf";
  for (int i = 0; i < 400; ++i) {
    std::string s = good;
    const int flips = 1 + static_cast<int>(rng() % 4);
    for (int f = 0; f < flips; ++f) s[rng() % s.size()] = static_cast<char>(rng() % 256);
    if (rng() % 5 == 0) s.resize(rng() % s.size());
    WriteFile(path, s);
    Status st = ReadEverything(path);
    EXPECT_TRUE(st.ok() || st.code() == Code::kCorrupt || st.code() == Code::kUnsupported) << st.ToString();
    if (!st.ok()) {
      ASSERT_EQ(ReadFile(path), s) << "the file was changed by a failed read";
    }
  }
}

// ---------------------------------------------------------------- copies and files

TEST(DbfCopy, AppendFromMatchesFieldsByName) {
  TempDir dir;
  auto src = Table::Create(dir / "src.dbf", kLedgerFields);
  ASSERT_TRUE(src.ok());
  FillTable(**src, SampleRows());
  ASSERT_TRUE((*src)->Go(3).ok());
  // Another layout: reordered, a wider text, a narrower number, a missing
  // field, a new field, and a field whose type changed (DB becomes text).
  const std::vector<FieldDef> target_fields = {
      {"ERTEK", Type::kNumeric, 15, 2}, {"SZOVEG", Type::kChar, 40}, {"FOKSZAM", Type::kChar, 3},
      {"UJ", Type::kChar, 4},          {"DB", Type::kChar, 6},      {"DATUM", Type::kDate, 8},
  };
  struct Case {
    DeletedRecords deleted;
    std::vector<std::string> fokszam;
    std::vector<bool> marks;
  } cases[] = {
      {DeletedRecords::kSkip, {"384", "911"}, {false, false}},
      {DeletedRecords::kCopyLive, {"384", "454", "911", "   "}, {false, false, false, false}},
      {DeletedRecords::kCopyMarked, {"384", "454", "911", "   "}, {false, true, false, true}},
  };
  for (const auto& c : cases) {
    auto dst = Table::Create(dir / "dst.dbf", target_fields);
    ASSERT_TRUE(dst.ok());
    CopyOptions opt;
    opt.deleted = c.deleted;
    auto n = AppendFrom(**dst, **src, opt);
    ASSERT_TRUE(n.ok()) << n.status().ToString();
    ASSERT_EQ(*n, c.fokszam.size());
    for (uint32_t r = 1; r <= *n; ++r) {
      ASSERT_TRUE((*dst)->Go(r).ok());
      EXPECT_EQ((*dst)->Get("FOKSZAM")->str(), c.fokszam[r - 1]);
      EXPECT_EQ((*dst)->Deleted(), c.marks[r - 1]);
      EXPECT_EQ((*dst)->Get("UJ")->str(), "    ");
    }
    ASSERT_TRUE((*dst)->Go(1).ok());
    EXPECT_EQ((*dst)->Get("ERTEK")->num(), Dec("-1234567.89"));
    EXPECT_EQ((*dst)->Get("SZOVEG")->str().substr(0, 22), H("Árvíztűrő tükörfúrógép"));
    EXPECT_EQ((*dst)->Get("DB")->str(), "42    ");
    EXPECT_EQ((*dst)->Get("DATUM")->date(), Ymd(2024, 2, 29));
  }
  EXPECT_EQ((*src)->recno(), 3u);  // the source stays where it was

  // A condition picks records; a number that does not fit stops the copy
  // with the record named.
  auto dst = Table::Create(dir / "cond.dbf", kLedgerFields);
  ASSERT_TRUE(dst.ok());
  CopyOptions opt;
  opt.condition = [](Table& s) -> Result<bool> { return s.Get("LEZAR")->logical(); };
  auto n = AppendFrom(**dst, **src, opt);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 1u);  // the other true one is deleted
  auto narrow = Table::Create(dir / "narrow.dbf", {{"ERTEK", Type::kNumeric, 6, 2}});
  ASSERT_TRUE(narrow.ok());
  auto fail = AppendFrom(**narrow, **src);
  EXPECT_EQ(fail.status().code(), Code::kBadInput);
  EXPECT_NE(fail.status().message().find("record 1"), std::string::npos) << fail.status().message();
}

TEST(DbfCopy, CopyToMakesAGenuineTable) {
  TempDir dir;
  auto src = Table::Create(dir / "src.dbf", kLedgerFields);
  ASSERT_TRUE(src.ok());
  FillTable(**src, SampleRows());
  CopyOptions marked;
  marked.deleted = DeletedRecords::kCopyMarked;
  auto n = CopyTo(**src, dir / "copy.dbf", marked, {"SZOVEG", "ERTEK", "LEZAR"});
  ASSERT_TRUE(n.ok()) << n.status().ToString();
  EXPECT_EQ(*n, 4u);
  auto t = Table::Open(dir / "copy.dbf");
  ASSERT_TRUE(t.ok());
  EXPECT_EQ((*t)->field_count(), 3);
  EXPECT_EQ((*t)->field(0).name, "SZOVEG");
  ZV_REQUIRE_ORACLES(oracles);
  testing::ExpectOracleAgrees(oracles, dir / "copy.dbf");
}

TEST(DbfFiles, RenameAndDeleteCarryTheMemoFile) {
  TempDir dir;
  { ASSERT_TRUE(Table::Create(dir / "old.dbf", kLedgerFields).ok()); }
  WriteFile(dir / "OLD.DBT", "memo");
  WriteFile(dir / "old.fpt", "memo2");
  WriteFile(dir / "other.dbt", "not ours");
  ASSERT_TRUE(RenameTable(dir / "old.dbf", dir / "new.dbf").ok());
  EXPECT_TRUE(std::filesystem::exists(dir / "new.dbf"));
  EXPECT_TRUE(std::filesystem::exists(dir / "new.DBT"));
  EXPECT_TRUE(std::filesystem::exists(dir / "new.fpt"));
  EXPECT_FALSE(std::filesystem::exists(dir / "OLD.DBT"));
  EXPECT_TRUE(std::filesystem::exists(dir / "other.dbt"));

  { ASSERT_TRUE(Table::Create(dir / "taken.dbf", kLedgerFields).ok()); }
  EXPECT_EQ(RenameTable(dir / "new.dbf", dir / "taken.dbf").code(), Code::kExists);
  {
    auto open = Table::Open(dir / "new.dbf");  // somebody works in it
    ASSERT_TRUE(open.ok());
    EXPECT_EQ(RenameTable(dir / "new.dbf", dir / "x.dbf").code(), Code::kSharing);
    EXPECT_EQ(DeleteTable(dir / "new.dbf").code(), Code::kSharing);
  }
  ASSERT_TRUE(DeleteTable(dir / "new.dbf").ok());
  EXPECT_FALSE(std::filesystem::exists(dir / "new.dbf"));
  EXPECT_FALSE(std::filesystem::exists(dir / "new.DBT"));
  EXPECT_FALSE(std::filesystem::exists(dir / "new.fpt"));
  EXPECT_EQ(DeleteTable(dir / "new.dbf").code(), Code::kNotFound);
}

}  // namespace
}  // namespace zv::xbase
