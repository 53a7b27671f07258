// Fast forward scans: the scanner reads every record and field exactly as
// the record-at-a-time interface does, sees what other opens appended
// before it started, and refuses damaged files and fields cleanly.
#include "xbase/scan.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/testing.h"
#include "util/date.h"
#include "util/decimal.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::xbase {
namespace {

using zv::testing::H;
using zv::testing::TempDir;

const std::vector<FieldDef> kScanFields = {
    {"FOKSZAM", Type::kChar, 8},     {"ERTEK", Type::kNumeric, 14, 2}, {"DB", Type::kNumeric, 5, 0},
    {"DARF", Type::kNumeric, 8, 4},  {"NAGY", Type::kNumeric, 20, 0},  {"DATUM", Type::kDate, 8},
    {"LEZAR", Type::kLogical, 1},    {"SZOVEG", Type::kChar, 12},
};

// A record of kScanFields from the bytes of each field (padded or cut to width).
std::string Record(char flag, const std::vector<std::string>& values) {
  std::string r(1, flag);
  for (size_t i = 0; i < kScanFields.size(); ++i) {
    std::string v = i < values.size() ? values[i] : "";
    v.resize(static_cast<size_t>(kScanFields[i].width), ' ');
    r += v;
  }
  return r;
}

// Every numeric text the table may hold, the usual right-aligned ones and
// those other programs write: blanks, "+", fewer or more decimals, trailing
// blanks, and widths past the fast path.
std::vector<std::string> Records() {
  return {
      Record(' ', {"38411", "   -1234567.89", "   42", "  3.9500", "                   7", "20240229", "T",
                   H("Árvíztűrő")}),
      Record('*', {"4541", "          0.00", "    0", "  0.0000", "", "        ", "F", ""}),
      Record(' ', {"911", "", "", "", "", "", " ", ""}),
      Record(' ', {"", "          -.50", "   -0", " -0.0001", "-9223372036854775807", "19991231", "?", "x"}),
      Record('*', {"1", "         +5.00", "  +12", "12.3    ", "  1234567890123456789", "20000101", "Y", ""}),
      Record(' ', {"2", "         12.3 ", "12   ", "  1.23456", "-0", "", "n", ""}),
      Record(' ', {"3", "  999999999.99", "99999", "999.9999", "         12345678901", "", "t", ""}),
  };
}

std::unique_ptr<Table> MakeScanTable(const std::filesystem::path& path, const std::vector<std::string>& records,
                                 OpenOptions options = {.exclusive = true}) {
  auto t = Table::Create(path, kScanFields, options);
  EXPECT_TRUE(t.ok()) << t.status().ToString();
  for (const std::string& r : records) {
    EXPECT_TRUE((*t)->Append().ok());
    EXPECT_TRUE((*t)->PutRaw(r).ok());
    if (!options.exclusive) {
      EXPECT_TRUE((*t)->UnlockAll().ok());
    }
  }
  return std::move(*t);
}

// The scanner against Table::Scan and Get, record by record and field by
// field; `first` is where the scan starts.
void ExpectAgrees(Table& t, uint32_t first = 1) {
  RecordScanner scan(t, first);
  uint32_t seen = 0;
  for (uint32_t r = first; r <= t.RecCount(); ++r) {
    ASSERT_TRUE(scan.Next()) << "record " << r << ": " << scan.status().ToString();
    ASSERT_TRUE(t.Scan(r).ok());
    ASSERT_EQ(scan.recno(), r);
    EXPECT_EQ(scan.record(), t.RawRecord());
    EXPECT_EQ(scan.deleted(), t.Deleted());
    for (int f = 0; f < t.field_count(); ++f) {
      EXPECT_EQ(scan.Raw(f), t.RawField(f));
      auto want = t.Get(f);
      auto got = scan.Get(f);
      ASSERT_TRUE(want.ok() && got.ok()) << want.status().ToString() << " / " << got.status().ToString();
      EXPECT_EQ(*got, *want) << "record " << r << " field " << t.field(f).name;
      if (t.field(f).type != Type::kNumeric) continue;
      auto units = scan.Units(f);
      auto number = scan.Number(f);
      ASSERT_TRUE(units.ok() && number.ok()) << units.status().ToString();
      EXPECT_EQ(*units, want->num().units()) << "record " << r << " field " << t.field(f).name;
      EXPECT_EQ(number->scale(), t.field(f).decimals);
      EXPECT_EQ(*number, want->num());
    }
    ++seen;
  }
  EXPECT_FALSE(scan.Next());
  EXPECT_TRUE(scan.status().ok()) << scan.status().ToString();
  EXPECT_EQ(seen, t.RecCount() - first + 1);
}

TEST(RecordScanner, AgreesWithTheRecordInterface) {
  TempDir dir;
  auto t = MakeScanTable(dir / "t.dbf", Records());
  ASSERT_TRUE(t->Commit().ok());
  ExpectAgrees(*t);
  ExpectAgrees(*t, 4);

  // Shared and read-only opens of the file, and a scan over several buffers.
  ASSERT_TRUE(t->Close().ok());
  auto shared = Table::Open(dir / "t.dbf", {.read_only = true});
  ASSERT_TRUE(shared.ok());
  ExpectAgrees(**shared);

  std::vector<std::string> many;
  for (int i = 0; i < 9000; ++i) many.push_back(Records()[static_cast<size_t>(i) % Records().size()]);
  auto big = MakeScanTable(dir / "big.dbf", many);
  ExpectAgrees(*big);  // the exclusive table's write-behind records are committed first
  ExpectAgrees(*big, 8000);
}

TEST(RecordScanner, EmptyTableAndStartPastTheEnd) {
  TempDir dir;
  auto t = MakeScanTable(dir / "t.dbf", {});
  RecordScanner empty(*t);
  EXPECT_FALSE(empty.Next());
  EXPECT_TRUE(empty.status().ok());
  auto u = MakeScanTable(dir / "u.dbf", Records());
  RecordScanner past(*u, 100);
  EXPECT_FALSE(past.Next());
  EXPECT_TRUE(past.status().ok());
  ASSERT_GE(u->RecCount(), 3u);
  // A range: exactly its records; a last beyond the end stops at the end.
  for (const auto& [first, last] : std::vector<std::pair<uint32_t, uint32_t>>{{2, 3}, {2, 2}, {3, 1000}, {3, 2}}) {
    RecordScanner range(*u, first, last);
    std::vector<uint32_t> seen;
    while (range.Next()) seen.push_back(range.recno());
    EXPECT_TRUE(range.status().ok());
    std::vector<uint32_t> want;
    for (uint32_t r = first; r <= std::min(last, u->RecCount()); ++r) want.push_back(r);
    EXPECT_EQ(seen, want) << first << ".." << last;
  }
}

TEST(RecordScanner, GarbageInANumericFieldIsAnErrorNamingIt) {
  const std::vector<std::string> bad = {"   12a4567.89", "  1234567-89", "**************", "   - 1.00",
                                        "   1.2.3", "          .  ", "99999999999999999999"};
  for (const std::string& text : bad) {
    TempDir dir;
    const bool wide = text.size() > 14;
    auto t = MakeScanTable(dir / "t.dbf", {Records()[0], Record(' ', wide ? std::vector<std::string>{"1", "", "", "", text}
                                                                     : std::vector<std::string>{"1", text})});
    const int field = t->FieldIndex(wide ? "NAGY" : "ERTEK");
    RecordScanner scan(*t);
    ASSERT_TRUE(scan.Next());
    EXPECT_TRUE(scan.Units(field).ok());
    ASSERT_TRUE(scan.Next());
    auto units = scan.Units(field);
    ASSERT_FALSE(units.ok()) << "\"" << text << "\" read as " << *units;
    EXPECT_EQ(units.status().code(), Code::kCorrupt);
    EXPECT_NE(units.status().message().find(wide ? "field NAGY" : "field ERTEK"), std::string::npos)
        << units.status().message();
    EXPECT_NE(units.status().message().find("record 2"), std::string::npos) << units.status().message();
    EXPECT_FALSE(scan.Number(field).ok());
    EXPECT_FALSE(scan.Get(field).ok());
    // The record itself is still readable, and the scan goes on.
    EXPECT_EQ(scan.Raw(0), "1       ");
    EXPECT_FALSE(scan.Next());
    EXPECT_TRUE(scan.status().ok());
  }
}

// Numeric fields of many shapes holding numbers as we write them, and those
// numbers with one byte changed: the in-place reading must agree with the
// full rules on every one, value and refusal alike.
TEST(RecordScanner, NumbersAgreeWithTheFullRules) {
  const std::vector<FieldDef> shapes = {
      {"A", Type::kNumeric, 1, 0},  {"B", Type::kNumeric, 3, 1},   {"C", Type::kNumeric, 8, 4},
      {"D", Type::kNumeric, 10, 0}, {"E", Type::kNumeric, 14, 2},  {"F", Type::kNumeric, 15, 8},
      {"G", Type::kNumeric, 16, 3}, {"H", Type::kNumeric, 16, 0},  {"I", Type::kNumeric, 17, 2},
      {"J", Type::kNumeric, 20, 4}, {"K", Type::kChar, 3},
  };
  TempDir dir;
  auto t = Table::Create(dir / "n.dbf", shapes);
  ASSERT_TRUE(t.ok()) << t.status().ToString();
  std::mt19937_64 rng(7);
  const std::string alphabet = " -+.0123456789x*";
  for (int i = 0; i < 3000; ++i) {
    std::string record = " ";
    for (const FieldDef& f : (*t)->fields()) {
      std::string bytes(static_cast<size_t>(f.width), ' ');
      if (f.type == Type::kNumeric && rng() % 8 != 0) {
        const int digits = static_cast<int>(rng() % static_cast<uint64_t>(f.width));
        int64_t units = static_cast<int64_t>(rng() % 1000000000000000000ULL);
        for (int k = digits; k < 18; ++k) units /= 10;
        if (rng() % 2) units = -units;
        auto text = Decimal::FromUnits(units, f.decimals).ToDbf(f.width, f.decimals);
        if (text.ok()) bytes = *text;
      }
      if (rng() % 3 == 0) bytes[rng() % bytes.size()] = alphabet[rng() % alphabet.size()];
      record += bytes;
    }
    ASSERT_TRUE((*t)->Append().ok());
    ASSERT_TRUE((*t)->PutRaw(record).ok());
  }
  RecordScanner scan(**t);
  int fast_values = 0;
  while (scan.Next()) {
    for (int f = 0; f + 1 < (*t)->field_count(); ++f) {
      auto want = DecodeField((*t)->field(f), scan.record());
      auto got = scan.Units(f);
      ASSERT_EQ(got.ok(), want.ok()) << "\"" << scan.Raw(f) << "\" in " << (*t)->field(f).name;
      if (got.ok()) {
        ASSERT_EQ(*got, want->num().units()) << "\"" << scan.Raw(f) << "\" in " << (*t)->field(f).name;
        ++fast_values;
      } else {
        EXPECT_EQ(got.status().code(), Code::kCorrupt);
      }
    }
  }
  ASSERT_TRUE(scan.status().ok()) << scan.status().ToString();
  EXPECT_GT(fast_values, 15000);
}

TEST(RecordScanner, WrongFieldsAreRefused) {
  TempDir dir;
  auto t = MakeScanTable(dir / "t.dbf", Records());
  RecordScanner scan(*t);
  ASSERT_TRUE(scan.Next());
  EXPECT_EQ(scan.Units(0).status().code(), Code::kBadInput);   // FOKSZAM is character
  EXPECT_EQ(scan.Units(99).status().code(), Code::kNotFound);
  EXPECT_EQ(scan.Units(-1).status().code(), Code::kNotFound);
  EXPECT_EQ(scan.Get(99).status().code(), Code::kNotFound);
}

// Another open of the file stands for another workstation (open-file
// description locks make two opens in one process behave like two
// processes).
TEST(RecordScanner, SharedTableSeesAppendsUpToItsStart) {
  TempDir dir;
  const auto path = dir / "t.dbf";
  auto ours = MakeScanTable(path, {Records()[0], Records()[1]}, {.exclusive = false});
  auto theirs = Table::Open(path);
  ASSERT_TRUE(theirs.ok()) << theirs.status().ToString();
  auto append = [&](const std::string& bytes) {
    ASSERT_TRUE((*theirs)->Append().ok());
    ASSERT_TRUE((*theirs)->PutRaw(bytes).ok());
    ASSERT_TRUE((*theirs)->UnlockAll().ok());
  };
  append(Records()[2]);  // before our scan starts: seen
  append(Records()[3]);
  EXPECT_EQ(ours->known_count(), 2u);

  RecordScanner scan(*ours);
  EXPECT_EQ(scan.count(), 4u);
  ASSERT_TRUE(scan.Next());
  append(Records()[4]);  // while we scan: beyond the count we started with
  std::vector<std::string> seen = {std::string(scan.record())};
  while (scan.Next()) seen.push_back(std::string(scan.record()));
  ASSERT_TRUE(scan.status().ok()) << scan.status().ToString();
  EXPECT_EQ(seen, (std::vector<std::string>{Records()[0], Records()[1], Records()[2], Records()[3]}));

  // A new scan sees the latest record too, and reads it as Table::Scan does.
  ExpectAgrees(*ours);
}

TEST(RecordScanner, TruncatedFileAndGarbledFlagEndTheScanWithAnError) {
  TempDir dir;
  const auto path = dir / "t.dbf";
  std::vector<std::string> many(3000, Records()[0]);
  auto writer = MakeScanTable(path, many);
  ASSERT_TRUE(writer->Close().ok());
  auto t = Table::Open(path, {.read_only = true});
  ASSERT_TRUE(t.ok());
  const uint64_t cut = (*t)->header().header_length + 2500ull * (*t)->header().record_length + 7;
  RecordScanner scan(**t);
  ASSERT_EQ(scan.count(), 3000u);
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(cut)), 0);  // a foreign program cuts the file
  uint32_t n = 0;
  while (scan.Next()) ++n;
  EXPECT_EQ(n, 2500u);
  EXPECT_EQ(scan.status().code(), Code::kCorrupt);
  EXPECT_NE(scan.status().message().find("record 2501"), std::string::npos) << scan.status().message();
  EXPECT_NE(scan.status().message().find("t.dbf"), std::string::npos) << scan.status().message();
  EXPECT_FALSE(scan.Next());

  auto g = MakeScanTable(dir / "g.dbf", {Records()[0], Records()[2], Records()[1]});
  const uint64_t flag_at = g->header().header_length + g->header().record_length;
  ASSERT_TRUE(g->Close().ok());
  {
    std::fstream f(dir / "g.dbf", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(flag_at));
    f.put('X');
  }
  auto reopened = Table::Open(dir / "g.dbf", {.read_only = true});
  ASSERT_TRUE(reopened.ok()) << reopened.status().ToString();
  RecordScanner gscan(**reopened);
  ASSERT_TRUE(gscan.Next());
  EXPECT_FALSE(gscan.Next());
  EXPECT_EQ(gscan.status().code(), Code::kCorrupt);
  EXPECT_NE(gscan.status().message().find("record 2 has a garbled deletion flag"), std::string::npos)
      << gscan.status().message();
}

}  // namespace
}  // namespace zv::xbase

namespace zv::xbase {
namespace {

// An exclusive table reads records at random through a mapping of its file:
// what Go() shows must follow the table's own appends (past the mapped
// room), changes, zap and pack.
TEST(TableRandomReads, FollowGrowthChangesZapAndPack) {
  TempDir dir;
  std::vector<FieldDef> wide = {{"NUM", Type::kChar, 10}};
  for (int i = 0; i < 16; ++i) wide.push_back({"F" + std::to_string(i), Type::kChar, 250});
  auto t = Table::Create(dir / "w.dbf", wide);
  ASSERT_TRUE(t.ok()) << t.status().ToString();
  Table& table = **t;
  auto append = [&](int from, int to) {
    for (int i = from; i <= to; ++i) {
      ASSERT_TRUE(table.Append().ok());
      ASSERT_TRUE(table.Put(0, Value(std::to_string(i))).ok());
      ASSERT_TRUE(table.Put(16, Value("end" + std::to_string(i))).ok());
    }
    ASSERT_TRUE(table.Commit().ok());
  };
  auto expect_at = [&](uint32_t recno, const std::string& num) {
    ASSERT_TRUE(table.Go(recno).ok()) << recno;
    auto v = table.Get(0);
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(v->str(), PadRight(num, 10)) << "record " << recno;
  };
  append(1, 100);
  expect_at(50, "50");
  append(101, 9000);  // about 36 MB: far past the room of the first mapping
  for (uint32_t r : {9000u, 1u, 4567u, 101u, 8999u}) expect_at(r, std::to_string(r));
  ASSERT_TRUE(table.Go(77).ok());
  ASSERT_TRUE(table.Put(0, Value("changed")).ok());
  ASSERT_TRUE(table.Go(78).ok());
  expect_at(77, "changed");

  for (uint32_t r = 1; r <= 9000; r += 2) {
    ASSERT_TRUE(table.Go(r).ok());
    ASSERT_TRUE(table.Delete().ok());
  }
  ASSERT_TRUE(table.Pack().ok());
  ASSERT_EQ(table.RecCount(), 4500u);
  expect_at(1, "2");
  expect_at(4500, "9000");
  expect_at(2000, "4000");

  ASSERT_TRUE(table.Zap().ok());
  append(1, 3);
  expect_at(2, "2");
  EXPECT_EQ(table.Go(4).code(), Code::kOk);  // the end position
  EXPECT_TRUE(table.at_end());
  EXPECT_FALSE(table.Go(5).ok());
}

}  // namespace
}  // namespace zv::xbase
