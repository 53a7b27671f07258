#include "util/cp852.h"

#include <stdexcept>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace zv {
namespace {

// Code points of bytes 0x80-0xFF.
constexpr std::array<char16_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x016F, 0x0107, 0x00E7,  // 0x80
    0x0142, 0x00EB, 0x0150, 0x0151, 0x00EE, 0x0179, 0x00C4, 0x0106,  // 0x88
    0x00C9, 0x0139, 0x013A, 0x00F4, 0x00F6, 0x013D, 0x013E, 0x015A,  // 0x90
    0x015B, 0x00D6, 0x00DC, 0x0164, 0x0165, 0x0141, 0x00D7, 0x010D,  // 0x98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x0104, 0x0105, 0x017D, 0x017E,  // 0xA0
    0x0118, 0x0119, 0x00AC, 0x017A, 0x010C, 0x015F, 0x00AB, 0x00BB,  // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x011A,  // 0xB0
    0x015E, 0x2563, 0x2551, 0x2557, 0x255D, 0x017B, 0x017C, 0x2510,  // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x0102, 0x0103,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // 0xC8
    0x0111, 0x0110, 0x010E, 0x00CB, 0x010F, 0x0147, 0x00CD, 0x00CE,  // 0xD0
    0x011B, 0x2518, 0x250C, 0x2588, 0x2584, 0x0162, 0x016E, 0x2580,  // 0xD8
    0x00D3, 0x00DF, 0x00D4, 0x0143, 0x0144, 0x0148, 0x0160, 0x0161,  // 0xE0
    0x0154, 0x00DA, 0x0155, 0x0170, 0x00FD, 0x00DD, 0x0163, 0x00B4,  // 0xE8
    0x00AD, 0x02DD, 0x02DB, 0x02C7, 0x02D8, 0x00A7, 0x00F7, 0x00B8,  // 0xF0
    0x00B0, 0x00A8, 0x02D9, 0x0171, 0x0158, 0x0159, 0x25A0, 0x00A0,  // 0xF8
};


// Why a UTF-8 sequence did not decode.
enum class Utf8Fault { kNone, kStray, kBadLead, kTruncated, kOverLong, kSurrogate, kTooLarge };

const char* FaultText(Utf8Fault fault) {
  switch (fault) {
    case Utf8Fault::kStray: return "stray continuation byte";
    case Utf8Fault::kBadLead: return "byte that never starts a character";
    case Utf8Fault::kTruncated: return "truncated sequence";
    case Utf8Fault::kOverLong: return "over-long form";
    case Utf8Fault::kSurrogate: return "surrogate code point";
    case Utf8Fault::kTooLarge: return "code point above U+10FFFF";
    case Utf8Fault::kNone: break;
  }
  return "no fault";
}

// Decodes one UTF-8 sequence at text[*pos] and advances *pos past it.  On a
// fault *pos advances past the longest prefix that could have begun a valid
// sequence (at least one byte), so that a caller replacing faults emits one
// replacement per broken sequence.
Utf8Fault DecodeUtf8(std::string_view text, size_t* pos, char32_t* out) {
  const auto byte_at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte_at(*pos);
  if (b0 < 0x80) {
    *out = b0;
    ++*pos;
    return Utf8Fault::kNone;
  }
  // Bytes that can never begin a well-formed sequence are broken on their own.
  if (b0 < 0xC0) {
    ++*pos;
    return Utf8Fault::kStray;
  }
  if (b0 == 0xC0 || b0 == 0xC1) {
    ++*pos;
    return Utf8Fault::kOverLong;
  }
  if (b0 >= 0xF5) {
    ++*pos;
    return b0 < 0xF8 ? Utf8Fault::kTooLarge : Utf8Fault::kBadLead;
  }
  int extra = b0 < 0xE0 ? 1 : b0 < 0xF0 ? 2 : 3;
  char32_t cp = b0 & (0x3F >> extra);
  // The range of the second byte rules out over-long forms, surrogates and
  // values above U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  Utf8Fault range_fault = Utf8Fault::kNone;
  switch (b0) {
    case 0xE0: lo = 0xA0, range_fault = Utf8Fault::kOverLong; break;
    case 0xED: hi = 0x9F, range_fault = Utf8Fault::kSurrogate; break;
    case 0xF0: lo = 0x90, range_fault = Utf8Fault::kOverLong; break;
    case 0xF4: hi = 0x8F, range_fault = Utf8Fault::kTooLarge; break;
    default: break;
  }
  size_t i = *pos + 1;
  for (int k = 0; k < extra; ++k, ++i) {
    if (i >= text.size() || (byte_at(i) & 0xC0) != 0x80) {
      *pos = i;
      return Utf8Fault::kTruncated;
    }
    const unsigned char b = byte_at(i);
    if (k == 0 && (b < lo || b > hi)) {
      ++*pos;  // only the lead byte is broken; the next byte is looked at anew
      return range_fault;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  *pos = i;
  *out = cp;
  return Utf8Fault::kNone;
}

std::string Hex4(char32_t cp) {
  char buf[16];
  snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(cp));
  return buf;
}

// How UTF-8 input is taken: strictly, replacing characters the code page
// lacks, or replacing those and broken sequences alike.
enum class Utf8Mode { kStrict, kLossy, kBestEffort };

Result<std::string> FromUtf8(std::string_view text, Utf8Mode mode, char replacement) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = pos;
    char32_t cp = 0;
    if (Utf8Fault fault = DecodeUtf8(text, &pos, &cp); fault != Utf8Fault::kNone) {
      if (mode == Utf8Mode::kBestEffort) {
        out.push_back(replacement);
        continue;
      }
      return BadInput("invalid UTF-8 at byte " + std::to_string(start) + ": " + FaultText(fault));
    }
    unsigned char byte;
    if (UnicodeToCp852(cp, &byte)) {
      out.push_back(static_cast<char>(byte));
    } else if (mode != Utf8Mode::kStrict) {
      out.push_back(replacement);
    } else {
      return BadInput("character U+" + Hex4(cp) + " at byte " + std::to_string(start) +
                      " has no code page 852 form");
    }
  }
  return out;
}

// Simple case mapping of the Latin letters code page 852 can hold (ASCII,
// Latin-1 and Latin Extended-A).  Characters without a case pair map to
// themselves.
char32_t UnicodeUpper(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 0x20;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  if ((c >= 0x0100 && c <= 0x0137) || (c >= 0x014A && c <= 0x0177)) return c & ~char32_t{1};
  if ((c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E)) return (c & 1) ? c : c - 1;
  return c;
}

char32_t UnicodeLower(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 0x20;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  if ((c >= 0x0100 && c <= 0x0137) || (c >= 0x014A && c <= 0x0177)) return c | 1;
  if ((c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E)) return (c & 1) ? c + 1 : c;
  return c;
}

struct CaseTables {
  std::array<unsigned char, 256> upper;
  std::array<unsigned char, 256> lower;
};

const CaseTables& Cases() {
  static const CaseTables tables = [] {
    CaseTables t;
    for (int b = 0; b < 256; ++b) {
      const auto byte = static_cast<unsigned char>(b);
      const char32_t cp = Cp852ToUnicode(byte);
      unsigned char mapped;
      t.upper[b] = UnicodeToCp852(UnicodeUpper(cp), &mapped) ? mapped : byte;
      t.lower[b] = UnicodeToCp852(UnicodeLower(cp), &mapped) ? mapped : byte;
    }
    return t;
  }();
  return tables;
}

// Code points of bytes 0x80-0xFF of the single-byte code pages; 0 marks a
// byte the code page leaves undefined.  The two agree from 0xC0 up.
constexpr std::array<char16_t, 64> kIso88592Mid = {
    0x0080, 0x0081, 0x0082, 0x0083, 0x0084, 0x0085, 0x0086, 0x0087,  // 0x80
    0x0088, 0x0089, 0x008A, 0x008B, 0x008C, 0x008D, 0x008E, 0x008F,  // 0x88
    0x0090, 0x0091, 0x0092, 0x0093, 0x0094, 0x0095, 0x0096, 0x0097,  // 0x90
    0x0098, 0x0099, 0x009A, 0x009B, 0x009C, 0x009D, 0x009E, 0x009F,  // 0x98
    0x00A0, 0x0104, 0x02D8, 0x0141, 0x00A4, 0x013D, 0x015A, 0x00A7,  // 0xA0
    0x00A8, 0x0160, 0x015E, 0x0164, 0x0179, 0x00AD, 0x017D, 0x017B,  // 0xA8
    0x00B0, 0x0105, 0x02DB, 0x0142, 0x00B4, 0x013E, 0x015B, 0x02C7,  // 0xB0
    0x00B8, 0x0161, 0x015F, 0x0165, 0x017A, 0x02DD, 0x017E, 0x017C,  // 0xB8
};

constexpr std::array<char16_t, 64> kWindows1250Mid = {
    0x20AC, 0x0000, 0x201A, 0x0000, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x0000, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 0x88
    0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x0000, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 0x98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // 0xA0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // 0xA8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // 0xB8
};

constexpr std::array<char16_t, 64> kLatin2Top = {
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // 0xC0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // 0xC8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // 0xD0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // 0xD8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // 0xE0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // 0xE8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // 0xF0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // 0xF8
};

// Byte-to-byte translation between code page 852 and a single-byte code
// page, both ways; `has_*` tells whether the byte has a counterpart.
struct ByteMap {
  std::array<unsigned char, 256> from_cp852{};
  std::array<bool, 256> has_from_cp852{};
  std::array<unsigned char, 256> to_cp852{};
  std::array<bool, 256> has_to_cp852{};
};

ByteMap BuildByteMap(Charset charset) {
  ByteMap m;
  for (int b = 0; b < 256; ++b) {
    char32_t cp;
    if (!CharsetToUnicode(charset, static_cast<unsigned char>(b), &cp)) continue;
    unsigned char c852;
    if (!UnicodeToCp852(cp, &c852)) continue;
    m.to_cp852[b] = c852;
    m.has_to_cp852[b] = true;
    m.from_cp852[c852] = static_cast<unsigned char>(b);
    m.has_from_cp852[c852] = true;
  }
  return m;
}

const ByteMap& MapOf(Charset charset) {
  static const ByteMap iso = BuildByteMap(Charset::kIso8859_2);
  static const ByteMap win = BuildByteMap(Charset::kWindows1250);
  return charset == Charset::kIso8859_2 ? iso : win;
}

const char* CharsetName(Charset charset) {
  return charset == Charset::kIso8859_2 ? "ISO 8859-2" : "Windows-1250";
}

}  // namespace

char32_t Cp852ToUnicode(unsigned char byte) {
  return byte < 0x80 ? byte : kHigh[byte - 0x80];
}

bool UnicodeToCp852(char32_t cp, unsigned char* byte) {
  if (cp < 0x80) {
    *byte = static_cast<unsigned char>(cp);
    return true;
  }
  for (size_t i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] == cp) {
      *byte = static_cast<unsigned char>(0x80 + i);
      return true;
    }
  }
  return false;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

namespace {

// The UTF-8 bytes of every code page 852 byte (up to three), and how many.
struct Utf8Form {
  char bytes[3];
  uint8_t size;
};

const std::array<Utf8Form, 256>& Utf8Forms() {
  static const std::array<Utf8Form, 256> kForms = [] {
    std::array<Utf8Form, 256> forms{};
    for (int b = 0; b < 256; ++b) {
      std::string u;
      AppendUtf8(u, Cp852ToUnicode(static_cast<unsigned char>(b)));
      Utf8Form& f = forms[static_cast<size_t>(b)];
      std::memcpy(f.bytes, u.data(), u.size());
      f.size = static_cast<uint8_t>(u.size());
    }
    return forms;
  }();
  return kForms;
}

}  // namespace

void AppendCp852AsUtf8(std::string& out, std::string_view text) {
  const std::array<Utf8Form, 256>& forms = Utf8Forms();
  const size_t had = out.size();
  out.resize(had + 3 * text.size());
  char* p = out.data() + had;
  for (unsigned char c : text) {
    const Utf8Form& f = forms[c];
    std::memcpy(p, f.bytes, 3);
    p += f.size;
  }
  out.resize(static_cast<size_t>(p - out.data()));
}

std::string Cp852ToUtf8(std::string_view text) {
  std::string out;
  AppendCp852AsUtf8(out, text);
  return out;
}

Result<std::string> Utf8ToCp852(std::string_view text) {
  return FromUtf8(text, Utf8Mode::kStrict, '?');
}

Result<std::string> Utf8ToCp852Lossy(std::string_view text, char replacement) {
  return FromUtf8(text, Utf8Mode::kLossy, replacement);
}

std::string Utf8ToCp852BestEffort(std::string_view text, char replacement) {
  return *FromUtf8(text, Utf8Mode::kBestEffort, replacement);
}

unsigned char Cp852Upper(unsigned char byte) { return Cases().upper[byte]; }

unsigned char Cp852Lower(unsigned char byte) { return Cases().lower[byte]; }

bool CharsetToUnicode(Charset charset, unsigned char byte, char32_t* cp) {
  if (byte < 0x80) {
    *cp = byte;
    return true;
  }
  const auto& mid = charset == Charset::kIso8859_2 ? kIso88592Mid : kWindows1250Mid;
  const char16_t u = byte < 0xC0 ? mid[byte - 0x80] : kLatin2Top[byte - 0xC0];
  if (u == 0) return false;
  *cp = u;
  return true;
}

Result<std::string> Cp852ToCharset(std::string_view text, Charset charset) {
  const ByteMap& m = MapOf(charset);
  std::string out(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (!m.has_from_cp852[b]) {
      return BadInput("character U+" + Hex4(Cp852ToUnicode(b)) + " at byte " + std::to_string(i) +
                      " has no " + CharsetName(charset) + " form");
    }
    out[i] = static_cast<char>(m.from_cp852[b]);
  }
  return out;
}

std::string Cp852ToCharsetLossy(std::string_view text, Charset charset, char replacement) {
  const ByteMap& m = MapOf(charset);
  std::string out(text.size(), replacement);
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (m.has_from_cp852[b]) out[i] = static_cast<char>(m.from_cp852[b]);
  }
  return out;
}

Result<std::string> CharsetToCp852(std::string_view text, Charset charset) {
  const ByteMap& m = MapOf(charset);
  std::string out(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (!m.has_to_cp852[b]) {
      char32_t cp;
      return BadInput(std::string(CharsetName(charset)) + " byte " + std::to_string(b) +
                      " at byte " + std::to_string(i) + " has no code page 852 form" +
                      (CharsetToUnicode(charset, b, &cp) ? " (U+" + Hex4(cp) + ")" : " (undefined)"));
    }
    out[i] = static_cast<char>(m.to_cp852[b]);
  }
  return out;
}

std::string CharsetToCp852Lossy(std::string_view text, Charset charset, char replacement) {
  const ByteMap& m = MapOf(charset);
  std::string out(text.size(), replacement);
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (m.has_to_cp852[b]) out[i] = static_cast<char>(m.to_cp852[b]);
  }
  return out;
}

std::string Cp852Literal(std::string_view utf8) {
  auto r = Utf8ToCp852(utf8);
  if (!r.ok()) throw std::logic_error("program text outside code page 852: " + r.status().message());
  return std::move(r).value();
}

}  // namespace zv
