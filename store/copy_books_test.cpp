/*
 * Tests for copying the chart of accounts and statement tables in and out, and for the disk check.
 * Each test builds its source and year tables with Make, runs the copy, and reads the result back
 * with EveryRecord or as raw bytes. That way both the cleared figures and the byte-exact safety
 * copies can be checked. Separate tests cover interrupted copy-ins, name mapping, removing a
 * previous copy-out from a floppy, repeated write failures and refused folders.
 */
#include "store/copy_books.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "store/catalog.h"
#include "tests/support/testing.h"
#include "util/durable_file.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::store {
namespace {
using ::zv::testing::ReadFile;

namespace fs = std::filesystem;
using testing::H;
using xbase::Table;
using xbase::Value;
using Record = std::map<std::string, Value>;

// Reads every record from 1 to RecCount into a map keyed by the right-trimmed field name. If the
// table will not open, it records a test failure and returns an empty vector, so the caller's size
// or index checks fail instead of crashing.
std::vector<Record> EveryRecord(const fs::path& path) {
  std::vector<Record> out;
  auto t = Table::Open(path, {.read_only = true});
  EXPECT_TRUE(t.ok()) << path << ": " << t.status().message();
  if (!t.ok()) return out;
  for (uint32_t r = 1; r <= (*t)->RecCount(); ++r) {
    EXPECT_TRUE((*t)->Go(r).ok());
    Record rec;
    for (int i = 0; i < (*t)->field_count(); ++i) rec[RTrim((*t)->field(i).name)] = *(*t)->Get(i);
    out.push_back(std::move(rec));
  }
  return out;
}

// Creates a table from the named layout for `year` and appends one record per row, putting only
// the fields that row names. An ASSERT here ends only Make, not the calling test. Close runs last
// so that the file's bytes are complete before anything reads them.
void Make(const fs::path& path, std::string_view layout, int year, const std::vector<Record>& rows) {
  auto fields = Layout(layout, {.year = year});
  ASSERT_TRUE(fields.ok()) << layout;
  auto t = Table::Create(path, *fields);
  ASSERT_TRUE(t.ok()) << t.status().message();
  for (const Record& row : rows) {
    ASSERT_TRUE((*t)->Append().ok());
    for (const auto& [name, value] : row) ASSERT_TRUE((*t)->Put(name, value).ok()) << name;
  }
  ASSERT_TRUE((*t)->Close().ok());
}

TEST(CopyBooks, CopyingInMerlA21In2022ClearsTheFiguresAndKeepsTheAlgorithms) {
  testing::TempDir tmp;
  const fs::path other = tmp / "masik", year = tmp / "2022";
  fs::create_directories(other);
  fs::create_directories(year);
  const std::vector<Record> rows = {
      {{"SOR", Value("A")}, {"MERNEV", Value(H("Befektetett eszközök"))}, {"ELOZOEV", Value::Int(1200)},
       {"MODOSIT", Value::Int(-5)}, {"TARGYEV", Value::Int(1300)}, {"ZAREGYEN", Value::Int(77)},
       {"MERALG", Value("+11+12+13")}, {"MALGKIV", Value("-118")}},
      {{"SOR", Value("FORR")}, {"MERNEV", Value(H("Források"))}, {"TARGYEV", Value::Int(9)},
       {"MERALG", Value("+4")}},
  };
  Make(other / "merlA21.dbf", "merl", 2021, rows);
  // The year already has a balance sheet: it is replaced.
  Make(year / "merlA22.dbf", "merl", 2022, {{{"SOR", Value("X")}}});

  // The trailing blank is trimmed and the last two characters "21" become "22".
  EXPECT_EQ(CopyInTarget("merlA21 ", "22"), "merlA22.dbf");
  // These bytes are taken before the copy so that the safety copy can be compared byte for byte.
  const std::string replaced = ReadFile(year / "merlA22.dbf");
  auto copied = CopyBooksIn(other / "merlA21.dbf", year, CopyInTarget("merlA21", "22"), Books::kMERL);
  ASSERT_TRUE(copied.ok()) << copied.status().message();
  // No numbered file exists beside merlA22.dbf yet, so the first free number is .001.
  EXPECT_EQ(*copied, "merlA22.001");
  const std::vector<Record> got = EveryRecord(year / "merlA22.dbf");
  ASSERT_EQ(got.size(), rows.size());
  for (size_t i = 0; i < got.size(); ++i) {
    for (const char* figure : {"ELOZOEV", "MODOSIT", "TARGYEV", "ZAREGYEN"}) {
      EXPECT_TRUE(got[i].at(figure).num().IsZero()) << i << " " << figure;
    }
    for (const char* kept : {"SOR", "MERNEV", "MERALG", "MALGKIV"}) {
      const auto want = rows[i].find(kept);
      // A field the source row never set must come back blank, not with another row's value.
      EXPECT_EQ(RTrim(got[i].at(kept).str()), want == rows[i].end() ? "" : RTrim(want->second.str()))
          << i << " " << kept;
    }
  }
  // The source is left as it was, and nothing stays beside the copy but
  // the safety copy of the table it replaced.
  EXPECT_EQ(EveryRecord(other / "merlA21.dbf")[0].at("TARGYEV").num().ToInt(), 1300);
  EXPECT_EQ(ReadFile(year / "merlA22.001"), replaced);
  // Exactly two entries, merlA22.dbf and merlA22.001, so no temporary file was left in the year.
  EXPECT_EQ(std::distance(fs::directory_iterator(year), fs::directory_iterator()), 2);
}

TEST(CopyBooks, CopyingInAChartClearsEveryTotalAndTheCounter) {
  testing::TempDir tmp;
  Make(tmp / "fkszam21.dbf", "fkszam", 2021,
       {{{"FOKSZAM", Value("384")}, {"FOKNEV", Value("Bank")}, {"DVZ", Value("EUR")}, {"NYTART", Value::Int(1)},
         {"NYKOV", Value::Int(2)}, {"HAVITART", Value::Int(3)}, {"HAVIKOV", Value::Int(4)},
         {"HALMTART", Value::Int(5)}, {"HALMKOV", Value::Int(6)}, {"TERVTART", Value::Int(7)},
         {"TERVKOV", Value::Int(8)}, {"HETART", Value::Int(9)}, {"HEKOV", Value::Int(10)},
         {"DNYTART", Value::Int(11)}, {"DNYKOV", Value::Int(12)}, {"DHALMTART", Value::Int(13)},
         {"DHALMKOV", Value::Int(14)}, {"BAZITART", Value::Int(15)}, {"TSORSZ", Value("   42")}}});
  fs::create_directories(tmp / "y");
  auto first = CopyBooksIn(tmp / "fkszam21.dbf", tmp / "y", CopyInTarget("fkszam21", "26"), Books::kFKSZAM);
  ASSERT_TRUE(first.ok()) << first.status().message();
  // y held no fkszam26.dbf, so nothing was kept and the returned name is empty.
  EXPECT_EQ(*first, "") << "nothing was replaced";
  const Record got = EveryRecord(tmp / "y" / "fkszam26.dbf").at(0);
  for (const char* f : {"NYTART", "NYKOV", "HAVITART", "HAVIKOV", "HALMTART", "HALMKOV", "TERVTART", "TERVKOV",
                        "HETART", "HEKOV", "DNYTART", "DNYKOV", "DHALMTART", "DHALMKOV"}) {
    EXPECT_TRUE(got.at(f).num().IsZero()) << f;
  }
  EXPECT_EQ(AllTrim(got.at("TSORSZ").str()), "");
  // BAZITART is kept because it is not in the cleared list.
  EXPECT_EQ(got.at("BAZITART").num().ToInt(), 15) << "not one of the cleared figures";
  EXPECT_EQ(RTrim(got.at("FOKNEV").str()), "Bank");
  EXPECT_EQ(RTrim(got.at("DVZ").str()), "EUR");

  // Copied in again: the chart it replaces is kept under a free name (a
  // name taken in any case is skipped), with its bytes.
  std::ofstream(tmp / "y" / "FKSZAM26.001") << "the accountant's own file";
  // FKSZAM26.001 already takes .001 in any case, so the replaced chart must go to .002. The user's
  // file must keep its bytes.
  const std::string replaced = ReadFile(tmp / "y" / "fkszam26.dbf");
  auto second = CopyBooksIn(tmp / "fkszam21.dbf", tmp / "y", "fkszam26.dbf", Books::kFKSZAM);
  ASSERT_TRUE(second.ok()) << second.status().message();
  EXPECT_EQ(*second, "fkszam26.002");
  EXPECT_EQ(ReadFile(tmp / "y" / "fkszam26.002"), replaced);
  EXPECT_EQ(ReadFile(tmp / "y" / "FKSZAM26.001"), "the accountant's own file");
  // A source that is no table leaves the chart and makes no safety copy.
  std::ofstream(tmp / "rossz.dbf") << "not a table";
  // Opening the source as a table fails, and this must happen before the chart is touched or a
  // safety copy is made.
  EXPECT_FALSE(CopyBooksIn(tmp / "rossz.dbf", tmp / "y", "fkszam26.dbf", Books::kFKSZAM).ok());
  EXPECT_EQ(ReadFile(tmp / "y" / "fkszam26.dbf"), replaced);
  EXPECT_FALSE(fs::exists(tmp / "y" / "fkszam26.003"));
  // None of the names left in y is one that IsBesideName accepts, so no partial copy stays beside
  // the chart.
  for (const auto& e : fs::directory_iterator(tmp / "y")) EXPECT_FALSE(IsBesideName(e.path().filename().string()));
}

// A copy-in ended by a crash at every change it makes: the chart is the
// old one or the new one, a safety copy is never half written, and the
// next copy-in (what the accountant does) runs through and leaves nothing
// beside the tables.
TEST(CopyBooks, CopyInKilledAtAnyChangeLeavesTheOldChartOrTheNew) {
  testing::TempDir tmp;
  const fs::path year = tmp / "y";
  Make(tmp / "fkszam21.dbf", "fkszam", 2021,
       {{{"FOKSZAM", Value("384")}, {"FOKNEV", Value("Bank")}, {"NYTART", Value::Int(1)}},
        {{"FOKSZAM", Value("455")}, {"FOKNEV", Value("Szallitok")}, {"HALMKOV", Value::Int(6)}}});
  fs::create_directories(year);
  Make(year / "fkszam26.dbf", "fkszam", 2026, {{{"FOKSZAM", Value("311")}, {"HAVITART", Value::Int(9)}}});
  // These bytes let reset rebuild the year exactly, and they are the content every safety copy may
  // hold.
  const std::string old_bytes = ReadFile(year / "fkszam26.dbf");
  const std::vector<Record> old_chart = EveryRecord(year / "fkszam26.dbf");
  auto copy_in = [&]() -> Status {
    return CopyBooksIn(tmp / "fkszam21.dbf", year, "fkszam26.dbf", Books::kFKSZAM).status();
  };
  // Before each interrupted run, the year is rebuilt holding only the old chart.
  auto reset = [&] {
    fs::remove_all(year);
    fs::create_directories(year);
    std::ofstream(year / "fkszam26.dbf", std::ios::binary) << old_bytes;
  };
  ASSERT_TRUE(copy_in().ok());
  const std::vector<Record> new_chart = EveryRecord(year / "fkszam26.dbf");
  // The two charts must differ, or the check below could not tell the old state from the new.
  ASSERT_NE(new_chart, old_chart);
  int old_seen = 0, new_seen = 0;
  // After the copy-in numbered n is stopped, the chart must be whole, old or new. A rerun must
  // then finish with the new chart.
  const uint64_t changes = testing::KillAtEveryChange(reset, copy_in, [&](uint64_t n) {
    const std::vector<Record> now = EveryRecord(year / "fkszam26.dbf");
    ASSERT_TRUE(now == old_chart || now == new_chart) << "change " << n;
    (now == old_chart ? old_seen : new_seen) += 1;
    // A rerun after a crash that left the new chart keeps that chart as its safety copy, so a
    // numbered file may hold these bytes instead of old_bytes.
    const std::string crashed = ReadFile(year / "fkszam26.dbf");
    ASSERT_TRUE(copy_in().ok()) << "change " << n;
    EXPECT_EQ(EveryRecord(year / "fkszam26.dbf"), new_chart) << "change " << n;
    for (const auto& e : fs::directory_iterator(year)) {
      const std::string name = e.path().filename().string();
      if (name == "fkszam26.dbf") continue;
      EXPECT_FALSE(IsBesideName(name)) << name << " at change " << n;
      // fkszam26.001, .002: whole copies of a chart they replaced.
      const std::string copy = ReadFile(e.path());
      EXPECT_TRUE(copy == old_bytes || copy == crashed) << name << " at change " << n;
    }
  });
  // More than five changes, with both old and new charts seen, so kills happened both before and
  // after the chart was replaced.
  EXPECT_GT(changes, 5u);
  EXPECT_GT(old_seen, 0);
  EXPECT_GT(new_seen, 0);
}

TEST(CopyBooks, TargetNames) {
  EXPECT_EQ(CopyInTarget("fkszam21", "26"), "fkszam26.dbf");
  // The ".dbf" is removed before "19" becomes "20", and then it is added back.
  EXPECT_EQ(CopyInTarget("erkiB19.dbf", "20"), "erkiB20.dbf");
  // One character is shorter than the two that are replaced.
  EXPECT_EQ(CopyInTarget("x", "26"), "");
  // A name with a path separator is not a plain file name.
  EXPECT_EQ(CopyInTarget("..\\fkszam21", "26"), "");
  // A dot inside the stem makes the name not plain.
  EXPECT_EQ(CopyInTarget("a.b21", "26"), "");
}

TEST(CopyBooks, TheFloppyLosesOnlyWhatThePreviousCopyOutWroteAndAFolderNothing) {
  testing::TempDir tmp;
  // The folder a stands for drive A, and d is a folder MENTES on drive D.
  const fs::path year = tmp / "2026", a = tmp / "a", d = tmp / "d" / "MENTES";
  for (const fs::path& p : {year, a, d}) fs::create_directories(p);
  Make(year / "fkszam26.dbf", "fkszam", 2026, {{{"FOKSZAM", Value("384")}}});
  Make(year / "merlA26.dbf", "merl", 2026, {{{"SOR", Value("A")}}});
  // The upper-case name also matches the merl stem, because the match ignores case.
  Make(year / "MERLB26.DBF", "merl", 2026, {{{"SOR", Value("B")}}});
  // Drive A is mapped to a folder of the user's.
  std::ofstream(a / "regi.txt") << "old";
  std::ofstream(d / "marad.txt") << "stays";
  std::vector<std::string> said;
  auto say = [&](const std::string& s) { said.push_back(s); };

  // There is no marker yet, so the check removes nothing, and regi.txt, which no copy-out wrote,
  // stays.
  ASSERT_TRUE(LEMEZELL(a, 'A', "fkm", /*empty_floppy=*/true, say));
  EXPECT_EQ(ReadFile(a / "regi.txt"), "old");
  EXPECT_EQ(ReadFile(a / "fkm"), "Y\r");
  auto out = CopyBooksOut(year, a, Books::kFKSZAM, "26", "fkm");
  ASSERT_TRUE(out.ok()) << out.status().message();
  EXPECT_EQ(*out, std::vector<std::string>{"fkszam26.dbf"});
  EXPECT_EQ(ReadFile(a / "fkszam26.dbf"), ReadFile(year / "fkszam26.dbf"));
  // The copy-out adds its record after the "Y\r" the check wrote.
  EXPECT_TRUE(StartsWith(ReadFile(a / "fkm"), "Y\r"));

  // The next copy-out takes the previous one's chart away, nothing else.
  ASSERT_TRUE(LEMEZELL(a, 'A', "fkm", /*empty_floppy=*/true, say));
  EXPECT_FALSE(fs::exists(a / "fkszam26.dbf"));
  EXPECT_EQ(ReadFile(a / "regi.txt"), "old");
  out = CopyBooksOut(year, a, Books::kMERL, "26", "fkm");
  ASSERT_TRUE(out.ok()) << out.status().message();
  // The names are in byte order, where "MERLB" sorts before "merlA" because 'M' comes before 'm'.
  EXPECT_EQ(*out, (std::vector<std::string>{"MERLB26.DBF", "merlA26.dbf"}));

  // A copied file changed since is no longer the copy-out's: it stays.
  std::ofstream(a / "merlA26.dbf", std::ios::app) << "edited";
  const std::string edited = ReadFile(a / "merlA26.dbf");
  ASSERT_TRUE(LEMEZELL(a, 'A', "fkm", /*empty_floppy=*/true, say));
  // Its size and checksum no longer match the marker, so it stays. The unchanged MERLB26.DBF is
  // removed.
  EXPECT_EQ(ReadFile(a / "merlA26.dbf"), edited);
  EXPECT_FALSE(fs::exists(a / "MERLB26.DBF"));

  // A marker naming a file outside its folder deletes nothing there.
  ASSERT_TRUE(CopyBooksOut(year, a, Books::kFKSZAM, "26", "fkm").ok());
  fs::copy_file(a / "fkszam26.dbf", tmp / "fkszam26.dbf");
  std::string marker = ReadFile(a / "fkm");
  // Replacing zero characters inserts "../" in front of the recorded name, so the marker now
  // points one level up.
  marker.replace(marker.find("fkszam26.dbf"), 0, "../");
  std::ofstream(a / "fkm", std::ios::binary | std::ios::trunc) << marker;
  // The entry outside a removes nothing, and a/fkszam26.dbf is no longer named by the marker, so
  // both copies stay.
  ASSERT_TRUE(LEMEZELL(a, 'A', "fkm", /*empty_floppy=*/true, say));
  EXPECT_TRUE(fs::exists(tmp / "fkszam26.dbf"));
  EXPECT_TRUE(fs::exists(a / "fkszam26.dbf"));

  // A folder of another drive: nothing is deleted, not even an earlier copy.
  ASSERT_TRUE(LEMEZELL(d, 'D', "fkm", /*empty_floppy=*/true, say));
  ASSERT_TRUE(CopyBooksOut(year, d, Books::kMERL, "26", "fkm").ok());
  ASSERT_TRUE(LEMEZELL(d, 'D', "fkm", /*empty_floppy=*/true, say));
  EXPECT_EQ(ReadFile(d / "marad.txt"), "stays");
  EXPECT_EQ(BooksFiles(d, Books::kMERL), (std::vector<std::string>{"MERLB26.DBF", "merlA26.dbf"}));
  // A floppy checked with a second argument keeps the copy-out's files.
  ASSERT_TRUE(CopyBooksOut(year, a, Books::kFKSZAM, "26", "fkm").ok());
  // With empty_floppy false, drive A keeps the fkszam26.dbf the last copy-out wrote.
  ASSERT_TRUE(LEMEZELL(a, 'A', "fkm", /*empty_floppy=*/false, say));
  EXPECT_TRUE(fs::exists(a / "fkszam26.dbf"));
  // Every check in this test succeeded on its first attempt, so nothing was said.
  EXPECT_TRUE(said.empty());
}

TEST(CopyBooks, MediumThatStaysUnwritableIsTriedThreeTimes) {
  testing::TempDir tmp;
  std::vector<std::string> said;
  // The folder nincs is never created, so each of the three writes fails. Each attempt's message
  // comes with its number, and the final message follows them.
  EXPECT_FALSE(LEMEZELL(tmp / "nincs", 'A', "fkm", true, [&](const std::string& s) { said.push_back(s); }));
  EXPECT_EQ(said, (std::vector<std::string>{H("Valami gond van a lemezzel!   1"), H("Valami gond van a lemezzel!   2"),
                                            H("Valami gond van a lemezzel!   3"),
                                            H("A meghajtó nem kész! Majd kezdje újra!")}));
}

TEST(CopyBooks, FoldersThatAreRefused) {
  testing::TempDir tmp;
  fs::create_directories(tmp / "d" / "ADAT");
  fs::create_directories(tmp / "kint");
  // KIVEZET is a link inside drive D's directory that points to kint, outside it.
  fs::create_directory_symlink(tmp / "kint", tmp / "d" / "KIVEZET");
  PathMapper paths;
  paths.SetDrive('D', tmp / "d");
  paths.SetDrive('A', tmp / "a");

  // A lower-case drive, a leading backslash and a trailing blank are all accepted. Canonical paths
  // are compared because the returned path may be written differently.
  auto good = CopyDirectory(paths, "d", "\\ADAT\\ ");
  ASSERT_TRUE(good.ok()) << good.status().message();
  EXPECT_EQ(fs::canonical(*good), fs::canonical(tmp / "d" / "ADAT"));
  // An empty folder means the drive's directory itself.
  auto root = CopyDirectory(paths, "D", "");
  ASSERT_TRUE(root.ok()) << root.status().message();

  struct Case {
    const char* drive;
    const char* folder;
    Code code;
    const char* message;
  } cases[] = {
      {"D", "..\\kint", Code::kBadInput, "Ilyen könyvtárnevet nem fogadok el!"},
      {"D", "\\ADAT\\*.*", Code::kBadInput, "Ilyen könyvtárnevet nem fogadok el!"},
      {"D", "\\KIVEZET", Code::kBadInput, "A könyvtár kivezet a meghajtóról!"},
      {"D", "\\KIVEZET\\ALATTA", Code::kBadInput, "A könyvtár kivezet a meghajtóról!"},
      {"A", "ADAT", Code::kBadInput, "Ilyen könyvtárnevet nem fogadok el!"},
      {"7", "", Code::kBadInput, "A meghajtó egy betű!"},
      {"Q", "", Code::kNotFound, "Q:"},
  };
  // The cases: ".." and wildcards are outside the accepted names, and the link and anything under
  // it lead out of D. A and B take no folder, a digit is not a drive, and the unmapped Q gives
  // kNotFound with the message "Q:".
  for (const Case& c : cases) {
    auto r = CopyDirectory(paths, c.drive, c.folder);
    ASSERT_FALSE(r.ok()) << c.drive << c.folder;
    EXPECT_EQ(r.status().code(), c.code) << c.drive << c.folder;
    EXPECT_EQ(r.status().message(), H(c.message)) << c.drive << c.folder;
  }
}

}  // namespace
}  // namespace zv::store
