#include "util/path_mapper.h"

#include <cctype>
#include <cstdlib>
#include <vector>

#include "util/cp852.h"

namespace zv {
namespace {

char UpperAscii(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Folds a UTF-8 name for comparison: ASCII letters and the Latin-2 letters of
// code page 852 to upper case.  Names that are not valid UTF-8 fold to
// themselves, so they only ever match exactly.
std::u32string Fold(std::string_view utf8) {
  std::u32string out;
  auto cp852 = Utf8ToCp852Lossy(utf8, '\x7f');
  if (!cp852.ok()) {
    for (char c : utf8) out.push_back(static_cast<unsigned char>(c));
    return out;
  }
  // Decode the original again so characters outside the code page keep
  // their identity.
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    char32_t cp;
    int len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
    if (len == 1) {
      cp = b;
    } else {
      cp = b & (0x7F >> len);
      for (int k = 1; k < len && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
    }
    i += len;
    if (cp < 0x80) {
      cp = static_cast<unsigned char>(UpperAscii(static_cast<char>(cp)));
    } else if ((cp >= 0xE0 && cp <= 0xFE && cp != 0xF7)) {
      cp -= 0x20;  // Latin-1 lower case (á é í ó ö ú ü ...)
    } else if (cp >= 0x100 && cp <= 0x17F) {
      // Latin Extended-A pairs: upper at even code points, except the ranges
      // 0x139-0x148 and 0x179-0x17E where the upper one is odd.
      bool odd_upper = (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E);
      if (odd_upper ? (cp % 2 == 0) : (cp % 2 == 1)) cp -= 1;
    }
    out.push_back(cp);
  }
  return out;
}

std::vector<std::string> SplitComponents(std::string_view path) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : path) {
    if (c == '\\' || c == '/') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

}  // namespace

PathMapper PathMapper::FromEnvironment() {
  PathMapper m;
  m.SetDrive('C', "/");
  for (char l = 'A'; l <= 'Z'; ++l) {
    std::string var = std::string("KORVANT_DRIVE_") + l;
    if (const char* v = std::getenv(var.c_str()); v && *v) m.SetDrive(l, v);
  }
  return m;
}

void PathMapper::SetDrive(char letter, std::filesystem::path directory) {
  drives_[UpperAscii(letter)] = std::move(directory);
}

std::filesystem::path PathMapper::DriveRoot(char letter) const {
  auto it = drives_.find(UpperAscii(letter));
  return it == drives_.end() ? std::filesystem::path() : it->second;
}

bool PathMapper::HasDrive(char letter) const { return drives_.count(UpperAscii(letter)) > 0; }

void PathMapper::set_current_drive(char letter) { current_drive_ = UpperAscii(letter); }

Result<std::filesystem::path> PathMapper::Map(std::string_view program_path) const {
  std::string_view rest = program_path;
  while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  if (rest.empty()) return BadInput("empty path");

  std::filesystem::path base;
  bool has_drive = rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]));
  if (has_drive) {
    char letter = UpperAscii(rest[0]);
    if (!HasDrive(letter)) return NotFound(std::string("drive ") + letter + ": is not mapped");
    base = DriveRoot(letter);
    rest.remove_prefix(2);
    // "F:name" is relative to the drive's current directory; drives have no
    // current directory of their own here, so it is the drive's root.
  } else if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) {
    if (!HasDrive(current_drive_)) {
      return NotFound(std::string("drive ") + current_drive_ + ": is not mapped");
    }
    base = DriveRoot(current_drive_);
  } else {
    std::error_code ec;
    base = std::filesystem::current_path(ec);
    if (ec) return IoError("no current directory: " + ec.message());
  }

  std::filesystem::path out = base;
  // ".." never leads above the root of a drive.
  const bool rooted = !base.empty() && (has_drive || rest.empty() || rest[0] == '\\' || rest[0] == '/');
  bool exists_so_far = true;
  for (const std::string& comp : SplitComponents(rest)) {
    for (char c : comp) {
      if (static_cast<unsigned char>(c) < 0x20) return BadInput("control character in path");
    }
    std::string utf8 = Cp852ToUtf8(comp);
    if (comp == ".") continue;
    if (comp == "..") {
      if (!(rooted && out == base)) out = out.parent_path();
      exists_so_far = true;
      continue;
    }
    if (exists_so_far) {
      std::filesystem::path next = MatchCaseInsensitive(out, utf8);
      std::error_code ec;
      exists_so_far = std::filesystem::exists(next, ec);
      out = next;
    } else {
      out /= utf8;
    }
  }
  return out;
}

bool PathMapper::IsPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || c == '\\' || c == '/' || c == ':' || u == 0x7F) return false;
  }
  return true;
}

std::filesystem::path MatchCaseInsensitive(const std::filesystem::path& dir, std::string_view name_utf8) {
  std::filesystem::path exact = dir / std::string(name_utf8);
  std::error_code ec;
  if (std::filesystem::exists(exact, ec)) return exact;
  std::u32string want = Fold(name_utf8);
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (Fold(entry) == want) return it->path();
  }
  return exact;
}

}  // namespace zv
