// Work areas: aliases, navigation, hidden deleted records, orders.
#include "xbase/workarea.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/testing.h"
#include "util/decimal.h"

namespace zv::xbase {
namespace {

using zv::testing::TempDir;

// Records 1..n with N = record number; `deleted` lists deleted ones.
std::filesystem::path MakeTable(const TempDir& dir, const std::string& name, int n, std::vector<int> deleted = {}) {
  const auto path = dir / (name + ".dbf");
  auto t = Table::Create(path, {{"N", Type::kNumeric, 4, 0}, {"K", Type::kChar, 3}});
  EXPECT_TRUE(t.ok());
  for (int i = 1; i <= n; ++i) {
    EXPECT_TRUE((*t)->Append().ok());
    EXPECT_TRUE((*t)->Put("N", Value::Int(i)).ok());
    EXPECT_TRUE((*t)->Put("K", Value(std::string(1, static_cast<char>('A' + (i - 1) % 3)))).ok());
    if (std::count(deleted.begin(), deleted.end(), i)) {
      EXPECT_TRUE((*t)->Delete().ok());
    }
  }
  EXPECT_TRUE((*t)->Close().ok());
  return path;
}

// The record numbers a walk visits: top to bottom, then bottom to top.
std::vector<uint32_t> Walk(WorkArea& a, bool forward) {
  std::vector<uint32_t> seen;
  Status s = forward ? a.GoTop() : a.GoBottom();
  EXPECT_TRUE(s.ok()) << s.ToString();
  while (forward ? !a.Eof() : !a.Bof()) {
    seen.push_back(a.recno());
    EXPECT_TRUE(a.Skip(forward ? 1 : -1).ok());
    if (seen.size() > 100) break;
  }
  return seen;
}

TEST(WorkArea, HiddenDeletedRecordsAreSteppedOver) {
  TempDir dir;
  const auto path = MakeTable(dir, "t", 6, {1, 3, 6});
  Workspace ws;
  ASSERT_TRUE(ws.Use(path, "", {}).ok());
  WorkArea& a = ws.Current();
  EXPECT_EQ(Walk(a, true), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
  ws.set_hide_deleted(true);
  EXPECT_EQ(Walk(a, true), (std::vector<uint32_t>{2, 4, 5}));
  EXPECT_EQ(Walk(a, false), (std::vector<uint32_t>{5, 4, 2}));
  // Past the end: the blank end record; back from there: the last visible.
  ASSERT_TRUE(a.GoBottom().ok());
  ASSERT_TRUE(a.Skip().ok());
  EXPECT_TRUE(a.Eof());
  EXPECT_EQ(a.recno(), 7u);
  EXPECT_EQ(a.Get("N")->num(), Decimal());
  ASSERT_TRUE(a.Skip(-1).ok());
  EXPECT_EQ(a.recno(), 5u);
  // Before the start: stays on the first visible record with Bof().
  ASSERT_TRUE(a.Skip(-10).ok());
  EXPECT_TRUE(a.Bof());
  EXPECT_EQ(a.recno(), 2u);
  // GoTo reaches a deleted record all the same.
  ASSERT_TRUE(a.GoTo(3).ok());
  EXPECT_TRUE(a.Deleted());
  ASSERT_TRUE(a.Skip(2).ok());
  EXPECT_EQ(a.recno(), 5u);
  EXPECT_EQ(a.RecCount(), 6u);
}

TEST(WorkArea, NothingVisibleMeansBothEnds) {
  TempDir dir;
  Workspace ws;
  ws.set_hide_deleted(true);
  for (auto path : {MakeTable(dir, "empty", 0), MakeTable(dir, "alldel", 2, {1, 2})}) {
    ASSERT_TRUE(ws.Use(path, "", {}).ok());
    WorkArea& a = ws.Current();
    for (int pass = 0; pass < 2; ++pass) {
      ASSERT_TRUE((pass == 0 ? a.GoTop() : a.GoBottom()).ok());
      EXPECT_TRUE(a.Eof());
      EXPECT_TRUE(a.Bof());
    }
    ASSERT_TRUE(a.Skip(-1).ok());
    EXPECT_TRUE(a.Eof());
  }
}

TEST(WorkArea, AliasesAndAreas) {
  TempDir dir;
  const auto fkszam = MakeTable(dir, "fkszam24", 3);
  const auto fkforw = MakeTable(dir, "fkforw24", 2);
  Workspace ws;
  ASSERT_TRUE(ws.Select(12).ok());
  ASSERT_TRUE(ws.Use(fkforw, "fkforw", {}).ok());
  ASSERT_TRUE(ws.Select(3).ok());
  ASSERT_TRUE(ws.Use(fkszam, "", {}).ok());  // alias from the file name
  EXPECT_EQ(ws.Current().alias(), "FKSZAM24");
  ASSERT_TRUE(ws.Current().GoBottom().ok());

  // alias->field reaches any area; a bare name the selected one.
  ASSERT_TRUE(ws.Select("FkForw").ok());
  EXPECT_EQ(ws.selected(), 12);
  EXPECT_EQ(ws.Get("N")->num(), Decimal::FromInt(1));
  EXPECT_EQ(ws.Get("fkszam24->N")->num(), Decimal::FromInt(3));
  EXPECT_EQ(ws.Get("fkszam24 -> k")->str(), "C  ");
  EXPECT_EQ(ws.Get("nincs->N").status().code(), Code::kNotFound);
  EXPECT_EQ(ws.Get("fkforw->NINCS").status().code(), Code::kNotFound);
  // Writes need the lock in a shared table.
  EXPECT_EQ(ws.Put("fkszam24->N", Value::Int(9)).code(), Code::kLocked);

  // One alias, one area.
  ASSERT_TRUE(ws.Select(0).ok());
  EXPECT_EQ(ws.selected(), 1);
  EXPECT_EQ(ws.Use(fkszam, "FKFORW", {}).code(), Code::kExists);
  EXPECT_FALSE(ws.Current().in_use());
  EXPECT_EQ(ws.Get("N").status().code(), Code::kNotFound);

  // Using another table in an area closes the first.
  ASSERT_TRUE(ws.Select(12).ok());
  ASSERT_TRUE(ws.Use(MakeTable(dir, "fknagy24", 1), "masik", {.exclusive = true}).ok());
  EXPECT_EQ(ws.Find("fkforw"), nullptr);
  auto again = Table::Open(fkforw, {.exclusive = true});  // nobody holds it now
  EXPECT_TRUE(again.ok()) << again.status().ToString();
  EXPECT_EQ(ws.FreeArea(), 1);
  ASSERT_TRUE(ws.CloseAll().ok());
  EXPECT_EQ(ws.Area(3), nullptr);
}

TEST(WorkArea, LocateAndContinue) {
  TempDir dir;
  const auto path = MakeTable(dir, "t", 7, {4});
  Workspace ws;
  ws.set_hide_deleted(true);
  ASSERT_TRUE(ws.Use(path, "", {}).ok());
  WorkArea& a = ws.Current();
  auto is_a = [](WorkArea& w) -> Result<bool> { return w.Get("K")->str() == "A  "; };
  std::vector<uint32_t> hits;
  for (auto found = a.Locate(is_a); found.ok() && *found; found = a.Continue()) hits.push_back(a.recno());
  EXPECT_EQ(hits, (std::vector<uint32_t>{1, 7}));  // 4 is an "A" too, but deleted
  EXPECT_TRUE(a.Eof());
  EXPECT_FALSE(a.Found());
}

// An order plugged in from outside: descending by K, then by record number.
class ByKDescending : public Order {
 public:
  explicit ByKDescending(Table* t) : t_(t) {}
  std::string name() const override { return "KDESC"; }
  Result<uint32_t> First() override { return At(0); }
  Result<uint32_t> Last() override { return At(static_cast<int>(Keys().size()) - 1); }
  Result<uint32_t> Next(uint32_t r) override { return At(Pos(r) + 1); }
  Result<uint32_t> Prev(uint32_t r) override { return At(Pos(r) - 1); }
  Result<uint32_t> Seek(const Value& key, bool) override {
    for (auto& [k, r] : Keys()) {
      if (k == key.str()) return r;
    }
    return 0u;
  }
  Result<bool> KeyMatches(uint32_t r, const Value& key, bool) override {
    for (auto& [k, rr] : Keys()) {
      if (rr == r) return k == key.str();
    }
    return false;
  }

 private:
  // Keys are read through a second open, so that the order does not move the
  // work area's own table.
  std::vector<std::pair<std::string, uint32_t>> Keys() {
    std::vector<std::pair<std::string, uint32_t>> keys;
    auto other = Table::Open(t_->path(), {.read_only = true});
    for (uint32_t r = 1; r <= (*other)->RecCount(); ++r) {
      EXPECT_TRUE((*other)->Go(r).ok());
      keys.push_back({(*other)->Get("K")->str(), r});
    }
    std::stable_sort(keys.begin(), keys.end(), [](auto& a, auto& b) { return a.first > b.first; });
    return keys;
  }
  int Pos(uint32_t r) {
    auto keys = Keys();
    for (size_t i = 0; i < keys.size(); ++i) {
      if (keys[i].second == r) return static_cast<int>(i);
    }
    return -2;
  }
  Result<uint32_t> At(int i) {
    auto keys = Keys();
    if (i < 0 || i >= static_cast<int>(keys.size())) return 0u;
    return keys[static_cast<size_t>(i)].second;
  }
  Table* t_;
};

TEST(WorkArea, AnIndexOrderCanBePluggedIn) {
  TempDir dir;
  const auto path = MakeTable(dir, "t", 6, {3});  // K: A B C A B C
  Workspace ws;
  ASSERT_TRUE(ws.Use(path, "", {}).ok());
  WorkArea& a = ws.Current();
  const int n = a.AddOrder(std::make_unique<ByKDescending>(a.table()));
  ASSERT_TRUE(a.SetOrder("kdesc").ok());
  EXPECT_EQ(a.order_number(), n);
  EXPECT_EQ(Walk(a, true), (std::vector<uint32_t>{3, 6, 2, 5, 1, 4}));
  ws.set_hide_deleted(true);
  EXPECT_EQ(Walk(a, false), (std::vector<uint32_t>{4, 1, 5, 2, 6}));
  // A seek lands on the first visible record with the key.
  auto found = a.Seek(Value("C  "));
  ASSERT_TRUE(found.ok());
  EXPECT_TRUE(*found);
  EXPECT_EQ(a.recno(), 6u);
  found = a.Seek(Value("X  "));
  ASSERT_TRUE(found.ok());
  EXPECT_FALSE(*found);
  EXPECT_TRUE(a.Eof());
  // Natural order again; natural order cannot seek.
  ASSERT_TRUE(a.SetOrder(0).ok());
  EXPECT_EQ(a.Seek(Value("A  ")).status().code(), Code::kUnsupported);
  EXPECT_EQ(a.SetOrder("NINCS").code(), Code::kNotFound);
}

// Records another open appends are reached by skipping.
TEST(WorkArea, SeesAppendsOfOthers) {
  TempDir dir;
  const auto path = MakeTable(dir, "t", 2);
  Workspace ws;
  ASSERT_TRUE(ws.Use(path, "", {}).ok());
  WorkArea& a = ws.Current();
  ASSERT_TRUE(a.GoBottom().ok());
  auto other = Table::Open(path);
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE((*other)->Append().ok());
  ASSERT_TRUE((*other)->Put("N", Value::Int(3)).ok());
  ASSERT_TRUE((*other)->UnlockAll().ok());
  ASSERT_TRUE(a.Skip().ok());
  ASSERT_FALSE(a.Eof());
  EXPECT_EQ(a.Get("N")->num(), Decimal::FromInt(3));
  EXPECT_EQ(a.RecCount(), 3u);
}

}  // namespace
}  // namespace zv::xbase
