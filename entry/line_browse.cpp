#include "entry/line_browse.h"

#include <algorithm>

#include "util/text.h"
#include "xbase/scan.h"

namespace zv::entry {

LineFilter::Kind LineFilter::kind() const {
  if (!AllTrim(from).empty()) return Kind::kFrom;
  if (!AllTrim(voucher).empty()) return Kind::kVoucher;
  if (!AllTrim(account).empty()) return Kind::kAccount;
  return Kind::kAll;
}

namespace {

int FieldOf(const xbase::Table& table, std::string_view name, int* width) {
  const int i = table.FieldIndex(name);
  if (i < 0) {
    *width = 0;
    return -1;
  }
  *width = table.field(i).width;
  return table.field(i).offset;  // the deletion flag counted
}

}  // namespace

LineMatcher::LineMatcher(const xbase::Table& table, const LineFilter& filter) : kind_(filter.kind()) {
  bizszam_.offset = FieldOf(table, "BIZSZAM", &bizszam_.width);
  fokszam_.offset = FieldOf(table, "FOKSZAM", &fokszam_.width);
  ellenszla_.offset = FieldOf(table, "ELLENSZLA", &ellenszla_.width);
  switch (kind_) {
    case LineFilter::Kind::kFrom: value_ = AllTrim(filter.from); break;
    case LineFilter::Kind::kVoucher: value_ = PadLeft(AllTrim(filter.voucher), bizszam_.width); break;
    case LineFilter::Kind::kAccount: value_ = AllTrim(filter.account); break;
    case LineFilter::Kind::kAll: break;
  }
}

bool LineMatcher::Begins(std::string_view record, const Slot& slot, std::string_view prefix) {
  if (slot.offset < 0 || prefix.size() > static_cast<size_t>(slot.width)) return false;
  return record.substr(static_cast<size_t>(slot.offset), prefix.size()) == prefix;
}

bool LineMatcher::operator()(std::string_view record) const {
  switch (kind_) {
    case LineFilter::Kind::kAll: return true;
    case LineFilter::Kind::kFrom: return Begins(record, bizszam_, value_);
    case LineFilter::Kind::kVoucher:
      return bizszam_.offset >= 0 &&
             record.substr(static_cast<size_t>(bizszam_.offset), static_cast<size_t>(bizszam_.width)) == value_;
    case LineFilter::Kind::kAccount: return Begins(record, fokszam_, value_) || Begins(record, ellenszla_, value_);
  }
  return false;
}

namespace {

// Every visible record of the area in its order, with `keep(record)`
// deciding; `from`: keep everything once one record was kept.
Result<std::vector<uint32_t>> Walk(xbase::WorkArea& area, const LineMatcher& keep, bool from, bool first_only) {
  std::vector<uint32_t> out;
  xbase::Table* table = area.table();
  if (table == nullptr) return NotFound("no table in work area " + std::to_string(area.number()));
  const bool hide = area.workspace() != nullptr && area.workspace()->hide_deleted();
  bool started = false;
  if (area.order_number() == 0) {
    xbase::RecordScanner scan(*table);
    while (scan.Next()) {
      if (hide && scan.deleted()) continue;
      if (started || keep(scan.record())) {
        out.push_back(scan.recno());
        if (first_only) return out;
        started = from;
      }
    }
    ZV_RETURN_IF_ERROR(scan.status());
    return out;
  }
  const uint32_t before = area.recno();
  for (Status s = area.GoTop(); !area.Eof(); s = area.Skip(1)) {
    ZV_RETURN_IF_ERROR(s);
    if (started || keep(table->RawRecord())) {
      out.push_back(area.recno());
      if (first_only) break;
      started = from;
    }
  }
  area.GoTo(before).IgnoreError();
  return out;
}

}  // namespace

Result<std::vector<uint32_t>> LinesShown(xbase::WorkArea& area, const LineFilter& filter) {
  if (area.table() == nullptr) return NotFound("no table in work area " + std::to_string(area.number()));
  const LineMatcher matcher(*area.table(), filter);
  return Walk(area, matcher, filter.kind() == LineFilter::Kind::kFrom, false);
}

Result<uint32_t> FirstFrom(xbase::WorkArea& area, const LineFilter& filter) {
  if (area.table() == nullptr) return NotFound("no table in work area " + std::to_string(area.number()));
  const LineMatcher matcher(*area.table(), filter);
  ZV_ASSIGN_OR_RETURN(std::vector<uint32_t> first, Walk(area, matcher, false, true));
  return first.empty() ? 0u : first[0];
}

Result<std::vector<uint32_t>> LinesOfTable(xbase::Table& table, const LineFilter& filter, bool work_file_order) {
  const LineMatcher matcher(table, filter);
  const bool from = filter.kind() == LineFilter::Kind::kFrom;
  struct Line {
    std::string key;
    uint32_t recno;
    bool matched;
  };
  std::vector<Line> lines;
  const int honap = table.FieldIndex("HONAP"), sorsz = table.FieldIndex("SORSZ");
  if (work_file_order && (honap < 0 || sorsz < 0)) return Corrupt(table.name() + ": no HONAP or SORSZ");
  xbase::RecordScanner scan(table);
  while (scan.Next()) {
    if (scan.deleted()) continue;
    const bool matched = matcher(scan.record());
    if (!work_file_order && !from && !matched) continue;
    Line l{std::string(), scan.recno(), matched};
    if (work_file_order) l.key = std::string(scan.Raw(honap)) + std::string(scan.Raw(sorsz));
    lines.push_back(std::move(l));
  }
  ZV_RETURN_IF_ERROR(scan.status());
  if (work_file_order) {
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.key < b.key; });
  }
  std::vector<uint32_t> out;
  bool started = false;
  for (const Line& l : lines) {
    if (started || l.matched) {
      out.push_back(l.recno);
      started = from;
    }
  }
  return out;
}

const std::vector<std::string>& BookedFields() {
  static const std::vector<std::string> kFields = {
      "FOKSZAM", "ELLENSZLA", "JELL", "ERTEK",   "VON",  "BIZSZAM", "KTGNEM", "DATUM", "DARF",
      "SORSZ",   "NAPLO",     "HONAP", "ROGZDAT", "RIP", "EGYSEG",  "GYUK",   "MENNYI", "MGME"};
  return kFields;
}

const std::vector<std::string>& FieldsCopiedToPostings() {
  static const std::vector<std::string> kFields = {"SZOVEG", "SZAMSZ"};
  return kFields;
}

Result<std::vector<uint32_t>> PostingsOfLine(xbase::Table& postings, std::string_view SORSZ,
                                             std::string_view BIZSZAM) {
  const int sorsz = postings.FieldIndex("SORSZ");
  const int bizszam = postings.FieldIndex("BIZSZAM");
  if (sorsz < 0 || bizszam < 0) return Corrupt(postings.name() + ": no SORSZ or BIZSZAM");
  std::vector<uint32_t> out;
  xbase::RecordScanner scan(postings);
  while (scan.Next()) {
    if (scan.deleted()) continue;
    if (scan.Raw(sorsz) == SORSZ && scan.Raw(bizszam) == BIZSZAM) out.push_back(scan.recno());
  }
  ZV_RETURN_IF_ERROR(scan.status());
  return out;
}

}  // namespace zv::entry
