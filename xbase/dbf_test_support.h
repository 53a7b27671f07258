// Test helpers of the table engine: what the independent DBF reader
// (dbf_dump.py, on dbfread) says about a table, and the same facts as our
// engine reads them, in the reader's own notation, so that the two can be
// compared line by line.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/testing.h"
#include "util/cp852.h"
#include "xbase/table.h"

namespace zv::xbase::testing {

struct DumpedTable {
  std::string header;  // "version=0x03 ... codepage(byte29)=0x64"
  std::vector<std::string> fields;  // "NAME C 8 0"
  std::vector<std::string> records;  // " 'x' | 1.5 | None" ('*' first when deleted)
};

// Runs the oracle on `dbf` (text read as code page 852).
inline DumpedTable OracleDump(const std::filesystem::path& oracles, const std::filesystem::path& dbf) {
  std::string out;
  const int rc = zv::testing::RunProgram(
      {"/usr/bin/python3", (oracles / "dbf_dump.py").string(), dbf.string(), "--encoding", "cp852"}, &out);
  EXPECT_EQ(rc, 0) << "dbf_dump.py failed on " << dbf << ":\n" << out;
  DumpedTable d;
  size_t pos = 0;
  bool first = true;
  while (pos < out.size()) {
    size_t nl = out.find('\n', pos);
    if (nl == std::string::npos) nl = out.size();
    std::string line = out.substr(pos, nl - pos);
    pos = nl + 1;
    if (first) {
      d.header = line;
      first = false;
    } else if (line.rfind("dbfread:", 0) == 0) {
      continue;
    } else if (line.rfind("  field ", 0) == 0) {
      // "  field NAME       C len=8 dec=0"
      std::string name, type, len, dec;
      std::istringstream in(line.substr(8));
      in >> name >> type >> len >> dec;
      d.fields.push_back(name + " " + type + " " + len.substr(4) + " " + dec.substr(4));
    } else {
      d.records.push_back(line);
    }
  }
  return d;
}

// Python's repr() of a text.
inline std::string PyRepr(const std::string& utf8) {
  const bool dq = utf8.find('\'') != std::string::npos && utf8.find('"') == std::string::npos;
  const char q = dq ? '"' : '\'';
  std::string out(1, q);
  for (unsigned char c : utf8) {
    if (c == '\\' || c == static_cast<unsigned char>(q)) {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + q;
}

// A field as dbfread renders it: the value our engine decoded, with the
// reader's conventions (blank numbers, dates and logicals are None; a
// number with a point is a float, without one an int).
inline std::string PyField(const FieldDef& f, std::string_view raw, const Value& v) {
  const bool blank = raw.find_first_not_of(' ') == std::string_view::npos;
  switch (f.type) {
    case Type::kChar: {
      std::string_view s = v.str();
      size_t e = s.size();
      while (e > 0 && (s[e - 1] == ' ' || s[e - 1] == '\0')) --e;
      return PyRepr(Cp852ToUtf8(s.substr(0, e)));
    }
    case Type::kNumeric: {
      if (blank) return "None";
      std::string t = v.num().ToString();
      if (raw.find('.') == std::string_view::npos) return std::to_string(v.num().ToInt());
      // float repr of a short decimal: no trailing zeros, at least one decimal
      if (t.find('.') == std::string::npos) t += ".0";
      while (t.back() == '0' && t[t.size() - 2] != '.') t.pop_back();
      if (v.num().IsZero() && raw.find('-') != std::string_view::npos) t = "-0.0";
      return t;
    }
    case Type::kDate: {
      if (v.date().empty()) return "None";
      const Date d = v.date();
      return "datetime.date(" + std::to_string(d.year()) + ", " + std::to_string(d.month()) + ", " +
             std::to_string(d.day()) + ")";
    }
    case Type::kLogical:
      if (raw[0] == '?' || raw[0] == ' ') return "None";
      return v.logical() ? "True" : "False";
  }
  return "?";
}

// The table as our engine reads it, in the oracle's notation: live records
// first, then the deleted ones, each group in file order.
inline DumpedTable EngineDump(const std::filesystem::path& dbf) {
  DumpedTable d;
  auto t = Table::Open(dbf, {.read_only = true});
  EXPECT_TRUE(t.ok()) << t.status().ToString();
  if (!t.ok()) return d;
  const Header& h = (*t)->header();
  char buf[200];
  std::snprintf(buf, sizeof buf, "version=0x%02x records=%u header_len=%u record_len=%u flags(byte28)=0x%02x codepage(byte29)=0x%02x",
                h.version, h.record_count, h.header_length, h.record_length, h.flags, h.code_page);
  d.header = buf;
  for (const auto& f : (*t)->fields()) {
    d.fields.push_back(f.name + " " + std::string(1, static_cast<char>(f.type)) + " " + std::to_string(f.width) + " " +
                       std::to_string(f.decimals));
  }
  std::vector<std::string> deleted;
  for (uint32_t r = 1; r <= (*t)->RecCount(); ++r) {
    Status s = (*t)->Scan(r);
    EXPECT_TRUE(s.ok()) << s.ToString();
    if (!s.ok()) break;
    std::string line = (*t)->Deleted() ? "*" : " ";
    for (int i = 0; i < (*t)->field_count(); ++i) {
      // Every field must also decode without error.
      auto v = (*t)->Get(i);
      EXPECT_TRUE(v.ok()) << v.status().ToString();
      if (!v.ok()) return d;
      line += (i ? " | " : "") + PyField((*t)->field(i), (*t)->RawField(i), *v);
    }
    ((*t)->Deleted() ? deleted : d.records).push_back(line);
  }
  d.records.insert(d.records.end(), deleted.begin(), deleted.end());
  return d;
}

// The oracle's header line reduced to what EngineDump() reports.
inline std::string OracleHeaderFacts(const std::string& header) {
  std::string out;
  std::istringstream in(header);
  for (std::string word; in >> word;) {
    if (word.rfind("last_update=", 0) == 0) continue;
    out += (out.empty() ? "" : " ") + word;
  }
  return out;
}

// Asserts that the oracle reads `dbf` exactly as our engine does.
inline void ExpectOracleAgrees(const std::filesystem::path& oracles, const std::filesystem::path& dbf) {
  const DumpedTable ours = EngineDump(dbf);
  const DumpedTable theirs = OracleDump(oracles, dbf);
  EXPECT_EQ(OracleHeaderFacts(theirs.header), ours.header) << dbf;
  EXPECT_EQ(theirs.fields, ours.fields) << dbf;
  ASSERT_EQ(theirs.records.size(), ours.records.size()) << dbf;
  for (size_t i = 0; i < ours.records.size(); ++i) {
    ASSERT_EQ(theirs.records[i], ours.records[i]) << dbf << " line " << i;
  }
}

}  // namespace zv::xbase::testing
