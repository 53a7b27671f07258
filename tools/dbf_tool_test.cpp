// zarevov-dbf, driven as the separate program it is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

#include "tests/support/testing.h"
#include "xbase/dbf_test_support.h"
#include "xbase/table.h"

namespace zv::xbase {
namespace {
using ::zv::testing::ReadFile;
using ::zv::testing::WriteFile;

using zv::testing::RunProgram;
using zv::testing::TempDir;

const std::string kTool = std::string(ZV_BINARY_DIR) + "/tools/zarevov-dbf";

// Runs the tool; standard error is folded into *out.
int Tool(std::vector<std::string> args, std::string* out = nullptr) {
  args.insert(args.begin(), kTool);
  std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1"};
  argv.insert(argv.end(), args.begin(), args.end());
  if (out) out->clear();
  return RunProgram(argv, out);
}

TEST(DbfTool, CreateAppendDumpStructCheck) {
  TempDir dir;
  const std::string t = (dir / "partner.dbf").string();
  ASSERT_EQ(Tool({"create", t, "NEV:C:24", "osszeg:N:12:2", "DATUM:D:8", "OK:L:1", "DB:N:3"}), 0);
  WriteFile(dir / "rows.csv",
            "NEV,OSSZEG,DATUM,OK,DB\r\n"
            "\"Kovács, Ödön\",-1234.5,2024.02.29,T,7\r\n"
            "\"Idéző \"\"jel\"\"\",0,,F,\r\n"
            "Űrlap Kft.,99999999.99,20231231,,0\n");
  std::string out;
  ASSERT_EQ(Tool({"append", t, (dir / "rows.csv").string()}, &out), 0) << out;
  EXPECT_NE(out.find("3 records appended"), std::string::npos);

  ASSERT_EQ(Tool({"dump", t, "--csv"}, &out), 0) << out;
  EXPECT_EQ(out,
            "NEV,OSSZEG,DATUM,OK,DB\r\n"
            "\"Kovács, Ödön\",-1234.50,20240229,T,7\r\n"
            "\"Idéző \"\"jel\"\"\",0.00,,F,0\r\n"
            "Űrlap Kft.,99999999.99,20231231,F,0\r\n");
  ASSERT_EQ(Tool({"dump", t}, &out), 0);
  EXPECT_NE(out.find("      1   Kovács, Ödön | -1234.50 | 2024.02.29 | T | 7\n"), std::string::npos) << out;

  ASSERT_EQ(Tool({"struct", t}, &out), 0);
  EXPECT_NE(out.find("code page mark 0x64 (852)"), std::string::npos) << out;
  EXPECT_NE(out.find("records 3"), std::string::npos) << out;
  EXPECT_NE(out.find("  2  OSSZEG      N        12    2"), std::string::npos) << out;

  ASSERT_EQ(Tool({"check", t}, &out), 0) << out;
  EXPECT_NE(out.find("OK, 3 records"), std::string::npos);

  // What dump --csv prints, append takes back.
  ASSERT_EQ(Tool({"dump", t, "--csv"}, &out), 0);
  WriteFile(dir / "again.csv", out);
  ASSERT_EQ(Tool({"append", t, (dir / "again.csv").string()}, &out), 0) << out;
  ASSERT_EQ(Tool({"dump", t, "--csv"}, &out), 0);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 7);

  ZV_REQUIRE_ORACLES(oracles);
  testing::ExpectOracleAgrees(oracles, t);
}

TEST(DbfTool, RefusesBadInputAndLeavesTheTable) {
  TempDir dir;
  const std::string t = (dir / "t.dbf").string();
  ASSERT_EQ(Tool({"create", t, "A:C:3", "N:N:5:2"}), 0);
  const std::string before = ReadFile(t);
  struct Case {
    const char* csv;
    const char* says;
  } cases[] = {
      {"abc,1\nabcd,2\n", "row 2: A: 4 characters"},
      {"a,1,2\n", "3 values for 2 fields"},
      {"a,123.45\n", "does not fit N 5.2"},
      {"a,x1\n", "is not a number"},
      {"\xE2\x82\xAC,1\n", "row 1"},  // the euro sign: not in code page 852
      {"\"open,1\n", "not closed"},
  };
  for (const auto& c : cases) {
    WriteFile(dir / "bad.csv", c.csv);
    std::string out;
    EXPECT_EQ(Tool({"append", t, (dir / "bad.csv").string()}, &out), 1) << c.csv;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
    EXPECT_EQ(ReadFile(t), before) << c.csv;
  }
  struct Usage {
    std::vector<std::string> args;
    int exit;
    const char* says;
  } usages[] = {
      {{}, 2, "usage"},
      {{"frobnicate", t}, 2, "unknown command"},
      {{"dump", t, "--wide"}, 2, "--wide"},
      {{"create", t, "B:C:3"}, 1, "already exists"},
      {{"create", (dir / "n.dbf").string(), "B:X:3"}, 1, "C, N, D or L"},
      {{"create", (dir / "n.dbf").string(), "B:N:30"}, 1, "1 to 20"},
      {{"dump", (dir / "nincs.dbf").string()}, 1, "no such file"},
  };
  for (const auto& u : usages) {
    std::string out;
    EXPECT_EQ(Tool(u.args, &out), u.exit) << out;
    EXPECT_NE(out.find(u.says), std::string::npos) << out;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "n.dbf"));
}

TEST(DbfTool, CheckFindsBrokenTables) {
  TempDir dir;
  const std::string t = (dir / "t.dbf").string();
  ASSERT_EQ(Tool({"create", t, "A:C:3", "N:N:5:2"}), 0);
  WriteFile(dir / "r.csv", "a,1\nb,2\nc,3\n");
  ASSERT_EQ(Tool({"append", t, (dir / "r.csv").string()}), 0);
  const std::string good = ReadFile(t);
  const size_t hlen = 32 + 2 * 32 + 1, rlen = 9;
  struct Case {
    const char* what;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"cut", good.substr(0, hlen + 2 * rlen + 4), "holds only 2 (truncated)"},
      {"tail", good + std::string(2 * rlen, ' '), "the header does not count"},
      {"number", good.substr(0, hlen + rlen + 4) + "x" + good.substr(hlen + rlen + 5), "record 2"},
      {"header", good.substr(0, 10), "too short"},
  };
  for (const auto& c : cases) {
    WriteFile(dir / "bad.dbf", c.bytes);
    std::string out;
    EXPECT_EQ(Tool({"check", (dir / "bad.dbf").string()}, &out), 1) << c.what;
    EXPECT_NE(out.find(c.says), std::string::npos) << c.what << ": " << out;
  }
}

TEST(DbfTool, PackNeedsTheTableAlone) {
  TempDir dir;
  const auto path = dir / "t.dbf";
  {
    auto t = Table::Create(path, {{"A", Type::kChar, 2}});
    ASSERT_TRUE(t.ok());
    for (const char* v : {"x", "y", "z"}) {
      ASSERT_TRUE((*t)->Append().ok());
      ASSERT_TRUE((*t)->Put(0, Value(v)).ok());
      if (std::string(v) == "y") {
        ASSERT_TRUE((*t)->Delete().ok());
      }
    }
  }
  std::string out;
  {
    auto busy = Table::Open(path);
    ASSERT_TRUE(busy.ok());
    EXPECT_EQ(Tool({"pack", path.string()}, &out), 1);
    EXPECT_NE(out.find("in use by another user"), std::string::npos) << out;
  }
  ASSERT_EQ(Tool({"dump", path.string(), "--deleted"}, &out), 0);
  EXPECT_NE(out.find("      2 * y"), std::string::npos) << out;
  ASSERT_EQ(Tool({"pack", path.string()}, &out), 0) << out;
  EXPECT_NE(out.find("2 records kept, 1 removed"), std::string::npos) << out;
  ASSERT_EQ(Tool({"dump", path.string(), "--deleted"}, &out), 0);
  EXPECT_EQ(out, "      1   x\n      2   z\n");
}

// Four programs append 2,500 rows each to one table at the same time.
TEST(DbfTool, ConcurrentAppendsLoseAndDuplicateNothing) {
  TempDir dir;
  const std::string t = (dir / "fkforw24.dbf").string();
  ASSERT_EQ(Tool({"create", t, "P:N:1", "I:N:5", "SZOVEG:C:20"}), 0);
  constexpr int kProcs = 4, kRows = 2500;
  // Two indexes the appends keep current.
  const std::string by_text = (dir / "fkszov.cdx").string(), by_pi = (dir / "fkpi.cdx").string();
  ASSERT_EQ(Tool({"index", t, by_text, "SZOVEG"}), 0);
  ASSERT_EQ(Tool({"index", t, by_pi, "STR(P,1)+STR(I,5)", "--descending"}), 0);
  for (int p = 0; p < kProcs; ++p) {
    std::string csv;
    for (int i = 0; i < kRows; ++i) csv += std::to_string(p) + "," + std::to_string(i) + ",sor " + std::to_string(i) + "\n";
    WriteFile(dir / ("p" + std::to_string(p) + ".csv"), csv);
  }
  std::vector<pid_t> pids;
  for (int p = 0; p < kProcs; ++p) {
    const std::string csv = (dir / ("p" + std::to_string(p) + ".csv")).string();
    pid_t pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      execl(kTool.c_str(), kTool.c_str(), "append", t.c_str(), csv.c_str(), "--index", by_text.c_str(), "--index",
            by_pi.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  std::string out;
  ASSERT_EQ(Tool({"check", t}, &out), 0) << out;
  EXPECT_NE(out.find("OK, 10000 records"), std::string::npos) << out;
  auto table = Table::Open(t, {.read_only = true});
  ASSERT_TRUE(table.ok());
  std::set<std::pair<int64_t, int64_t>> seen;
  for (uint32_t r = 1; r <= (*table)->RecCount(); ++r) {
    ASSERT_TRUE((*table)->Scan(r).ok());
    const int64_t p = (*table)->Get("P")->num().ToInt(), i = (*table)->Get("I")->num().ToInt();
    EXPECT_EQ((*table)->Get("SZOVEG")->str().substr(0, 9), ("sor " + std::to_string(i) + "     ").substr(0, 9));
    EXPECT_TRUE(seen.insert({p, i}).second) << "twice: " << p << "/" << i;
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kProcs * kRows));
  // The descending index walks every record once, highest key first.
  ASSERT_EQ(Tool({"keys", t, by_pi}, &out), 0) << out.substr(0, 300);
  std::istringstream lines(out);
  std::string line, previous;
  std::set<std::string> recnos;
  while (std::getline(lines, line)) {
    const std::string key = line.substr(0, line.find('\t'));
    if (!previous.empty()) { EXPECT_GT(previous, key); }
    previous = key;
    recnos.insert(line.substr(line.find('\t') + 1));
  }
  EXPECT_EQ(recnos.size(), static_cast<size_t>(kProcs * kRows));
  ZV_REQUIRE_ORACLES(oracles);
  testing::ExpectOracleAgrees(oracles, t);
  for (const auto& [cdx, tag] : {std::pair{by_text, "FKSZOV"}, std::pair{by_pi, "FKPI"}}) {
    EXPECT_EQ(RunProgram({"/usr/bin/python3", (oracles / "cdx_inspect.py").string(), cdx, "--dbf", t}, &out), 0)
        << out;
    EXPECT_EQ(RunProgram({"perl", (oracles / "cdx_keys.pl").string(), cdx, tag, "--type=char", "--dbf", t}, &out), 0)
        << out.substr(0, 300);
  }
}

TEST(DbfTool, IndexKeysAndSeek) {
  TempDir dir;
  const std::string t = (dir / "fokszam.dbf").string();
  ASSERT_EQ(Tool({"create", t, "FOKSZ:C:8", "NEV:C:30", "EGYENLEG:N:12:2", "NYITAS:D:8"}), 0);
  WriteFile(dir / "rows.csv",
            "466,Előzetes ÁFA,1500,2026.01.01\n"
            "311,Vevők,-20.5,2026.01.02\n"
            "4661,Előzetesen felszámított ÁFA,0,\n"
            "384,Elszámolási betétszámla,99999.99,2026.03.01\n");
  std::string out;
  ASSERT_EQ(Tool({"append", t, (dir / "rows.csv").string()}, &out), 0) << out;
  const std::string cdx = (dir / "fksz.cdx").string();
  ASSERT_EQ(Tool({"index", t, cdx, "FOKSZ", "--for", "EGYENLEG >= 0"}, &out), 0) << out;
  ASSERT_EQ(Tool({"keys", t, cdx}, &out), 0) << out;
  EXPECT_EQ(out, "384\t4\n466\t1\n4661\t3\n");
  ASSERT_EQ(Tool({"seek", t, cdx, "466"}, &out), 0) << out;
  EXPECT_EQ(out.substr(0, out.find('\t')), "1");
  EXPECT_NE(out.find("Előzetes ÁFA"), std::string::npos);
  ASSERT_EQ(Tool({"seek", t, cdx, "4661", "--exact"}, &out), 0) << out;
  EXPECT_EQ(out.substr(0, 1), "3");
  EXPECT_EQ(Tool({"seek", t, cdx, "46", "--exact"}, &out), 1);
  EXPECT_EQ(Tool({"seek", t, cdx, "311"}, &out), 1);  // left out by the FOR condition
  const std::string amounts = (dir / "egyen.cdx").string();
  ASSERT_EQ(Tool({"index", t, amounts, "EGYENLEG", "--descending"}, &out), 0) << out;
  ASSERT_EQ(Tool({"keys", t, amounts}, &out), 0) << out;
  EXPECT_EQ(out, "99999.99\t4\n1500.00\t1\n0.00\t3\n-20.50\t2\n");
  ASSERT_EQ(Tool({"seek", t, amounts, "-20.5"}, &out), 0) << out;
  EXPECT_EQ(out.substr(0, 1), "2");
  // Bad keys and missing files give a message and exit 1; the command line 2.
  EXPECT_EQ(Tool({"index", t, (dir / "x.cdx").string(), "FOKSZ+"}, &out), 1);
  EXPECT_NE(out.find("zarevov-dbf:"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "x.cdx"));
  EXPECT_EQ(Tool({"keys", t, (dir / "nincs.cdx").string()}, &out), 1);
  EXPECT_EQ(Tool({"seek", t, cdx}, &out), 2);
}

}  // namespace
}  // namespace zv::xbase
