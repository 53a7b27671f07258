/*
 * Builds a three-variable file by hand, checks the character, numeric and logical values read
 * back, and checks that a truncated copy is reported as corrupt.
 */
#include "store/memory_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/testing.h"

namespace zv::store {
namespace {

using xbase::Value;

TEST(MemoryFileTest, CharacterNumberLogicalAndDamage) {
  testing::TempDir dir;
  std::string bytes;
  auto header = [](const std::string& name, char type, int length) {
    std::string h(32, '\0');
    h.replace(0, name.size(), name);
    // The type byte carries the high bit, which the reader masks off.
    h[11] = static_cast<char>(type | 0x80);
    h[16] = static_cast<char>(length);
    return h;
  };
  double d = 27.0;
  bytes += header("MEMOT", 'C', 2) + std::string("8\0", 2);
  bytes += header("MEMNUM", 'N', 8) + std::string(reinterpret_cast<const char*>(&d), 8);
  // The lower-case name is read back as MEMOK.
  bytes += header("memok", 'L', 1) + std::string("\1", 1);
  std::ofstream(dir / "a.dbm", std::ios::binary) << bytes << '\x1a';
  auto vars = ReadMemoryFile(dir / "a.dbm");
  ASSERT_TRUE(vars.ok()) << vars.status().message();
  EXPECT_EQ(vars->at("MEMOT"), Value("8"));
  EXPECT_EQ(vars->at("MEMNUM").num().ToString(0), "27");
  EXPECT_EQ(vars->at("MEMOK"), Value(true));
  // The first 40 bytes hold the 34 bytes of MEMOT, then only 6 bytes of the next header, so that
  // header is cut short and the result is kCorrupt.
  std::ofstream(dir / "b.dbm", std::ios::binary) << bytes.substr(0, 40);
  EXPECT_EQ(ReadMemoryFile(dir / "b.dbm").status().code(), Code::kCorrupt);
}

}  // namespace
}  // namespace zv::store
