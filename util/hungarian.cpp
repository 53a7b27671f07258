#include "util/hungarian.h"

#include <array>
#include <cassert>

#include "util/cp852.h"

namespace zv {
namespace {

// The code page 852 byte of a letter the code page is known to have.
unsigned char Byte852(char32_t cp) {
  unsigned char b = 0;
  [[maybe_unused]] const bool found = UnicodeToCp852(cp, &b);
  assert(found);
  return b;
}

// HUNGORD's key of every code page 852 byte.
const std::array<char, 256>& SortKeys() {
  static const std::array<char, 256> keys = [] {
    struct Group {
      std::u32string_view letters;
      char key;
    };
    static constexpr Group kGroups[] = {
        {U"0", '0'}, {U"1", '1'}, {U"2", '2'}, {U"3", '3'}, {U"4", '4'},
        {U"5", '5'}, {U"6", '6'}, {U"7", '7'}, {U"8", '8'}, {U"9", '9'},
        {U"aA", '='}, {U"áÁĆ", '>'}, {U"bB", '?'}, {U"cC", 'A'}, {U"dD", 'B'},
        {U"eE", 'C'}, {U"éÉ", 'D'}, {U"fF", 'E'}, {U"gG", 'F'}, {U"hH", 'G'},
        {U"iI", 'H'}, {U"í", 'I'},  // capital Í is left out on purpose
        {U"jJ", 'J'}, {U"kK", 'K'}, {U"lL", 'L'}, {U"mM", 'M'}, {U"nN", 'N'},
        {U"oO", 'O'}, {U"óÓ", 'P'}, {U"öÖ", 'Q'}, {U"őŐ", 'R'}, {U"pP", 'S'},
        {U"qQ", 'T'}, {U"rR", 'U'}, {U"sS", 'V'}, {U"tT", 'W'}, {U"uU", 'X'},
        {U"úÚ", 'Y'}, {U"üÜ", 'Z'}, {U"űŰ", '['}, {U"vV", '\\'}, {U"wW", ']'},
        {U"xX", '^'}, {U"yY", '_'}, {U"zZ", '`'},
    };
    std::array<char, 256> k;
    k.fill(' ');
    for (const Group& g : kGroups) {
      for (char32_t cp : g.letters) k[Byte852(cp)] = g.key;
    }
    return k;
  }();
  return keys;
}

// Code page 852 to UTF-8, escaping & (and with `escape_all` also " ' < >)
// first, and with `fold_double_acute` writing ő ű Ő Ű as ö ü Ö Ü.
std::string ToUtf8Escaped(std::string_view text, bool escape_all, bool fold_double_acute) {
  static const std::array<char, 256> kFold = [] {
    std::array<char, 256> f;
    for (int b = 0; b < 256; ++b) f[b] = static_cast<char>(b);
    f[Byte852(U'ő')] = static_cast<char>(Byte852(U'ö'));
    f[Byte852(U'ű')] = static_cast<char>(Byte852(U'ü'));
    f[Byte852(U'Ő')] = static_cast<char>(Byte852(U'Ö'));
    f[Byte852(U'Ű')] = static_cast<char>(Byte852(U'Ü'));
    return f;
  }();
  std::string escaped;
  escaped.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; continue;
      case '"': if (escape_all) { escaped += "&quot;"; continue; } break;
      case '\'': if (escape_all) { escaped += "&apos;"; continue; } break;
      case '<': if (escape_all) { escaped += "&lt;"; continue; } break;
      case '>': if (escape_all) { escaped += "&gt;"; continue; } break;
      default: break;
    }
    escaped.push_back(fold_double_acute ? kFold[static_cast<unsigned char>(c)] : c);
  }
  return Cp852ToUtf8(escaped);
}

// Resolves the five predefined XML entities in one pass.
std::string ResolveEntities(std::string_view text) {
  static constexpr struct {
    std::string_view entity;
    char c;
  } kEntities[] = {{"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}};
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    bool resolved = false;
    if (text[i] == '&') {
      for (const auto& e : kEntities) {
        if (text.substr(i, e.entity.size()) == e.entity) {
          out.push_back(e.c);
          i += e.entity.size();
          resolved = true;
          break;
        }
      }
    }
    if (!resolved) out.push_back(text[i++]);
  }
  return out;
}

// The byte tables of WD and KWD: Windows-1250 to code page 852.
struct BankTables {
  std::array<char, 256> keep_case;
  std::array<char, 256> folded;
};

const BankTables& Bank() {
  static const BankTables tables = [] {
    BankTables t;
    for (int b = 0; b < 256; ++b) {
      const std::string one(1, static_cast<char>(b));
      t.keep_case[b] = CharsetToCp852Lossy(one, Charset::kWindows1250)[0];
    }
    t.keep_case['$'] = static_cast<char>(Byte852(U'Ú'));
    t.folded = t.keep_case;
    t.folded['$'] = static_cast<char>(Byte852(U'ú'));
    for (char32_t cap : std::u32string_view(U"ÁÉÍÓÖŐÚÜŰ")) {
      const unsigned char c852 = Byte852(cap);
      for (char& c : t.folded) {
        if (static_cast<unsigned char>(c) == c852) c = static_cast<char>(Cp852Lower(c852));
      }
    }
    return t;
  }();
  return tables;
}

std::string MapBytes(std::string_view text, const std::array<char, 256>& table) {
  std::string out(text);
  for (char& c : out) c = table[static_cast<unsigned char>(c)];
  return out;
}

}  // namespace

std::string HUNGORD(std::string_view text) { return MapBytes(text, SortKeys()); }

std::string DU(std::string_view text) { return ToUtf8Escaped(text, true, false); }

std::string DUR(std::string_view text) { return ToUtf8Escaped(text, false, true); }

std::string UD(std::string_view text) { return Utf8ToCp852BestEffort(ResolveEntities(text)); }

std::string DW(std::string_view text) {
  static const unsigned char kOldCapA = Byte852(U'Ć');
  static const char kCapA = static_cast<char>(Byte852(U'Á'));
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    if (c == '&') {
      escaped += "&amp;";
    } else {
      escaped.push_back(static_cast<unsigned char>(c) == kOldCapA ? kCapA : c);
    }
  }
  return Cp852ToCharsetLossy(escaped, Charset::kIso8859_2);
}

std::string KWD(std::string_view text) { return MapBytes(text, Bank().folded); }

std::string WD(std::string_view text) { return MapBytes(text, Bank().keep_case); }

}  // namespace zv
