// Index orders of work areas: building over a table, walking and seeking,
// keeping every open index current on writes, also from two processes.
#include "xbase/index.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "tests/support/testing.h"
#include "util/decimal.h"
#include "util/text.h"
#include "xbase/cdx_key.h"
#include "xbase/dbf_format.h"
#include "xbase/workarea.h"

namespace zv::xbase {
namespace {

namespace fs = std::filesystem;
using zv::testing::TempDir;

const std::vector<FieldDef> kFields = {{"HONAP", Type::kChar, 2},     {"SORSZ", Type::kChar, 6},
                                       {"DATUM", Type::kDate, 8},     {"OSSZEG", Type::kNumeric, 14, 2},
                                       {"FOKSZ", Type::kChar, 8},     {"SZOVEG", Type::kChar, 20}};

struct Row {
  std::string honap, sorsz, foksz, szoveg;
  Date datum;
  int64_t cents = 0;
};

Row RandomRow(std::mt19937& rng, int serial) {
  Row r;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", static_cast<int>(rng() % 12) + 1);
  r.honap = buf;
  std::snprintf(buf, sizeof buf, "%06d", serial);
  r.sorsz = buf;
  static const char* kAccounts[] = {"311", "381", "384", "454", "466", "467", "5211", "9111", "8611", "1411"};
  r.foksz = kAccounts[rng() % 10];
  r.datum = *Date::FromYmd(2026, static_cast<int>(rng() % 12) + 1, static_cast<int>(rng() % 28) + 1);
  if (rng() % 10 == 0) r.datum = Date();  // empty dates sort first
  r.cents = static_cast<int64_t>(rng() % 2000001) - 1000000;
  r.szoveg = "tetel " + std::to_string(rng() % 500);
  return r;
}

Status PutRow(WorkArea& a, const Row& r) {
  ZV_RETURN_IF_ERROR(a.Put("HONAP", Value(r.honap)));
  ZV_RETURN_IF_ERROR(a.Put("SORSZ", Value(r.sorsz)));
  ZV_RETURN_IF_ERROR(a.Put("DATUM", Value(r.datum)));
  ZV_RETURN_IF_ERROR(a.Put("OSSZEG", Value(Decimal::FromUnits(r.cents, 2))));
  ZV_RETURN_IF_ERROR(a.Put("FOKSZ", Value(r.foksz)));
  return a.Put("SZOVEG", Value(r.szoveg));
}

IndexDef Key(std::string key, std::string for_condition = "", bool descending = false) {
  IndexDef def;
  def.key = std::move(key);
  def.for_condition = std::move(for_condition);
  def.descending = descending;
  return def;
}

// The indexes under test and, independently of the expression engine, the
// key each record should have in them.
struct Def {
  const char* file;
  IndexDef def;
  Type type;
  bool plain_field;  // the key is one field: the Perl reader compares values
};

std::vector<Def> Defs() {
  return {
      {"fkfw1.cdx", Key("honap+sorsz"), Type::kChar, false},
      {"fkfsz.cdx", Key("FOKSZ", "", true), Type::kChar, true},
      {"fkosz.cdx", Key("osszeg"), Type::kNumeric, true},
      {"fkdat.cdx", Key("DATUM", "OSSZEG > 0"), Type::kDate, false},
      {"fkdsz.cdx", Key("foksz+Dtos(datum)+sorsz"), Type::kChar, false},
  };
}

// (key, recno) of every record in the table's bytes, in walk order.
std::vector<std::pair<std::string, uint32_t>> Expected(Table& t, const Def& d) {
  std::vector<std::pair<std::string, uint32_t>> out;
  const uint32_t n = t.RecCount();
  for (uint32_t r = 1; r <= n; ++r) {
    EXPECT_TRUE(t.Go(r).ok());
    auto field = [&](const char* name) { return t.RawField(t.FieldIndex(name)); };
    auto num = t.Get("OSSZEG");
    const Decimal amount = num->num();
    std::string key;
    const std::string f(d.file);
    if (f == "fkfw1.cdx") {
      key = std::string(field("HONAP")) + std::string(field("SORSZ"));
    } else if (f == "fkfsz.cdx") {
      key = std::string(field("FOKSZ"));
    } else if (f == "fkosz.cdx") {
      key = EncodeDoubleKey(DecimalToDouble(amount));
    } else if (f == "fkdat.cdx") {
      if (!(amount > Decimal())) continue;
      const Date date = t.Get("DATUM")->date();
      key = EncodeDoubleKey(date.empty() ? 0.0 : static_cast<double>(date.Julian()));
    } else {
      key = std::string(field("FOKSZ")) + std::string(field("DATUM")) + std::string(field("SORSZ"));
    }
    out.emplace_back(key, r);
  }
  std::sort(out.begin(), out.end());
  if (d.def.descending) std::reverse(out.begin(), out.end());
  return out;
}

// The tag's own entries in walk order.
std::vector<std::pair<std::string, uint32_t>> TagEntries(CdxTag& tag) {
  std::vector<std::pair<std::string, uint32_t>> out;
  auto on = tag.First();
  EXPECT_TRUE(on.ok());
  while (on.ok() && *on) {
    out.emplace_back(tag.key(), tag.recno());
    on = tag.Next();
  }
  EXPECT_TRUE(on.ok()) << on.status().ToString();
  return out;
}

std::vector<uint32_t> Recnos(const std::vector<std::pair<std::string, uint32_t>>& entries) {
  std::vector<uint32_t> out;
  for (const auto& e : entries) out.push_back(e.second);
  return out;
}

std::vector<uint32_t> WalkArea(WorkArea& a, bool forward = true) {
  std::vector<uint32_t> seen;
  EXPECT_TRUE((forward ? a.GoTop() : a.GoBottom()).ok());
  while (forward ? !a.Eof() : !a.Bof()) {
    seen.push_back(a.recno());
    Status s = a.Skip(forward ? 1 : -1);
    EXPECT_TRUE(s.ok()) << s.ToString();
    if (!s.ok() || seen.size() > 100000) break;
  }
  return seen;
}

IndexOrder* OrderOf(WorkArea& a, int number) {
  EXPECT_TRUE(a.SetOrder(number).ok());
  return dynamic_cast<IndexOrder*>(a.order());
}

// Every open index of the area holds exactly the keys of the records.
void ExpectIndexesCurrent(WorkArea& a, const std::vector<int>& numbers) {
  const std::vector<Def> defs = Defs();
  for (size_t i = 0; i < numbers.size(); ++i) {
    SCOPED_TRACE(defs[i].file);
    IndexOrder* order = OrderOf(a, numbers[i]);
    ASSERT_NE(order, nullptr);
    EXPECT_TRUE(order->tag().Verify().ok()) << order->tag().Verify().ToString();
    const auto want = Expected(*a.table(), defs[i]);
    EXPECT_TRUE(TagEntries(order->tag()) == want);
    EXPECT_EQ(WalkArea(a), Recnos(want));
  }
}

class IndexTest : public ::testing::Test {
 protected:
  // A table of n random rows, written exclusively.
  fs::path MakeTable(int n, uint32_t seed = 1) {
    const fs::path path = dir_ / "fkfw.dbf";
    auto t = Table::Create(path, kFields);
    EXPECT_TRUE(t.ok());
    EXPECT_TRUE((*t)->Close().ok());
    Workspace ws;
    EXPECT_TRUE(ws.Use(path, "", {.exclusive = true}).ok());
    std::mt19937 rng(seed);
    for (int i = 1; i <= n; ++i) {
      EXPECT_TRUE(ws.Append().ok());
      EXPECT_TRUE(PutRow(ws.Current(), RandomRow(rng, i)).ok());
    }
    EXPECT_TRUE(ws.CloseAll().ok());
    return path;
  }

  // Opens (or creates) every index of Defs() in the current area.
  std::vector<int> OpenAll(WorkArea& a, bool create) {
    std::vector<int> numbers;
    for (const Def& d : Defs()) {
      auto n = create ? a.CreateIndex(dir_ / d.file, d.def) : a.OpenIndex(dir_ / d.file);
      EXPECT_TRUE(n.ok()) << d.file << ": " << n.status().ToString();
      numbers.push_back(n.ok() ? *n : 0);
    }
    return numbers;
  }

  TempDir dir_;
};

TEST_F(IndexTest, BuiltIndexesWalkInKeyOrderAndPassTheOutsideReaders) {
  const fs::path dbf = MakeTable(6000);
  Workspace ws;
  ASSERT_TRUE(ws.Use(dbf, "", {}).ok());
  WorkArea& a = ws.Current();
  std::vector<uint64_t> progress;
  std::vector<Def> defs = Defs();
  defs[0].def.progress = [&](uint64_t done, uint64_t total) {
    EXPECT_EQ(total, 6000u);
    progress.push_back(done);
  };
  std::vector<int> numbers;
  for (const Def& d : defs) {
    auto n = a.CreateIndex(dir_ / d.file, d.def);
    ASSERT_TRUE(n.ok()) << d.file << ": " << n.status().ToString();
    numbers.push_back(*n);
  }
  ASSERT_EQ(progress.size(), 60u);
  EXPECT_EQ(progress.front(), 100u);
  EXPECT_EQ(progress.back(), 6000u);
  ExpectIndexesCurrent(a, numbers);

  // Backwards the walk is the exact reverse; the area keeps its record when
  // the order changes.
  auto forward = WalkArea(a);
  auto backward = WalkArea(a, false);
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(forward, backward);

  ZV_REQUIRE_ORACLES(oracles);
  for (const Def& d : defs) {
    SCOPED_TRACE(d.file);
    const fs::path cdx = dir_ / d.file;
    std::string out;
    EXPECT_EQ(::zv::testing::RunProgram(
                  {"/usr/bin/python3", (oracles / "cdx_inspect.py").string(), cdx.string(), "--dbf", dbf.string()},
                  &out),
              0)
        << out;
    std::vector<std::string> perl = {"perl", (oracles / "cdx_keys.pl").string(), cdx.string(),
                                     Upper(fs::path(d.file).stem().string()),
                                     d.type == Type::kChar ? "--type=char" : "--type=num"};
    if (d.def.for_condition.empty()) perl.insert(perl.end(), {"--dbf", dbf.string()});
    if (d.plain_field) perl.insert(perl.end(), {"--field", d.def.key});
    out.clear();
    EXPECT_EQ(::zv::testing::RunProgram(perl, &out), 0) << out;
  }
  // Several levels: 6000 composite keys do not fit two.
  std::string out;
  ASSERT_EQ(::zv::testing::RunProgram(
                {"/usr/bin/python3", (oracles / "cdx_inspect.py").string(), (dir_ / "fkdsz.cdx").string(), "--json"},
                &out),
            0);
  EXPECT_NE(out.find("\"depth\": 3"), std::string::npos) << out.substr(0, 400);
}

// The reference indexes of another engine, through work areas: every tag
// walks as its expected listing says and every key seeks its first record.
TEST(IndexFixtures, ReferenceIndexesWalkAndSeekThroughAWorkArea) {
  ZV_REQUIRE_ORACLES(oracles);
  for (const char* set : {"n3000", "n20000"}) {
    const fs::path dir = oracles / "fixtures" / set;
    for (const char* file : {"gl_acc", "gl_date", "gl_amt", "gl_accd", "gl_descr", "gl_accds", "gl_post"}) {
      SCOPED_TRACE(std::string(set) + "/" + file);
      Workspace ws;
      ASSERT_TRUE(ws.Use(dir / "ref_gl.dbf", "", {.read_only = true}).ok());
      WorkArea& a = ws.Current();
      auto n = a.OpenIndex(dir / (std::string(file) + ".cdx"));
      ASSERT_TRUE(n.ok()) << n.status().ToString();
      ASSERT_TRUE(a.SetOrder(*n).ok());
      std::ifstream in(dir / ("expected_" + std::string(file) + ".txt"));
      ASSERT_TRUE(in) << "no expected listing";
      std::vector<uint32_t> want;
      std::string line;
      while (std::getline(in, line)) {
        const size_t tab = line.rfind('\t');
        if (tab != std::string::npos) want.push_back(static_cast<uint32_t>(std::stoul(line.substr(tab + 1))));
      }
      EXPECT_EQ(WalkArea(a), want);
      // Seek the key of every 97th record of the walk: the first record in
      // index order with that key is found.
      auto* order = dynamic_cast<IndexOrder*>(a.order());
      for (size_t i = 0; i < want.size(); i += 97) {
        ASSERT_TRUE(a.GoTo(want[i]).ok());
        auto key = order->CurrentKey();
        ASSERT_TRUE(key.ok() && key->has_value());
        if (order->info().key_type != Type::kChar) break;  // character keys seek by their text
        const Value seek_value(**key);
        auto found = a.Seek(seek_value, true);
        ASSERT_TRUE(found.ok() && *found) << i;
        size_t first = i;
        while (first > 0) {
          ASSERT_TRUE(a.GoTo(want[first - 1]).ok());
          if (*order->CurrentKey() != *key) break;
          --first;
        }
        ASSERT_TRUE(a.Seek(seek_value, true).ok());
        EXPECT_EQ(a.recno(), want[first]);
      }
    }
  }
  // Keys that differ only after blanks.
  {
    const fs::path dir = oracles / "fixtures" / "n3000";
    Workspace ws;
    ASSERT_TRUE(ws.Use(dir / "trail.dbf", "", {.read_only = true}).ok());
    auto n = ws.Current().OpenIndex(dir / "trail.cdx");
    ASSERT_TRUE(n.ok()) << n.status().ToString();
    ASSERT_TRUE(ws.Current().SetOrder(*n).ok());
    std::ifstream in(dir / "expected_trail.txt");
    std::vector<uint32_t> want;
    std::string line;
    while (std::getline(in, line)) {
      const size_t tab = line.rfind('\t');
      if (tab != std::string::npos) want.push_back(static_cast<uint32_t>(std::stoul(line.substr(tab + 1))));
    }
    EXPECT_EQ(WalkArea(ws.Current()), want);
    auto found = ws.Current().Seek(Value("AB X"), true);
    ASSERT_TRUE(found.ok() && *found);
    EXPECT_EQ(*ws.Current().Get("K"), Value("AB X      "));
  }
  // The multi-tag files: the structural one and an older program's.
  Workspace ws;
  ASSERT_TRUE(ws.Use(oracles / "fixtures" / "n3000" / "ref_gl.dbf", "", {.read_only = true}).ok());
  auto n = ws.Current().OpenIndex(oracles / "fixtures" / "n3000" / "ref_gl.cdx");
  ASSERT_TRUE(n.ok()) << n.status().ToString();
  EXPECT_TRUE(ws.Current().SetOrder("vdate").ok());
  EXPECT_EQ(WalkArea(ws.Current()).size(), 3000u);
  Workspace rooms;
  ASSERT_TRUE(rooms.Use(oracles / "samples" / "rooms.dbf", "", {.read_only = true}).ok());
  auto r = rooms.Current().OpenIndex(oracles / "samples" / "rooms.cdx");
  ASSERT_TRUE(r.ok()) << r.status().ToString();
  EXPECT_EQ(rooms.Current().RecCount() > 0, true);
  for (int i = *r; i < *r + 5; ++i) {
    ASSERT_TRUE(rooms.Current().SetOrder(i).ok()) << i;
    const auto walk = WalkArea(rooms.Current());
    EXPECT_LE(walk.size(), rooms.Current().RecCount());
    std::vector<uint32_t> sorted = walk;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_TRUE(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) << "a record twice in tag " << i;
  }
}

TEST_F(IndexTest, SeeksExactPartialAndSoft) {
  const fs::path dbf = dir_ / "t.dbf";
  ASSERT_TRUE(Table::Create(dbf, {{"K", Type::kChar, 6}, {"N", Type::kNumeric, 6, 1}, {"D", Type::kDate, 8}}).ok());
  Workspace ws;
  ASSERT_TRUE(ws.Use(dbf, "", {.exclusive = true}).ok());
  WorkArea& a = ws.Current();
  const std::vector<std::tuple<std::string, int, int>> rows = {
      {"ALMA", 15, 3}, {"ALMAFA", -20, 1}, {"BARACK", 0, 9}, {"ALMA", 7, 5}, {"CITROM", 250, 2}, {"BAB", 15, 7}};
  for (const auto& [k, n, d] : rows) {
    ASSERT_TRUE(a.Append().ok());
    ASSERT_TRUE(a.Put("K", Value(k)).ok());
    ASSERT_TRUE(a.Put("N", Value(Decimal::FromUnits(n, 1))).ok());
    ASSERT_TRUE(a.Put("D", Value(*Date::FromYmd(2026, 3, d))).ok());
    ASSERT_TRUE(a.table()->UnlockAll().ok());
  }
  auto by_k = a.CreateIndex(dir_ / "tk.cdx", Key("K"));
  auto by_n = a.CreateIndex(dir_ / "tn.cdx", Key("N"));
  auto by_d = a.CreateIndex(dir_ / "td.cdx", Key("D", "", true));
  ASSERT_TRUE(by_k.ok() && by_n.ok() && by_d.ok());

  struct Case {
    int order;
    Value key;
    bool exact;
    bool found;
    uint32_t recno;       // where a plain seek leaves the area (RecCount()+1: the end)
    uint32_t soft_recno;  // where a soft seek does
  };
  const std::vector<Case> cases = {
      {*by_k, Value("ALMA"), true, true, 1, 1},      // exact: the first ALMA in index order
      {*by_k, Value("ALMA"), false, true, 1, 1},     // partial: ALMA, ALMA, ALMAFA
      {*by_k, Value("ALMAF"), false, true, 2, 2},
      {*by_k, Value("ALMAF"), true, false, 7, 2},    // "ALMAF " misses; ALMAFA follows it
      {*by_k, Value("BA"), false, true, 6, 6},       // BAB before BARACK
      {*by_k, Value("C"), false, true, 5, 5},
      {*by_k, Value("D"), false, false, 7, 7},       // past the last key: the end either way
      {*by_k, Value(""), false, true, 1, 1},         // the empty key matches the first
      {*by_n, Value(Decimal::FromUnits(15, 1)), true, true, 1, 1},
      {*by_n, Value(Decimal::FromUnits(16, 1)), false, false, 7, 5},  // next: 25.0
      {*by_n, Value(Decimal::FromUnits(-30, 1)), false, false, 7, 2},
      {*by_d, Value(*Date::FromYmd(2026, 3, 6)), false, false, 7, 4},  // descending: the next is the 5th
      {*by_d, Value(*Date::FromYmd(2026, 3, 9)), true, true, 3, 3},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    ASSERT_TRUE(a.SetOrder(c.order).ok());
    auto found = a.Seek(c.key, c.exact);
    ASSERT_TRUE(found.ok()) << found.status().ToString();
    EXPECT_EQ(*found, c.found);
    EXPECT_EQ(a.Found(), c.found);
    EXPECT_EQ(a.recno(), c.found ? c.recno : 7u);
    auto soft = a.SeekSoft(c.key, c.exact);
    ASSERT_TRUE(soft.ok()) << soft.status().ToString();
    EXPECT_EQ(*soft, c.found);
    EXPECT_EQ(a.recno(), c.soft_recno);
  }
  // A seek value of the wrong type is refused, not turned into garbage.
  ASSERT_TRUE(a.SetOrder(*by_n).ok());
  EXPECT_EQ(a.Seek(Value("15")).status().code(), Code::kBadInput);
  // Natural order cannot seek.
  ASSERT_TRUE(a.SetOrder(0).ok());
  EXPECT_FALSE(a.Seek(Value("ALMA")).ok());

  // Hidden deleted records: the seek steps to the next one of the same key,
  // and when every match is hidden the soft seek lands on the next key.
  ASSERT_TRUE(a.SetOrder(*by_k).ok());
  ws.set_hide_deleted(true);
  ASSERT_TRUE(a.GoTo(1).ok());
  ASSERT_TRUE(a.table()->Delete().ok());
  auto found = a.Seek(Value("ALMA"), true);
  ASSERT_TRUE(found.ok() && *found);
  EXPECT_EQ(a.recno(), 4u);
  ASSERT_TRUE(a.GoTo(4).ok());
  ASSERT_TRUE(a.table()->Delete().ok());
  found = a.Seek(Value("ALMA"), true);
  ASSERT_TRUE(found.ok());
  EXPECT_FALSE(*found);
  EXPECT_TRUE(a.Eof());
  auto soft = a.SeekSoft(Value("ALMA"), true);
  ASSERT_TRUE(soft.ok());
  EXPECT_FALSE(*soft);
  EXPECT_EQ(a.recno(), 2u);  // ALMAFA
}

TEST_F(IndexTest, WritesKeepEveryOpenIndexCurrent) {
  const fs::path dbf = MakeTable(800, 5);
  for (bool exclusive : {true, false}) {
    SCOPED_TRACE(exclusive ? "exclusive" : "shared");
    Workspace ws;
    ASSERT_TRUE(ws.Use(dbf, "", {.exclusive = exclusive}).ok());
    WorkArea& a = ws.Current();
    const std::vector<int> numbers = OpenAll(a, exclusive);  // built once, then reopened
    std::mt19937 rng(exclusive ? 11 : 12);
    for (int step = 0; step < 300; ++step) {
      const uint32_t count = a.RecCount();
      switch (rng() % 3) {
        case 0: {  // append
          ASSERT_TRUE(a.Append().ok());
          ASSERT_TRUE(PutRow(a, RandomRow(rng, static_cast<int>(count) + 1)).ok());
          ASSERT_TRUE(a.table()->UnlockAll().ok());
          break;
        }
        case 1: {  // change key fields of a record
          ASSERT_TRUE(a.GoTo(static_cast<uint32_t>(rng() % count) + 1).ok());
          ASSERT_TRUE(a.table()->LockRecord(a.recno()).ok());
          Row r = RandomRow(rng, static_cast<int>(rng() % 999999));
          ASSERT_TRUE(PutRow(a, r).ok());
          ASSERT_TRUE(a.table()->UnlockAll().ok());
          break;
        }
        default: {  // delete or recall: keys stay
          ASSERT_TRUE(a.GoTo(static_cast<uint32_t>(rng() % count) + 1).ok());
          ASSERT_TRUE(a.table()->LockRecord(a.recno()).ok());
          ASSERT_TRUE((a.Deleted() ? a.table()->Recall() : a.table()->Delete()).ok());
          ASSERT_TRUE(a.table()->UnlockAll().ok());
        }
      }
    }
    ExpectIndexesCurrent(a, numbers);
    ASSERT_TRUE(ws.CloseAll().ok());
    // What another open sees from the file is the same.
    ASSERT_TRUE(ws.Use(dbf, "", {}).ok());
    ExpectIndexesCurrent(ws.Current(), OpenAll(ws.Current(), false));
  }
}

TEST_F(IndexTest, AChangedKeyMovesTheRecordAndSkipGoesOnFromItsNewPlace) {
  const fs::path dbf = dir_ / "t.dbf";
  ASSERT_TRUE(Table::Create(dbf, {{"K", Type::kChar, 3}}).ok());
  Workspace ws;
  ASSERT_TRUE(ws.Use(dbf, "", {.exclusive = true}).ok());
  WorkArea& a = ws.Current();
  for (const char* k : {"B", "D", "F", "H"}) {
    ASSERT_TRUE(a.Append().ok());
    ASSERT_TRUE(a.Put("K", Value(k)).ok());
  }
  auto n = a.CreateIndex(dir_ / "tk.cdx", Key("K"));
  ASSERT_TRUE(n.ok());
  ASSERT_TRUE(a.SetOrder(*n).ok());
  ASSERT_TRUE(a.Seek(Value("D")).ok());
  ASSERT_EQ(a.recno(), 2u);
  ASSERT_TRUE(a.Put("K", Value("G")).ok());  // D -> G: now between F and H
  ASSERT_TRUE(a.Skip(1).ok());
  EXPECT_EQ(a.recno(), 4u);  // H
  ASSERT_TRUE(a.Skip(-1).ok());
  EXPECT_EQ(a.recno(), 2u);  // G
  ASSERT_TRUE(a.Skip(-1).ok());
  EXPECT_EQ(a.recno(), 3u);  // F
  EXPECT_EQ(WalkArea(a), (std::vector<uint32_t>{1, 3, 2, 4}));
  // A FOR index leaves records out and takes them in as they change.
  auto f = a.CreateIndex(dir_ / "tf.cdx", Key("K", "K > 'E'"));
  ASSERT_TRUE(f.ok());
  ASSERT_TRUE(a.SetOrder(*f).ok());
  EXPECT_EQ(WalkArea(a), (std::vector<uint32_t>{3, 2, 4}));
  ASSERT_TRUE(a.GoTo(1).ok());
  ASSERT_TRUE(a.Put("K", Value("Z")).ok());
  ASSERT_TRUE(a.GoTo(4).ok());
  ASSERT_TRUE(a.Put("K", Value("A")).ok());
  EXPECT_EQ(WalkArea(a), (std::vector<uint32_t>{3, 2, 1}));
}

TEST_F(IndexTest, TemporaryIndexesLiveInTheCurrentDirectoryUntilClosed) {
  const fs::path dbf = MakeTable(50);
  const fs::path old = fs::current_path();
  fs::current_path(dir_.path());
  Workspace ws;
  ASSERT_TRUE(ws.Use(dbf, "", {}).ok());
  auto n = ws.Current().CreateTemporaryIndex(Key("UPPER(SZOVEG)+SORSZ"));
  ASSERT_TRUE(n.ok()) << n.status().ToString();
  auto count_cdx = [&] {
    int k = 0;
    for (const auto& e : fs::directory_iterator(dir_.path())) k += e.path().extension() == ".CDX";
    return k;
  };
  EXPECT_EQ(count_cdx(), 1);
  EXPECT_EQ(WalkArea(ws.Current()).size(), 0u + 50u);  // natural order still active
  ASSERT_TRUE(ws.Current().SetOrder(*n).ok());
  EXPECT_EQ(WalkArea(ws.Current()).size(), 50u);
  ASSERT_TRUE(ws.Close().ok());
  EXPECT_EQ(count_cdx(), 0);
  fs::current_path(old);
}

TEST_F(IndexTest, MissingDamagedAndForeignIndexesAreReported) {
  const fs::path dbf = MakeTable(300);
  Workspace ws;
  ASSERT_TRUE(ws.Use(dbf, "", {}).ok());
  WorkArea& a = ws.Current();
  EXPECT_EQ(a.OpenIndex(dir_ / "nincs.cdx").status().code(), Code::kNotFound);
  EXPECT_EQ(a.CreateIndex(dir_ / "x.cdx", Key("honap+")).status().code(), Code::kBadInput);
  EXPECT_EQ(a.CreateIndex(dir_ / "x.cdx", Key("NINCSILYEN")).status().code(), Code::kBadInput);
  EXPECT_FALSE(fs::exists(dir_ / "x.cdx"));

  ASSERT_TRUE(a.CreateIndex(dir_ / "fkfw1.cdx", Key("honap+sorsz")).ok());
  ASSERT_TRUE(a.CloseIndexes().ok());
  // Garbage over the root: reported at open or at the first walk, never a crash.
  {
    std::fstream f(dir_ / "fkfw1.cdx", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(1024);
    const std::string junk(1024, '\xA5');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  auto n = a.OpenIndex(dir_ / "fkfw1.cdx");
  if (n.ok()) {
    ASSERT_TRUE(a.SetOrder(*n).ok());
    Status s = a.GoTop();
    for (int i = 0; s.ok() && !a.Eof() && i < 1000; ++i) s = a.Skip();
    EXPECT_EQ(s.code(), Code::kCorrupt) << s.ToString();
  } else {
    EXPECT_EQ(n.status().code(), Code::kCorrupt) << n.status().ToString();
  }
  // An index of another table whose key names fields this one lacks.
  ASSERT_TRUE(a.CloseIndexes().ok());
  const fs::path other = dir_ / "other.dbf";
  ASSERT_TRUE(Table::Create(other, {{"ACCOUNT", Type::kChar, 8}}).ok());
  Workspace ws2;
  ASSERT_TRUE(ws2.Use(other, "", {}).ok());
  ASSERT_TRUE(ws2.Current().CreateIndex(dir_ / "acc.cdx", Key("ACCOUNT")).ok());
  EXPECT_EQ(a.OpenIndex(dir_ / "acc.cdx").status().code(), Code::kBadInput);
}

TEST_F(IndexTest, PackRebuildsTheOpenIndexes) {
  const fs::path dbf = MakeTable(500, 3);
  Workspace ws;
  ASSERT_TRUE(ws.Use(dbf, "", {.exclusive = true}).ok());
  WorkArea& a = ws.Current();
  const std::vector<int> numbers = OpenAll(a, true);
  for (uint32_t r = 1; r <= 500; r += 3) {
    ASSERT_TRUE(a.GoTo(r).ok());
    ASSERT_TRUE(a.table()->Delete().ok());
  }
  Status packed = a.table()->Pack();
  ASSERT_TRUE(packed.ok()) << packed.ToString();
  EXPECT_EQ(a.RecCount(), 333u);
  ExpectIndexesCurrent(a, numbers);
}

// Two processes append, change key fields and delete in one shared table
// with three indexes open; at the end every index holds exactly the keys of
// all records.
TEST_F(IndexTest, TwoProcessesWritingKeepTheIndexesExact) {
  const fs::path dbf = MakeTable(400, 9);
  {
    Workspace ws;
    ASSERT_TRUE(ws.Use(dbf, "", {.exclusive = true}).ok());
    OpenAll(ws.Current(), true);
  }
  auto child = [&](uint32_t seed) -> int {
    Workspace ws;
    if (!ws.Use(dbf, "", {}).ok()) return 2;
    WorkArea& a = ws.Current();
    for (const Def& d : Defs()) {
      if (!a.OpenIndex(dir_ / d.file).ok()) return 3;
    }
    std::mt19937 rng(seed);
    for (int step = 0; step < 250; ++step) {
      const uint32_t count = a.RecCount();
      Status s;
      const int op = static_cast<int>(rng() % 3);
      if (op == 0) {
        s = a.Append();
        if (s.ok()) s = PutRow(a, RandomRow(rng, 500000 + static_cast<int>(seed) * 1000 + step));
      } else {
        s = a.GoTo(static_cast<uint32_t>(rng() % count) + 1);
        if (s.ok()) s = a.table()->LockRecord(a.recno());
        if (s.code() == Code::kLocked) continue;  // the other one has it
        if (s.ok()) s = op == 1 ? PutRow(a, RandomRow(rng, static_cast<int>(rng() % 999999))) : a.table()->Delete();
      }
      if (s.code() == Code::kLocked) continue;
      if (s.ok()) s = a.table()->UnlockAll();
      if (!s.ok()) {
        std::fprintf(stderr, "child %u step %d: %s\n", seed, step, s.ToString().c_str());
        return 4;
      }
    }
    return ws.CloseAll().ok() ? 0 : 5;
  };
  pid_t pids[2];
  for (int i = 0; i < 2; ++i) {
    pids[i] = fork();
    ASSERT_GE(pids[i], 0);
    if (pids[i] == 0) _exit(child(static_cast<uint32_t>(i + 1)));
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  Workspace ws;
  ASSERT_TRUE(ws.Use(dbf, "", {}).ok());
  EXPECT_GT(ws.Current().RecCount(), 400u);
  ExpectIndexesCurrent(ws.Current(), OpenAll(ws.Current(), false));
}

}  // namespace
}  // namespace zv::xbase
