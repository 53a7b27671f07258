#include "app/record_image.h"

#include <gtest/gtest.h>

#include "tests/support/testing.h"
#include "util/decimal.h"

namespace zv::app {
namespace {

using ::zv::testing::H;
using ::zv::testing::TempDir;
using xbase::Type;
using xbase::Value;

Decimal D(std::string_view text) { return Decimal::Parse(text).value_or(Decimal()); }

// A journal-like table with one record of each field type, opened shared in
// work area 5.
class RecordImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_ / "fknagy26.dbf";
    auto t = xbase::Table::Create(path_, {{"NAPLO", Type::kChar, 1},
                                          {"NAPLONEV", Type::kChar, 11},
                                          {"TFORGEVI", Type::kNumeric, 14, 2},
                                          {"ZARVA", Type::kDate, 8},
                                          {"AKTIV", Type::kLogical, 1}});
    ASSERT_TRUE(t.ok()) << t.status().ToString();
    ASSERT_TRUE((*t)->Append().ok());
    ASSERT_TRUE((*t)->Put("NAPLO", Value("1")).ok());
    ASSERT_TRUE((*t)->Put("NAPLONEV", Value("Bank")).ok());
    ASSERT_TRUE((*t)->Put("TFORGEVI", Value(D("1250.50"))).ok());
    ASSERT_TRUE((*t)->Put("ZARVA", Value(*Date::FromYmd(2026, 3, 31))).ok());
    ASSERT_TRUE((*t)->Put("AKTIV", Value(true)).ok());
    ASSERT_TRUE((*t)->Close().ok());
    Open();
  }

  void Open() {
    ASSERT_TRUE(ws_.Select(5).ok());
    Status s = ws_.Use(path_, "fknagy", {});
    ASSERT_TRUE(s.ok()) << s.ToString();
  }

  // The record as another open of the file sees it.
  Value OnDisk(std::string_view field) {
    auto t = xbase::Table::Open(path_, {.read_only = true});
    EXPECT_TRUE(t.ok());
    if (!t.ok()) return Value();
    return (*t)->Get(field).value_or(Value("?"));
  }

  xbase::Table& table() { return *ws_.Current().table(); }

  TempDir dir_;
  std::filesystem::path path_;
  xbase::Workspace ws_;
  Variables vars_;
};

TEST_F(RecordImageTest, DeclareBlankAndLoad) {
  vars_.Set("XNAPLONEV", Value("megmarad"));
  ASSERT_TRUE(PUBI(ws_, vars_).ok());
  // Declaring keeps what is there and gives new variables their blank value.
  EXPECT_EQ(vars_.Find("XNAPLONEV")->str(), "megmarad");
  EXPECT_EQ(*vars_.Find("XNAPLO"), Value(" "));
  EXPECT_TRUE(vars_.Find("XTFORGEVI")->is_numeric());

  ASSERT_TRUE(BEOLV(ws_, vars_).ok());
  EXPECT_EQ(vars_.Find("XNAPLONEV")->str(), "Bank       ");
  EXPECT_EQ(vars_.Find("XTFORGEVI")->num(), D("1250.5"));
  EXPECT_EQ(vars_.Find("XZARVA")->date(), *Date::FromYmd(2026, 3, 31));
  EXPECT_TRUE(vars_.Find("XAKTIV")->logical());

  ASSERT_TRUE(INI(ws_, vars_).ok());
  EXPECT_EQ(vars_.Find("XNAPLONEV")->str(), std::string(11, ' '));
  EXPECT_TRUE(vars_.Find("XTFORGEVI")->num().IsZero());
  EXPECT_TRUE(vars_.Find("XZARVA")->date().empty());
  EXPECT_FALSE(vars_.Find("XAKTIV")->logical());
}

TEST_F(RecordImageTest, WriteBackNeedsTheLockAndNotesTheAreaOnce) {
  ASSERT_TRUE(PUBI(ws_, vars_).ok());
  ASSERT_TRUE(BEOLV(ws_, vars_).ok());
  vars_.Set("XNAPLONEV", Value(H("Bankszámlák")));
  vars_.Set("XTFORGEVI", Value(D("99.99")));
  std::string mupd = "1";

  // Without the lock nothing is written.
  Status s = CSERE(ws_, vars_, &mupd);
  EXPECT_EQ(s.code(), Code::kLocked) << s.ToString();
  EXPECT_EQ(mupd, "1");
  EXPECT_EQ(OnDisk("NAPLONEV"), Value("Bank       "));

  ASSERT_TRUE(table().LockRecord(1).ok());
  s = CSERE(ws_, vars_, &mupd);
  ASSERT_TRUE(s.ok()) << s.ToString();
  ASSERT_TRUE(table().UnlockRecord(1).ok());
  // Committed: another open sees it at once.
  EXPECT_EQ(OnDisk("NAPLONEV"), Value(H("Bankszámlák")));
  EXPECT_EQ(OnDisk("TFORGEVI").num(), D("99.99"));
  EXPECT_EQ(mupd, "15");

  ASSERT_TRUE(table().LockRecord(1).ok());
  ASSERT_TRUE(CSERE(ws_, vars_, &mupd).ok());
  ASSERT_TRUE(table().UnlockRecord(1).ok());
  EXPECT_EQ(mupd, "15");
}

TEST_F(RecordImageTest, AWrongOrMissingVariableWritesNothing) {
  ASSERT_TRUE(PUBI(ws_, vars_).ok());
  ASSERT_TRUE(BEOLV(ws_, vars_).ok());
  ASSERT_TRUE(table().LockRecord(1).ok());
  std::string mupd;

  vars_.Set("XNAPLONEV", Value(H("Pénztár")));
  vars_.Set("XTFORGEVI", Value("not a number"));
  Status s = CSERE(ws_, vars_, &mupd);
  EXPECT_EQ(s.code(), Code::kBadInput) << s.ToString();
  EXPECT_NE(s.message().find("XTFORGEVI"), std::string::npos) << s.message();

  vars_.Set("XTFORGEVI", Value(D("1")));
  vars_.Erase("XAKTIV");
  s = CSERE(ws_, vars_, &mupd);
  EXPECT_EQ(s.code(), Code::kNotFound) << s.ToString();

  ASSERT_TRUE(table().UnlockRecord(1).ok());
  EXPECT_EQ(OnDisk("NAPLONEV"), Value("Bank       "));
  EXPECT_EQ(OnDisk("TFORGEVI").num(), D("1250.50"));
  EXPECT_EQ(mupd, "");
}

TEST(RecordImage, AnEmptyWorkAreaIsAnError) {
  xbase::Workspace ws;
  Variables vars;
  std::string mupd;
  EXPECT_EQ(PUBI(ws, vars).code(), Code::kNotFound);
  EXPECT_EQ(BEOLV(ws, vars).code(), Code::kNotFound);
  EXPECT_EQ(CSERE(ws, vars, &mupd).code(), Code::kNotFound);
}

}  // namespace
}  // namespace zv::app
