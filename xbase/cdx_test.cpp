#include "xbase/cdx.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "tests/support/testing.h"
#include "util/cp852.h"
#include "util/date.h"
#include "util/decimal.h"
#include "xbase/cdx_key.h"

namespace zv::xbase {
namespace {
using ::zv::testing::ReadFile;
using ::zv::testing::WriteFile;

namespace fs = std::filesystem;
using ::zv::testing::H;
using ::zv::testing::TempDir;

struct Entry {
  std::string key;
  uint32_t recno;
  friend bool operator==(const Entry&, const Entry&) = default;
  friend bool operator<(const Entry& a, const Entry& b) {
    return a.key != b.key ? a.key < b.key : a.recno < b.recno;
  }
};

std::ostream& operator<<(std::ostream& os, const Entry& e) { return os << "'" << e.key << "'#" << e.recno; }

// Every entry in index order (or reversed), failing on any error.
Result<std::vector<Entry>> WalkTag(CdxTag& tag, bool backward = false) {
  std::vector<Entry> out;
  ZV_ASSIGN_OR_RETURN(bool on, backward ? tag.Last() : tag.First());
  while (on) {
    out.push_back({tag.key(), tag.recno()});
    ZV_ASSIGN_OR_RETURN(on, backward ? tag.Prev() : tag.Next());
  }
  return out;
}

std::vector<std::pair<std::string, uint32_t>> ReadExpected(const fs::path& path) {
  std::vector<std::pair<std::string, uint32_t>> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    auto tab = line.rfind('\t');
    out.emplace_back(line.substr(0, tab), static_cast<uint32_t>(std::stoul(line.substr(tab + 1))));
  }
  return out;
}

std::string KeyText(const std::string& key, Type type) {
  return type == Type::kChar ? Cp852ToUtf8(key) : KeyToText(key, type, 2);
}

// ---------------------------------------------------------------------------
// Keys

TEST(CdxKeyTest, NumericKeysSortLikeTheirValues) {
  const std::vector<Decimal> ascending = {
      Decimal::FromUnits(-999999999999999, 2), Decimal::FromUnits(-996643389, 2), Decimal::FromInt(-2),
      Decimal::FromInt(-1),  Decimal::FromUnits(-5, 1), Decimal::FromUnits(-1, 2), Decimal(),
      Decimal::FromUnits(1, 4), Decimal::FromUnits(1, 2), Decimal::FromUnits(5, 1), Decimal::FromInt(1),
      Decimal::FromInt(2), Decimal::FromUnits(996643389, 2), Decimal::FromInt(int64_t{1} << 60)};
  std::string prev;
  for (const Decimal& d : ascending) {
    auto key = EncodeKey(Value(d), Type::kNumeric, 8);
    ASSERT_TRUE(key.ok()) << key.status().ToString();
    ASSERT_EQ(key->size(), 8u);
    EXPECT_LT(prev, *key) << d.ToString();
    EXPECT_EQ(DecodeDoubleKey(*key), DecimalToDouble(d)) << d.ToString();
    prev = *key;
  }
  EXPECT_EQ(EncodeDoubleKey(-0.0), EncodeDoubleKey(0.0));
  EXPECT_EQ(EncodeDoubleKey(0.0), std::string("\x80\0\0\0\0\0\0\0", 8));
}

TEST(CdxKeyTest, DecimalBecomesTheDoubleItsTextReadsAs) {
  // What another program gets from reading the field's text.
  const std::vector<std::pair<int64_t, int>> cases = {
      {1, 1},         {3, 1},        {-996643389, 2}, {123456789012345, 2}, {9007199254740993, 2},
      {-9007199254740993, 4}, {INT64_MAX, 4}, {INT64_MIN + 1, 2}, {7, 0}, {-25, 8}};
  for (auto [units, scale] : cases) {
    const Decimal d = Decimal::FromUnits(units, scale);
    const double want = std::strtod(d.ToString().c_str(), nullptr);
    EXPECT_EQ(DecimalToDouble(d), want) << d.ToString();
  }
}

TEST(CdxKeyTest, EncodesEveryTypeAndRefusesMismatches) {
  EXPECT_EQ(*EncodeKey(Value("AB"), Type::kChar, 5), "AB   ");
  EXPECT_EQ(*EncodeKey(Value("ABCDEFG"), Type::kChar, 5), "ABCDE");
  EXPECT_EQ(*EncodeKey(Value(true), Type::kLogical, 1), "T");
  EXPECT_EQ(*EncodeKey(Value(false), Type::kLogical, 1), "F");
  const std::string empty = *EncodeKey(Value(Date()), Type::kDate, 8);
  const std::string first = *EncodeKey(Value(*Date::FromYmd(1, 1, 1)), Type::kDate, 8);
  const std::string day = *EncodeKey(Value(*Date::FromYmd(2024, 1, 1)), Type::kDate, 8);
  EXPECT_LT(empty, first);
  EXPECT_LT(first, day);
  EXPECT_EQ(DecodeDoubleKey(day), 2460311.0);
  EXPECT_EQ(KeyToText(day, Type::kDate), "20240101");
  EXPECT_EQ(KeyToText(empty, Type::kDate), "        ");

  EXPECT_EQ(EncodeKey(Value("A"), Type::kNumeric, 8).status().code(), Code::kBadInput);
  EXPECT_EQ(EncodeKey(Value::Int(1), Type::kChar, 8).status().code(), Code::kBadInput);
  EXPECT_EQ(EncodeKey(Value::Int(1), Type::kNumeric, 4).status().code(), Code::kBadInput);
  EXPECT_EQ(EncodeKey(Value("A"), Type::kChar, 241).status().code(), Code::kBadInput);
}

// ---------------------------------------------------------------------------
// Reading the reference indexes

struct FixtureCase {
  const char* file;
  const char* tag;
  Type type;
  const char* expected;
};

const FixtureCase kFixtureCases[] = {
    {"gl_acc.cdx", "ACCOUNT", Type::kChar, "expected_gl_acc.txt"},
    {"gl_date.cdx", "VDATE", Type::kDate, "expected_gl_date.txt"},
    {"gl_amt.cdx", "AMOUNT", Type::kNumeric, "expected_gl_amt.txt"},
    {"gl_accd.cdx", "ACCDATE", Type::kChar, "expected_gl_accd.txt"},
    {"gl_descr.cdx", "DESCR", Type::kChar, "expected_gl_descr.txt"},
    {"gl_accds.cdx", "ACCDS", Type::kChar, "expected_gl_accds.txt"},
    {"gl_post.cdx", "POSTED", Type::kChar, "expected_gl_post.txt"},
    {"trail.cdx", "K", Type::kChar, "expected_trail.txt"},
    {"ref_gl.cdx", "ACCOUNT", Type::kChar, "expected_gl_acc.txt"},
    {"ref_gl.cdx", "VDATE", Type::kDate, "expected_gl_date.txt"},
    {"ref_gl.cdx", "AMOUNT", Type::kNumeric, "expected_gl_amt.txt"},
};

class CdxFixtureTest : public ::testing::TestWithParam<std::tuple<const char*, FixtureCase>> {};

TEST_P(CdxFixtureTest, WalksAndSeeksAsTheReferenceEngine) {
  ZV_REQUIRE_ORACLES(oracles);
  const auto& [dir_name, c] = GetParam();
  const fs::path dir = oracles / "fixtures" / dir_name;
  auto file = CdxFile::Open((dir / c.file).string());
  ASSERT_TRUE(file.ok()) << file.status().ToString();
  auto found = (*file)->FindTag(c.tag);
  ASSERT_TRUE(found.ok()) << found.status().ToString();
  CdxTag& tag = **found;
  // Without being told, the reader tells text keys from numeric ones.
  EXPECT_EQ(KeyFill(tag.info().key_type), KeyFill(c.type));
  tag.set_key_type(c.type);
  EXPECT_TRUE(tag.Verify().ok()) << tag.Verify().ToString();

  const auto expected = ReadExpected(dir / c.expected);
  ASSERT_FALSE(expected.empty());
  auto forward = WalkTag(tag);
  ASSERT_TRUE(forward.ok()) << forward.status().ToString();
  ASSERT_EQ(forward->size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(KeyText((*forward)[i].key, c.type), expected[i].first) << "position " << i;
    ASSERT_EQ((*forward)[i].recno, expected[i].second) << "position " << i;
  }
  auto backward = WalkTag(tag, true);
  ASSERT_TRUE(backward.ok()) << backward.status().ToString();
  std::reverse(backward->begin(), backward->end());
  EXPECT_EQ(*backward, *forward);

  // Every key seeks to its first entry in index order, also when the key is
  // built from the value the way an order builds it.
  const std::vector<Entry>& walk = *forward;
  std::map<std::string, uint32_t> first;
  for (const Entry& e : walk) first.emplace(e.key, e.recno);
  for (const auto& [key, recno] : first) {
    std::string value_key = key;
    if (c.type == Type::kNumeric) {
      value_key = *EncodeKey(Value(*Decimal::Parse(KeyToText(key, c.type, 2))), c.type, 8);
    } else if (c.type == Type::kDate) {
      value_key = *EncodeKey(Value(*Date::ParseDtos(KeyToText(key, c.type))), c.type, 8);
    }
    auto hit = tag.Seek(value_key);
    ASSERT_TRUE(hit.ok()) << hit.status().ToString();
    ASSERT_TRUE(*hit) << KeyText(key, c.type);
    ASSERT_EQ(tag.recno(), recno) << KeyText(key, c.type);
  }
  if (c.type != Type::kChar) return;

  // Prefix and soft seeks against a brute-force search of the walk.
  const bool desc = tag.info().descending;
  auto before = [&](const std::string& a, const std::string& b) { return desc ? b < a : a < b; };
  int n = 0;
  for (const auto& [key, recno] : first) {
    if (n++ % 5 != 0) continue;
    const std::string prefix = key.substr(0, 3);
    auto it = std::find_if(walk.begin(), walk.end(), [&](const Entry& e) { return e.key.starts_with(prefix); });
    ASSERT_TRUE(*tag.Seek(prefix, CdxTag::Match::kPrefix));
    EXPECT_EQ(tag.recno(), it->recno) << KeyText(prefix, c.type);

    std::string between = key;
    size_t last = between.find_last_not_of(' ');
    if (last == std::string::npos || static_cast<unsigned char>(between[last]) == 0xFF) continue;
    ++between[last];
    if (first.count(between)) continue;
    auto next = std::find_if(walk.begin(), walk.end(), [&](const Entry& e) { return before(between, e.key); });
    EXPECT_FALSE(*tag.Seek(between, CdxTag::Match::kExact, true));
    if (next == walk.end()) {
      EXPECT_FALSE(tag.positioned());
    } else {
      ASSERT_TRUE(tag.positioned());
      EXPECT_EQ(tag.recno(), next->recno);
    }
    EXPECT_FALSE(*tag.Seek(between));
    EXPECT_TRUE(tag.at_end());
  }
}

INSTANTIATE_TEST_SUITE_P(References, CdxFixtureTest,
                         ::testing::Combine(::testing::Values("n3000", "n20000"),
                                            ::testing::ValuesIn(kFixtureCases)),
                         [](const auto& info) {
                           std::string name = std::string(std::get<0>(info.param)) + "_" +
                                              std::get<1>(info.param).file + "_" + std::get<1>(info.param).tag;
                           for (char& ch : name) {
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

TEST(CdxReadTest, TagDirectoriesOfMultiTagFiles) {
  ZV_REQUIRE_ORACLES(oracles);
  auto ref = CdxFile::Open((oracles / "fixtures/n3000/ref_gl.cdx").string());
  ASSERT_TRUE(ref.ok()) << ref.status().ToString();
  std::vector<std::string> names;
  for (size_t i = 0; i < (*ref)->tag_count(); ++i) names.push_back((*ref)->tag(i).info().name);
  EXPECT_EQ(names, (std::vector<std::string>{"ACCOUNT", "AMOUNT", "VDATE"}));
  EXPECT_TRUE((*ref)->FindTag("vdate").ok());
  EXPECT_EQ((*ref)->FindTag("NOSUCH").status().code(), Code::kNotFound);

  auto post = CdxFile::Open((oracles / "fixtures/n3000/gl_post.cdx").string());
  ASSERT_TRUE(post.ok());
  const CdxTagInfo& info = (*post)->tag(0).info();
  EXPECT_EQ(info.key_expr, "FIELD->ACCOUNT");
  EXPECT_EQ(info.for_expr, "FIELD->POSTED");
  EXPECT_EQ(info.key_length, 8);
  EXPECT_FALSE(info.descending);
  EXPECT_TRUE(CdxFile::Open((oracles / "fixtures/n3000/gl_accds.cdx").string()).value()->tag(0).info().descending);
}

// rooms.cdx came from an older FoxPro: five tags over one small table, three
// of them with FOR conditions.  The expected walks come from the table.
TEST(CdxReadTest, OlderFoxProFileWithForConditions) {
  ZV_REQUIRE_ORACLES(oracles);
  const std::string dbf = ReadFile(oracles / "samples/rooms.dbf");
  const int count = static_cast<unsigned char>(dbf[4]) | (static_cast<unsigned char>(dbf[5]) << 8);
  const int header = static_cast<unsigned char>(dbf[8]) | (static_cast<unsigned char>(dbf[9]) << 8);
  const int width = static_cast<unsigned char>(dbf[10]) | (static_cast<unsigned char>(dbf[11]) << 8);
  ASSERT_EQ(count, 42);
  std::vector<std::pair<std::string, std::string>> rows;  // ROOMNAME, FACILITY
  for (int r = 0; r < count; ++r) {
    const std::string rec = dbf.substr(header + r * width, width);
    rows.emplace_back(rec.substr(1, 10), rec.substr(11, 10));
  }
  auto trim_upper = [](std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    for (char& ch : s) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    return s;
  };
  auto expect = [&](bool by_facility, const std::string& only) {
    std::vector<Entry> out;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (!only.empty() && trim_upper(rows[i].second) != only) continue;
      out.push_back({by_facility ? rows[i].second : rows[i].first, static_cast<uint32_t>(i + 1)});
    }
    std::sort(out.begin(), out.end());
    return out;
  };

  auto file = CdxFile::Open((oracles / "samples/rooms.cdx").string());
  ASSERT_TRUE(file.ok()) << file.status().ToString();
  ASSERT_EQ((*file)->tag_count(), 5u);
  const struct {
    const char* tag;
    bool by_facility;
    const char* only;
  } cases[] = {{"ROOMNAME", false, ""}, {"FACILITY", true, ""}, {"AUDIO", false, "AUDIO"},
               {"FILM", false, "FILM"}, {"MAIN", false, "MAIN"}};
  for (const auto& c : cases) {
    CdxTag& tag = *(*file)->FindTag(c.tag).value();
    EXPECT_EQ(tag.info().for_expr.empty(), std::string(c.only).empty()) << c.tag;
    if (*c.only) {
      EXPECT_EQ(tag.info().for_expr, "TRIM(UPPER(facility))==\"" + std::string(c.only) + "\"");
    }
    auto walk = WalkTag(tag);
    ASSERT_TRUE(walk.ok()) << walk.status().ToString();
    EXPECT_EQ(*walk, expect(c.by_facility, c.only)) << c.tag;
  }
}

// ---------------------------------------------------------------------------
// Writing: generated tables, our indexes, the outside readers.

struct DbfField {
  std::string name;
  char type;
  int length;
  int decimals;
};

// The smallest dBASE III table the outside readers accept.
void WriteDbf(const fs::path& path, const std::vector<DbfField>& fields,
              const std::vector<std::vector<std::string>>& rows) {
  int record = 1;
  for (const auto& f : fields) record += f.length;
  const int header = 32 + 32 * static_cast<int>(fields.size()) + 1;
  std::string out(32, '\0');
  out[0] = 0x03;
  out[1] = 124;
  out[2] = 1;
  out[3] = 1;
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<char>(rows.size() >> (8 * i));
  out[8] = static_cast<char>(header);
  out[9] = static_cast<char>(header >> 8);
  out[10] = static_cast<char>(record);
  out[11] = static_cast<char>(record >> 8);
  out[29] = 0x64;
  for (const auto& f : fields) {
    std::string d(32, '\0');
    d.replace(0, f.name.size(), f.name);
    d[11] = f.type;
    d[16] = static_cast<char>(f.length);
    d[17] = static_cast<char>(f.decimals);
    out += d;
  }
  out += '\r';
  for (const auto& row : rows) {
    out += ' ';
    for (size_t i = 0; i < fields.size(); ++i) {
      std::string v = row[i];
      if (fields[i].type == 'N') v.insert(0, fields[i].length - std::min<int>(fields[i].length, v.size()), ' ');
      v.resize(fields[i].length, ' ');
      out += v;
    }
  }
  out += '\x1a';
  WriteFile(path, out);
}

struct CdxRow {
  std::string account;  // C8
  Date date;            // D
  Decimal amount;       // N15.2
  bool posted;          // L
  std::string descr;    // C30, code page 852
};

std::vector<CdxRow> GenerateRows(int count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> accounts;
  for (int i = 0; i < 300; ++i) accounts.push_back(std::to_string(10000000 + rng() % 89999999));
  // Keys that differ only after blanks or in their trailing blanks.
  for (const char* a : {"311", "311 1", "31 1", "3", "", "311  2"}) accounts.push_back(a);
  const std::vector<std::string> words = {H("Pénztár"), H("Szállító"), "bank", H("árvíztűrő"), H("tükörfúrógép"),
                                          H("Vevő"), H("ÁFA"), H("Őrlap"), "A", "B"};
  std::vector<CdxRow> rows;
  for (int i = 0; i < count; ++i) {
    CdxRow r;
    r.account = accounts[rng() % accounts.size()];
    r.date = rng() % 50 == 0 ? Date() : Date::FromJulian(2460311 + rng() % 700);
    const int64_t units = static_cast<int64_t>(rng() % 2000000001) - 1000000000;
    r.amount = Decimal::FromUnits(rng() % 40 == 0 ? 0 : units * (rng() % 3 == 0 ? 1000 : 1), 2);
    r.posted = rng() % 3 != 0;
    for (int w = 0, n = 1 + rng() % 4; w < n; ++w) r.descr += (w ? " " : "") + words[rng() % words.size()];
    r.descr.resize(30, ' ');
    rows.push_back(r);
  }
  return rows;
}

const std::vector<DbfField> kCdxFields = {
    {"ACCOUNT", 'C', 8, 0}, {"VDATE", 'D', 8, 0}, {"AMOUNT", 'N', 15, 2}, {"POSTED", 'L', 1, 0}, {"DESCR", 'C', 30, 0}};

void WriteRows(const fs::path& path, const std::vector<CdxRow>& rows) {
  std::vector<std::vector<std::string>> cells;
  for (const CdxRow& r : rows) {
    cells.push_back({r.account, r.date.Dtos(), r.amount.ToString(2), r.posted ? "T" : "F", r.descr});
  }
  WriteDbf(path, kCdxFields, cells);
}

// One index of the generated table: how its key comes from a row.
struct IndexSpec {
  const char* file;
  const char* expr;
  Type type;
  int length;
  bool descending = false;
  bool unique = false;
  bool only_posted = false;  // FOR POSTED
};

const IndexSpec kSpecs[] = {
    {"acc.cdx", "ACCOUNT", Type::kChar, 8},
    {"accdate.cdx", "ACCOUNT+DTOS(VDATE)", Type::kChar, 16},
    {"amount.cdx", "AMOUNT", Type::kNumeric, 8},
    {"vdate.cdx", "VDATE", Type::kDate, 8},
    {"descr.cdx", "DESCR", Type::kChar, 30},
    {"accds.cdx", "ACCOUNT", Type::kChar, 8, true},
    {"uacc.cdx", "ACCOUNT", Type::kChar, 8, false, true},
    {"post.cdx", "ACCOUNT", Type::kChar, 8, false, false, true},
};

std::string KeyOf(const IndexSpec& index, const CdxRow& r) {
  std::string expr = index.expr;
  if (expr == "ACCOUNT") return *EncodeKey(Value(r.account), Type::kChar, 8);
  if (expr == "ACCOUNT+DTOS(VDATE)") {
    std::string a = r.account;
    a.resize(8, ' ');
    return a + r.date.Dtos();
  }
  if (expr == "AMOUNT") return *EncodeKey(Value(r.amount), Type::kNumeric, 8);
  if (expr == "VDATE") return *EncodeKey(Value(r.date), Type::kDate, 8);
  return *EncodeKey(Value(r.descr), Type::kChar, 30);
}

// The entries the index must hold, in storage (ascending) order.
std::vector<Entry> ExpectedEntries(const IndexSpec& index, const std::vector<CdxRow>& rows) {
  std::vector<Entry> out;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (index.only_posted && !rows[i].posted) continue;
    out.push_back({KeyOf(index, rows[i]), static_cast<uint32_t>(i + 1)});
  }
  std::sort(out.begin(), out.end());
  if (index.unique) {
    out.erase(std::unique(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.key == b.key; }),
              out.end());
  }
  return out;
}

Status Build(const fs::path& path, const IndexSpec& spec, const std::vector<CdxRow>& rows, int* progress_calls = nullptr) {
  CdxCreateOptions o;
  o.key_length = spec.length;
  o.key_type = spec.type;
  o.key_expr = spec.expr;
  o.for_expr = spec.only_posted ? "POSTED" : "";
  o.descending = spec.descending;
  o.unique = spec.unique;
  if (progress_calls) o.progress = [progress_calls](uint64_t) { ++*progress_calls; };
  ZV_ASSIGN_OR_RETURN(auto builder, CdxBuilder::Start(path.string(), o));
  for (size_t i = 0; i < rows.size(); ++i) {
    if (spec.only_posted && !rows[i].posted) {
      builder->Skip();
      continue;
    }
    ZV_RETURN_IF_ERROR(builder->Add(KeyOf(spec, rows[i]), static_cast<uint32_t>(i + 1)));
  }
  return builder->Finish();
}

std::string TagName(const IndexSpec& spec) {
  std::string name = fs::path(spec.file).stem().string();
  for (char& ch : name) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  return name;
}

// Both outside readers over one of our files.  The Perl reader compares
// keys with the table's field values where the key is a plain field and
// the text is plain ASCII (it garbles accented text, even in the reference
// files); everywhere it checks order, and with the table that every record
// is there exactly once.
void CheckWithOracles(const fs::path& oracles, const fs::path& cdx, const fs::path& dbf, const IndexSpec& spec) {
  std::string out;
  EXPECT_EQ(::zv::testing::RunProgram({"/usr/bin/python3", (oracles / "cdx_inspect.py").string(), cdx.string(),
                                       "--dbf", dbf.string()},
                                      &out),
            0)
      << spec.file << "\n" << out;
  std::vector<std::string> perl = {"perl", (oracles / "cdx_keys.pl").string(), cdx.string(), TagName(spec)};
  const std::string expr = spec.expr;
  perl.push_back(spec.type == Type::kChar ? "--type=char" : "--type=num");
  if (!spec.unique && !spec.only_posted) {
    perl.insert(perl.end(), {"--dbf", dbf.string()});
    if (expr == "ACCOUNT" || expr == "AMOUNT") perl.insert(perl.end(), {"--field", expr});
  }
  out.clear();
  EXPECT_EQ(::zv::testing::RunProgram(perl, &out), 0) << spec.file;
}

class CdxWriteTest : public ::testing::Test {
 protected:
  void SetUp() override { rows_ = GenerateRows(12000, 7); }
  TempDir dir_;
  std::vector<CdxRow> rows_;
};

TEST_F(CdxWriteTest, BuiltIndexesReadBackAndPassTheOutsideReaders) {
  ZV_REQUIRE_ORACLES(oracles);
  const fs::path dbf = dir_ / "gl.dbf";
  WriteRows(dbf, rows_);
  for (const IndexSpec& spec : kSpecs) {
    SCOPED_TRACE(spec.file);
    const fs::path cdx = dir_ / spec.file;
    ASSERT_TRUE(Build(cdx, spec, rows_).ok());
    auto file = CdxFile::Open(cdx.string());
    ASSERT_TRUE(file.ok()) << file.status().ToString();
    ASSERT_EQ((*file)->tag_count(), 1u);
    CdxTag& tag = (*file)->tag(0);
    EXPECT_EQ(tag.info().name, TagName(spec));
    EXPECT_EQ(tag.info().key_expr, spec.expr);
    EXPECT_EQ(tag.info().for_expr, spec.only_posted ? "POSTED" : "");
    EXPECT_EQ(tag.info().descending, spec.descending);
    EXPECT_EQ(tag.info().unique, spec.unique);
    EXPECT_EQ(KeyFill(tag.info().key_type), KeyFill(spec.type));
    EXPECT_TRUE(tag.Verify().ok()) << tag.Verify().ToString();
    std::vector<Entry> want = ExpectedEntries(spec, rows_);
    if (spec.descending) std::reverse(want.begin(), want.end());
    auto walk = WalkTag(tag);
    ASSERT_TRUE(walk.ok()) << walk.status().ToString();
    EXPECT_TRUE(*walk == want);
    CheckWithOracles(oracles, cdx, dbf, spec);
  }
  // Several levels: the account tree is at least three deep.
  std::string out;
  ASSERT_EQ(::zv::testing::RunProgram(
                {"/usr/bin/python3", (oracles / "cdx_inspect.py").string(), (dir_ / "descr.cdx").string(), "--json"},
                &out),
            0);
  EXPECT_NE(out.find("\"depth\": 3"), std::string::npos) << out;
}

TEST_F(CdxWriteTest, UniqueKeepsTheFirstRecordAndProgressCountsEveryRecord) {
  const IndexSpec spec{"uacc.cdx", "ACCOUNT", Type::kChar, 8, false, true};
  std::vector<CdxRow> rows(rows_.begin(), rows_.begin() + 250);
  int calls = 0;
  ASSERT_TRUE(Build(dir_ / "uacc.cdx", spec, rows, &calls).ok());
  EXPECT_EQ(calls, 2);
  auto file = CdxFile::Open((dir_ / "uacc.cdx").string());
  ASSERT_TRUE(file.ok());
  auto walk = WalkTag((*file)->tag(0));
  std::map<std::string, uint32_t> first;
  for (size_t i = 0; i < rows.size(); ++i) first.emplace(KeyOf(spec, rows[i]), static_cast<uint32_t>(i + 1));
  ASSERT_EQ(walk->size(), first.size());
  for (const Entry& e : *walk) EXPECT_EQ(first[e.key], e.recno) << e.key;

  // An empty index is a valid file with an empty root leaf.
  ASSERT_TRUE(Build(dir_ / "empty.cdx", spec, {}, &calls).ok());
  auto empty = CdxFile::Open((dir_ / "empty.cdx").string());
  ASSERT_TRUE(empty.ok());
  EXPECT_FALSE(*(*empty)->tag(0).First());
  EXPECT_FALSE(*(*empty)->tag(0).Seek("A"));
  EXPECT_TRUE((*empty)->tag(0).Verify().ok());
}

// Positions on a small index: exact, prefix and soft seeks, both directions.
TEST_F(CdxWriteTest, SeekMatchesExactPrefixAndSoftInBothDirections) {
  const std::vector<std::string> keys = {"AB", "AB X", "AB  Y", "A B", "", "ABC", "AB", "B"};
  for (bool descending : {false, true}) {
    CdxCreateOptions o;
    o.key_length = 6;
    o.key_expr = "K";
    o.descending = descending;
    const fs::path path = dir_ / (descending ? "d.cdx" : "a.cdx");
    auto b = CdxBuilder::Start(path.string(), o);
    ASSERT_TRUE(b.ok());
    for (size_t i = 0; i < keys.size(); ++i) ASSERT_TRUE((*b)->Add(keys[i], static_cast<uint32_t>(i + 1)).ok());
    ASSERT_TRUE((*b)->Finish().ok());
    auto file = CdxFile::Open(path.string());
    ASSERT_TRUE(file.ok());
    CdxTag& tag = (*file)->tag(0);
    using M = CdxTag::Match;
    // Ascending: "" 5, "A B" 4, "AB" 1, "AB" 7, "AB  Y" 3, "AB X" 2, "ABC" 6, "B" 8.
    const struct {
      const char* key;
      M match;
      bool soft;
      bool found;
      uint32_t asc, desc;  // record positioned on; 0 = none
    } cases[] = {
        {"AB", M::kExact, false, true, 1, 7},   {"AB", M::kPrefix, false, true, 1, 6},
        {"AB ", M::kPrefix, false, true, 1, 2}, {"AB X", M::kExact, false, true, 2, 2},
        {"AC", M::kExact, false, false, 0, 0},  {"AC", M::kExact, true, false, 8, 6},
        {"AA", M::kPrefix, true, false, 1, 4},  {"C", M::kExact, true, false, 0, 8},
        {"0", M::kExact, true, false, 4, 5},    {"", M::kExact, false, true, 5, 5},
        {"A", M::kPrefix, false, true, 4, 6},
    };
    for (const auto& c : cases) {
      auto hit = tag.Seek(c.key, c.match, c.soft);
      ASSERT_TRUE(hit.ok());
      const uint32_t want = descending ? c.desc : c.asc;
      EXPECT_EQ(*hit, c.found) << c.key << " desc=" << descending;
      EXPECT_EQ(tag.positioned() ? tag.recno() : 0u, want) << "'" << c.key << "' desc=" << descending;
    }
    // Stepping from the ends.
    ASSERT_FALSE(*tag.Seek("ZZ"));
    ASSERT_TRUE(*tag.Prev());
    EXPECT_EQ(tag.recno(), descending ? 5u : 8u);
  }
}

// Single inserts and removals against a reference set: splits while the
// tree grows, merges and root collapses while it shrinks.
TEST_F(CdxWriteTest, InsertAndRemoveKeepTheTreeValid) {
  const IndexSpec spec{"acc.cdx", "ACCOUNT", Type::kChar, 8};
  std::vector<CdxRow> rows(rows_.begin(), rows_.begin() + 500);
  const fs::path cdx = dir_ / "acc.cdx";
  ASSERT_TRUE(Build(cdx, spec, rows).ok());
  auto file = CdxFile::Open(cdx.string(), {.writable = true, .shared = false});
  ASSERT_TRUE(file.ok());
  CdxTag& tag = (*file)->tag(0);
  std::vector<Entry> start = ExpectedEntries(spec, rows);
  std::set<Entry> want(start.begin(), start.end());
  std::mt19937 rng(11);
  auto check = [&](const char* phase) {
    ASSERT_TRUE(tag.Verify().ok()) << phase << ": " << tag.Verify().ToString();
    auto walk = WalkTag(tag);
    ASSERT_TRUE(walk.ok()) << walk.status().ToString();
    ASSERT_TRUE(*walk == std::vector<Entry>(want.begin(), want.end())) << phase;
  };
  const uint32_t counter = tag.update_counter();
  uint32_t next_recno = 501;
  uint32_t inserted = 0;
  for (int i = 0; i < 6000; ++i) {
    // Mostly growing, keys bunched in a few ranges so that nodes split.
    std::string key = std::to_string(rng() % 2 ? 31100000 + rng() % 900 : 10000000 + rng() % 89999999);
    if (rng() % 7 == 0) key = key.substr(0, rng() % 8);
    key.resize(8, ' ');
    const uint32_t recno = rng() % 5 == 0 && !want.empty() ? next_recno - 1 - rng() % 100 : next_recno++;
    auto r = tag.Insert(key, recno);
    ASSERT_TRUE(r.ok()) << r.status().ToString();
    EXPECT_EQ(*r, want.insert({key, recno}).second);
    inserted += *r ? 1 : 0;
    if (i % 1500 == 0) check("growing");
  }
  check("grown");
  EXPECT_EQ(tag.update_counter(), counter + inserted);
  // The same entry twice is refused; a missing one cannot be removed.
  EXPECT_FALSE(*tag.Insert(want.begin()->key, want.begin()->recno));
  EXPECT_EQ(tag.Remove("NOSUCH", 1).code(), Code::kNotFound);

  std::vector<Entry> all(want.begin(), want.end());
  std::shuffle(all.begin(), all.end(), rng);
  for (size_t i = 0; i < all.size(); ++i) {
    ASSERT_TRUE(tag.Remove(all[i].key, all[i].recno).ok()) << all[i];
    want.erase(all[i]);
    if (i % 1000 == 0 || want.size() < 3) check("shrinking");
  }
  EXPECT_FALSE(*tag.First());
  // Emptied and grown again, reusing the freed nodes: the file stays small.
  const auto size = fs::file_size(cdx);
  for (int i = 0; i < 2000; ++i) {
    std::string key = std::to_string(20000000 + i * 7);
    ASSERT_TRUE(*tag.Insert(key, static_cast<uint32_t>(i + 1)));
    want.insert({key, static_cast<uint32_t>(i + 1)});
  }
  check("regrown");
  EXPECT_LE(fs::file_size(cdx), size);
}

// The table's edits as an order makes them: appended records and changed
// key fields.  Afterwards the outside readers check the index against the
// edited table.
TEST_F(CdxWriteTest, EditedIndexesPassTheOutsideReaders) {
  ZV_REQUIRE_ORACLES(oracles);
  std::vector<CdxRow> rows(rows_.begin(), rows_.begin() + 4000);
  const std::vector<CdxRow> extra = GenerateRows(3000, 99);
  std::vector<std::unique_ptr<CdxFile>> files;
  std::vector<const IndexSpec*> specs;
  for (const IndexSpec& spec : kSpecs) {
    if (spec.unique) continue;  // a unique tag is not kept current by edits
    ASSERT_TRUE(Build(dir_ / spec.file, spec, rows).ok());
    auto f = CdxFile::Open((dir_ / spec.file).string(), {.writable = true});
    ASSERT_TRUE(f.ok());
    files.push_back(std::move(*f));
    specs.push_back(&spec);
  }
  std::mt19937 rng(5);
  auto update = [&](uint32_t recno, const CdxRow* old_row, const CdxRow& new_row) {
    for (size_t i = 0; i < files.size(); ++i) {
      const IndexSpec& spec = *specs[i];
      CdxTag& tag = files[i]->tag(0);
      ASSERT_TRUE(files[i]->Lock().ok());
      if (old_row && (!spec.only_posted || old_row->posted)) {
        ASSERT_TRUE(tag.Remove(KeyOf(spec, *old_row), recno).ok()) << spec.file;
      }
      if (!spec.only_posted || new_row.posted) {
        ASSERT_TRUE(*tag.Insert(KeyOf(spec, new_row), recno));
      }
      files[i]->Unlock();
    }
  };
  for (int i = 0; i < 3000; ++i) {
    if (rng() % 2) {
      rows.push_back(extra[i]);
      update(static_cast<uint32_t>(rows.size()), nullptr, rows.back());
    } else {
      const size_t r = rng() % rows.size();
      const CdxRow old = rows[r];
      rows[r] = extra[i];
      update(static_cast<uint32_t>(r + 1), &old, rows[r]);
    }
  }
  const fs::path dbf = dir_ / "gl.dbf";
  WriteRows(dbf, rows);
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(specs[i]->file);
    CdxTag& tag = files[i]->tag(0);
    EXPECT_TRUE(tag.Verify().ok()) << tag.Verify().ToString();
    std::vector<Entry> want = ExpectedEntries(*specs[i], rows);
    if (specs[i]->descending) std::reverse(want.begin(), want.end());
    auto walk = WalkTag(tag);
    ASSERT_TRUE(walk.ok());
    EXPECT_TRUE(*walk == want);
    CheckWithOracles(oracles, dir_ / specs[i]->file, dbf, *specs[i]);
  }
}

// Another program's multi-tag file takes our updates and stays valid for
// the structural checker.
TEST_F(CdxWriteTest, UpdatesAForeignMultiTagFile) {
  ZV_REQUIRE_ORACLES(oracles);
  const fs::path copy = dir_ / "ref_gl.cdx";
  fs::copy_file(oracles / "fixtures/n3000/ref_gl.cdx", copy);
  fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
  auto file = CdxFile::Open(copy.string(), {.writable = true});
  ASSERT_TRUE(file.ok());
  CdxTag& amount = *(*file)->FindTag("AMOUNT").value();
  auto before = WalkTag(amount);
  ASSERT_TRUE(before.ok());
  std::set<Entry> want(before->begin(), before->end());
  std::mt19937 rng(3);
  for (int i = 0; i < 1500; ++i) {
    const Entry& victim = (*before)[rng() % before->size()];
    if (want.erase(victim)) {
      ASSERT_TRUE(amount.Remove(victim.key, victim.recno).ok());
    }
    const std::string key = EncodeDoubleKey((static_cast<double>(rng() % 2000000) - 1000000) / 100);
    ASSERT_TRUE(*amount.Insert(key, 3001 + i));
    want.insert({key, static_cast<uint32_t>(3001 + i)});
  }
  EXPECT_TRUE(amount.Verify().ok()) << amount.Verify().ToString();
  EXPECT_TRUE(*WalkTag(amount) == std::vector<Entry>(want.begin(), want.end()));
  std::string out;
  EXPECT_EQ(::zv::testing::RunProgram(
                {"/usr/bin/python3", (oracles / "cdx_inspect.py").string(), copy.string()}, &out),
            0)
      << out;
  // The other tags are untouched.
  auto account = WalkTag(*(*file)->FindTag("ACCOUNT").value());
  ASSERT_TRUE(account.ok());
  EXPECT_EQ(account->size(), 3000u);
}

// Two processes change one index under the index lock while a third handle,
// opened before, reads it: every change shows through the update counter.
TEST_F(CdxWriteTest, TwoProcessesUpdateOneIndex) {
  const IndexSpec spec{"acc.cdx", "ACCOUNT", Type::kChar, 8};
  std::vector<CdxRow> rows(rows_.begin(), rows_.begin() + 2000);
  const fs::path cdx = dir_ / "acc.cdx";
  ASSERT_TRUE(Build(cdx, spec, rows).ok());
  auto reader = CdxFile::Open(cdx.string());
  ASSERT_TRUE(reader.ok());
  ASSERT_EQ(WalkTag((*reader)->tag(0))->size(), 2000u);

  // Each worker inserts keys of its own record range and removes some of
  // them again; the same seed replays its final set here.
  auto run_worker = [&](int worker, bool apply, std::set<Entry>* mine) -> bool {
    std::unique_ptr<CdxFile> file;
    if (apply) {
      auto f = CdxFile::Open(cdx.string(), {.writable = true, .shared = true});
      if (!f.ok()) return false;
      file = std::move(*f);
    }
    std::mt19937 rng(100 + worker);
    std::vector<Entry> added;
    for (int i = 0; i < 400; ++i) {
      if (!added.empty() && rng() % 3 == 0) {
        const size_t at = rng() % added.size();
        const Entry e = added[at];
        added.erase(added.begin() + at);
        mine->erase(e);
        if (apply) {
          if (!file->Lock().ok()) return false;
          bool ok = file->tag(0).Remove(e.key, e.recno).ok();
          file->Unlock();
          if (!ok) return false;
        }
      } else {
        std::string key = std::to_string(30000000 + rng() % 1000);
        key.resize(8, ' ');
        const Entry e{key, static_cast<uint32_t>(100000 * worker + i)};
        added.push_back(e);
        mine->insert(e);
        if (apply) {
          if (!file->Lock().ok()) return false;
          auto r = file->tag(0).Insert(e.key, e.recno);
          file->Unlock();
          if (!r.ok() || !*r) return false;
        }
      }
    }
    return true;
  };
  std::vector<pid_t> pids;
  for (int worker = 1; worker <= 2; ++worker) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::set<Entry> mine;
      _exit(run_worker(worker, true, &mine) ? 0 : 1);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<Entry> start = ExpectedEntries(spec, rows);
  std::set<Entry> want(start.begin(), start.end());
  for (int worker = 1; worker <= 2; ++worker) run_worker(worker, false, &want);
  CdxTag& tag = (*reader)->tag(0);
  auto walk = WalkTag(tag);
  ASSERT_TRUE(walk.ok()) << walk.status().ToString();
  EXPECT_EQ(tag.update_counter(), 800u);  // one per change
  EXPECT_TRUE(*walk == std::vector<Entry>(want.begin(), want.end()));
  EXPECT_TRUE(tag.Verify().ok());
}

// ---------------------------------------------------------------------------
// Damaged and missing files

class CdxDamageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const IndexSpec spec{"acc.cdx", "ACCOUNT", Type::kChar, 8};
    ASSERT_TRUE(Build(dir_ / "acc.cdx", spec, GenerateRows(3000, 1)).ok());
    good_ = ReadFile(dir_ / "acc.cdx");
  }
  static uint32_t U32(const std::string& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
  }
  static void Put32(std::string* b, size_t at, uint32_t v) { std::memcpy(b->data() + at, &v, 4); }
  static void PutBe32(std::string* b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<char>(v >> (24 - 8 * i));
  }
  // Opens `bytes` and walks every tag both ways; the first failure.
  Status OpenAndWalk(const std::string& bytes) {
    WriteFile(dir_ / "bad.cdx", bytes);
    ZV_ASSIGN_OR_RETURN(auto file, CdxFile::Open((dir_ / "bad.cdx").string()));
    for (size_t i = 0; i < file->tag_count(); ++i) {
      ZV_RETURN_IF_ERROR(WalkTag(file->tag(i)).status());
      ZV_RETURN_IF_ERROR(WalkTag(file->tag(i), true).status());
      ZV_RETURN_IF_ERROR(file->tag(i).Seek("3").status());
    }
    return Status::Ok();
  }
  TempDir dir_;
  std::string good_;
};

TEST_F(CdxDamageTest, BrokenStructuresAreReportedNotFollowed) {
  ASSERT_TRUE(OpenAndWalk(good_).ok());
  const uint32_t root = U32(good_, 1536);
  const uint32_t first_leaf = 2560;
  const struct {
    const char* what;
    std::function<void(std::string*)> damage;
  } cases[] = {
      {"truncated", [](std::string* b) { b->resize(1000); }},
      {"root beyond the end", [](std::string* b) { Put32(b, 1536, 0x00100000); }},
      {"root not on a node boundary", [](std::string* b) { Put32(b, 1536, 2561); }},
      {"tag header beyond the end", [](std::string* b) { (*b)[1024 + 24] = '\xff', (*b)[1024 + 25] = '\xff'; }},
      {"child pointing at its parent",
       [&](std::string* b) { PutBe32(b, root + 12 + 8 + 4, root); }},
      {"leaf chain looping back", [&](std::string* b) { Put32(b, first_leaf + 512 + 8, first_leaf); }},
      {"leaf entry wider than its bytes", [&](std::string* b) { (*b)[first_leaf + 23] = 1; }},
      {"leaf with too many keys", [&](std::string* b) { (*b)[first_leaf + 3] = 0x7f; }},
      {"key longer than the key length", [&](std::string* b) { (*b)[first_leaf + 12 + 12 + 2] = '\xff'; }},
      {"interior node without keys", [&](std::string* b) { (*b)[root + 2] = 0, (*b)[root + 3] = 0; }},
      {"key length 0", [](std::string* b) { (*b)[1536 + 12] = 0; }},
  };
  for (const auto& c : cases) {
    std::string bytes = good_;
    c.damage(&bytes);
    Status s = OpenAndWalk(bytes);
    EXPECT_EQ(s.code(), Code::kCorrupt) << c.what << ": " << s.ToString();
  }
  EXPECT_EQ(CdxFile::Open((dir_ / "missing.cdx").string()).status().code(), Code::kNotFound);
}

TEST_F(CdxDamageTest, WritesIntoADamagedTreeChangeNothing) {
  std::string bytes = good_;
  Put32(&bytes, 2560 + 512 + 8, 2560);  // the second leaf's right sibling loops back
  const uint32_t root = U32(bytes, 1536);
  PutBe32(&bytes, root + 12 + 8 + 4, 0x00200000);  // first child beyond the end
  WriteFile(dir_ / "bad.cdx", bytes);
  auto file = CdxFile::Open((dir_ / "bad.cdx").string(), {.writable = true});
  ASSERT_TRUE(file.ok());
  EXPECT_EQ((*file)->tag(0).Insert("", 1).status().code(), Code::kCorrupt);
  EXPECT_EQ((*file)->tag(0).Remove("", 1).code(), Code::kCorrupt);
  EXPECT_EQ(ReadFile(dir_ / "bad.cdx"), bytes);
}

// Random damage anywhere: whatever the reader says, it says it in bounded
// time and without touching memory it does not own.
TEST_F(CdxDamageTest, RandomDamageNeverCrashesOrHangs) {
  std::mt19937 rng(17);
  int corrupt = 0;
  for (int round = 0; round < 400; ++round) {
    std::string bytes = good_;
    for (int i = 0, n = 1 + rng() % 8; i < n; ++i) {
      const size_t at = rng() % 4 == 0 ? rng() % 2560 : rng() % bytes.size();
      bytes[at] = static_cast<char>(rng());
    }
    if (!OpenAndWalk(bytes).ok()) ++corrupt;
  }
  EXPECT_GT(corrupt, 0);
}

}  // namespace
}  // namespace zv::xbase
