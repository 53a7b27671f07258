// The order in which a work area walks its table.
//
// Natural order is record-number order.  An index tag is another order: it
// gives record numbers in key order and can position by key.  A work area
// holds any number of orders and walks the one that is active; hiding
// deleted records is the work area's business, not the order's.
#pragma once

#include <cstdint>
#include <string>

#include "util/status.h"
#include "xbase/value.h"

namespace zv::xbase {

class Table;

class Order {
 public:
  virtual ~Order() = default;

  // The tag name, upper case; empty for natural order.
  virtual std::string name() const = 0;

  // Record numbers in this order; 0 when there is none (empty table, past
  // the end, before the start).  `recno` of Next/Prev is a record of the
  // table, normally the work area's current one.
  virtual Result<uint32_t> First() = 0;
  virtual Result<uint32_t> Last() = 0;
  virtual Result<uint32_t> Next(uint32_t recno) = 0;
  virtual Result<uint32_t> Prev(uint32_t recno) = 0;

  // The first record in this order whose key matches `key`: equals it when
  // `exact`, otherwise begins with it (character keys) or equals it (others).
  // 0 when none matches.
  virtual Result<uint32_t> Seek(const Value& key, bool exact) {
    (void)key;
    (void)exact;
    return Unsupported("the order \"" + name() + "\" cannot seek");
  }
  // Whether record `recno` matches `key` as Seek() would have it; lets a work
  // area step past hidden records to the next one with the same key.
  virtual Result<bool> KeyMatches(uint32_t recno, const Value& key, bool exact) {
    (void)recno;
    (void)key;
    (void)exact;
    return Unsupported("the order \"" + name() + "\" has no keys");
  }
};

// Record-number order.  In a shared table the end moves as other processes
// append.
class NaturalOrder : public Order {
 public:
  explicit NaturalOrder(Table* table) : table_(table) {}
  std::string name() const override { return std::string(); }
  Result<uint32_t> First() override;
  Result<uint32_t> Last() override;
  Result<uint32_t> Next(uint32_t recno) override;
  Result<uint32_t> Prev(uint32_t recno) override;

 private:
  Table* table_;
};

}  // namespace zv::xbase
