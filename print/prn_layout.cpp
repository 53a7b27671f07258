#include "print/prn_layout.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdlib>
#include <map>

#include "util/cp852.h"

namespace zv::print {
namespace {

constexpr char kEscByte = '\x1b';

// The printer's pitch state.
struct Pitch {
  double base = 10.0;      // 10, 12, 15 (ESC/P) or any PCL pitch
  bool condensed = false;  // ESC/P SI

  double Cpi() const {
    if (!condensed) return base;
    if (base == 10.0) return 120.0 / 7.0;  // 17.14
    if (base == 12.0) return 20.0;
    return base;
  }
};

bool IsParamChar(unsigned char c) { return c >= 0x21 && c <= 0x2f; }
bool IsGroupChar(unsigned char c) { return c >= 0x60 && c <= 0x7e; }
bool IsFinalChar(unsigned char c) { return c >= 0x40 && c <= 0x5e; }

class Reader {
 public:
  explicit Reader(std::string_view bytes) : in_(bytes) { doc_.pages.emplace_back(); }

  PrnDocument Run() {
    while (pos_ < in_.size()) {
      const unsigned char c = static_cast<unsigned char>(in_[pos_++]);
      switch (c) {
        case '\r': x_ = 0; break;
        case '\n': ++row_; break;
        case '\f':
          doc_.pages.emplace_back();
          row_ = 0;
          x_ = 0;
          break;
        case '\b': x_ = std::max(0.0, x_ - 1.0 / pitch_.Cpi()); break;
        case '\t': {
          const double w = 1.0 / pitch_.Cpi();
          const double col = std::floor(x_ / w + 1e-6);
          x_ = (std::floor(col / 8) + 1) * 8 * w;
          break;
        }
        case 0x0f: pitch_.condensed = true; break;
        case 0x12: pitch_.condensed = false; break;
        case 0x1b: Escape(); break;
        default:
          if (c >= 0x20 && c != 0x7f) Put(c);
          break;
      }
    }
    while (doc_.pages.size() > 1 && doc_.pages.back().blank()) doc_.pages.pop_back();
    for (const auto& page : doc_.pages) {
      int rows = 0;
      for (size_t r = 0; r < page.rows.size(); ++r) {
        if (page.rows[r].empty()) continue;
        rows = static_cast<int>(r) + 1;
        for (const auto& g : page.rows[r]) doc_.max_width = std::max(doc_.max_width, g.x + g.width);
      }
      doc_.max_rows = std::max(doc_.max_rows, rows);
    }
    return std::move(doc_);
  }

 private:
  void Put(unsigned char c) {
    const double w = 1.0 / pitch_.Cpi();
    if (c != ' ' && c != 0xff) {
      auto& page = doc_.pages.back();
      if (page.rows.size() <= static_cast<size_t>(row_)) page.rows.resize(static_cast<size_t>(row_) + 1);
      page.rows[static_cast<size_t>(row_)].push_back({x_, w, Cp852ToUnicode(c)});
    }
    x_ += w;
  }

  int Next() { return pos_ < in_.size() ? static_cast<unsigned char>(in_[pos_++]) : -1; }

  void Escape() {
    const int c = Next();
    if (c < 0) return;
    switch (c) {
      case 'P': pitch_.base = 10.0; return;
      case 'M': pitch_.base = 12.0; return;
      case 'g': pitch_.base = 15.0; return;
      case '@': pitch_ = Pitch(); return;
      case 0x0f: pitch_.condensed = true; return;
      case 'o': {  // duplex markers of the page output
        const int m = Next();
        if (m == 'V') doc_.duplex = true;
        if (m == 'S') doc_.duplex = false;
        return;
      }
      case '!': {  // master select: bit 0 elite, bit 2 condensed
        const int n = Next();
        if (n >= 0) {
          pitch_.base = (n & 1) ? 12.0 : 10.0;
          pitch_.condensed = (n & 4) != 0;
        }
        return;
      }
      case 'W': case 'x': case 'l': case 'Q': case 'C': case 'J':
      case '3': case 'A': case 'N': case 'k': case 'U': case 'S': case '-':
        // ESC/P commands with one parameter byte.
        if (c == 'C' && pos_ < in_.size() && in_[pos_] == '\0') ++pos_;
        Next();
        return;
      default: break;
    }
    if (IsParamChar(static_cast<unsigned char>(c))) {
      Pcl(static_cast<unsigned char>(c));
      return;
    }
    // Any other two-byte sequence (ESC "E" and the like) changes no pitch.
  }

  // ESC <param> [<group>] value <letter> [value <letter>]... value <Letter>
  void Pcl(unsigned char param) {
    unsigned char group = 0;
    if (pos_ < in_.size() && IsGroupChar(static_cast<unsigned char>(in_[pos_]))) {
      group = static_cast<unsigned char>(in_[pos_++]);
    }
    for (;;) {
      const size_t start = pos_;
      while (pos_ < in_.size() && (std::isdigit(static_cast<unsigned char>(in_[pos_])) ||
                                   in_[pos_] == '.' || in_[pos_] == '+' || in_[pos_] == '-')) {
        ++pos_;
      }
      const std::string value(in_.substr(start, pos_ - start));
      if (pos_ >= in_.size()) return;
      const unsigned char term = static_cast<unsigned char>(in_[pos_]);
      if (!IsFinalChar(term) && !IsGroupChar(term)) return;  // not a sequence: print it
      ++pos_;
      const unsigned char upper = term >= 0x60 ? static_cast<unsigned char>(term - 0x20) : term;
      if (param == '(' && group == 's' && upper == 'H' && !value.empty()) {
        const double cpi = std::strtod(value.c_str(), nullptr);
        if (cpi > 0.5 && cpi < 100.0) {
          pitch_.base = cpi;
          pitch_.condensed = false;
        }
      }
      if (upper == 'W') {  // binary data of the given length follows
        const long n = std::strtol(value.c_str(), nullptr, 10);
        if (n > 0) pos_ = std::min(in_.size(), pos_ + static_cast<size_t>(n));
      }
      if (IsFinalChar(term)) return;
    }
  }

  std::string_view in_;
  size_t pos_ = 0;
  PrnDocument doc_;
  Pitch pitch_;
  int row_ = 0;
  double x_ = 0;
};

}  // namespace

bool PrnPage::blank() const {
  return std::all_of(rows.begin(), rows.end(), [](const auto& r) { return r.empty(); });
}

PrnDocument ParsePrintFile(std::string_view bytes) { return Reader(bytes).Run(); }

std::vector<std::string> PageText(const PrnPage& page, double cpi) {
  std::vector<std::string> lines;
  for (const auto& row : page.rows) {
    std::map<long, char32_t> cells;
    for (const auto& g : row) cells[std::lround(g.x * cpi)] = g.ch;
    std::string line;
    long col = 0;
    for (const auto& [c, ch] : cells) {
      for (; col < c; ++col) line.push_back(' ');
      AppendUtf8(line, ch);
      col = c + 1;
    }
    lines.push_back(std::move(line));
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace zv::print
