#include "util/status.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

Result<int> Half(int x) {
  if (x % 2) return BadInput("odd: " + std::to_string(x));
  return x / 2;
}

Status Quarter(int x, int* out) {
  ZV_ASSIGN_OR_RETURN(int h, Half(x));
  ZV_ASSIGN_OR_RETURN(*out, Half(h));
  return Status::Ok();
}

TEST(Status, PropagatesFirstFailureWithItsContext) {
  int q = 0;
  EXPECT_TRUE(Quarter(8, &q).ok());
  EXPECT_EQ(q, 2);
  Status s = Quarter(6, &q).WithContext("fkszam22.dbf");
  EXPECT_EQ(s.code(), Code::kBadInput);
  EXPECT_EQ(s.message(), "fkszam22.dbf: odd: 3");
  EXPECT_EQ(s.ToString(), "kBadInput: fkszam22.dbf: odd: 3");
  EXPECT_EQ(Half(3).value_or(-1), -1);
}

}  // namespace
}  // namespace zv
