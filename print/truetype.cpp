#include "print/truetype.h"

#include <fstream>
#include <map>
#include <sstream>

namespace zv::print {
namespace {

// Big-endian reads with bounds: an out-of-range read marks the view bad.
class View {
 public:
  explicit View(const std::string& d) : d_(d) {}
  bool ok() const { return ok_; }
  uint32_t U8(size_t at) { return Has(at, 1) ? static_cast<unsigned char>(d_[at]) : 0; }
  uint32_t U16(size_t at) { return Has(at, 2) ? (U8(at) << 8) | U8(at + 1) : 0; }
  int32_t S16(size_t at) { return static_cast<int16_t>(U16(at)); }
  uint32_t U32(size_t at) { return Has(at, 4) ? (U16(at) << 16) | U16(at + 2) : 0; }
  bool Has(size_t at, size_t n) {
    if (at > d_.size() || n > d_.size() - at) ok_ = false;
    return ok_;
  }

 private:
  const std::string& d_;
  bool ok_ = true;
};

}  // namespace

Result<TrueTypeFont> TrueTypeFont::Load(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return NotFound(path.string() + ": cannot open the font file");
  std::ostringstream ss;
  ss << in.rdbuf();
  TrueTypeFont f;
  f.data_ = ss.str();
  const auto bad = [&](const std::string& what) {
    return Corrupt(path.string() + ": not a usable TrueType font (" + what + ")");
  };

  View v(f.data_);
  const uint32_t version = v.U32(0);
  if (version != 0x00010000 && version != 0x74727565) return bad("signature");
  std::map<std::string, std::pair<uint32_t, uint32_t>> tables;
  const uint32_t count = v.U16(4);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t rec = 12 + 16 * i;
    if (!v.Has(rec, 16)) return bad("table directory");
    const std::string tag = f.data_.substr(rec, 4);
    const uint32_t off = v.U32(rec + 8);
    const uint32_t len = v.U32(rec + 12);
    if (!v.Has(off, len)) return bad("table " + tag);
    tables[tag] = {off, len};
  }
  for (const char* need : {"head", "hhea", "hmtx", "cmap", "maxp"}) {
    if (!tables.count(need)) return bad(std::string("no ") + need + " table");
  }

  const uint32_t head = tables["head"].first;
  f.units_per_em_ = static_cast<int>(v.U16(head + 18));
  if (f.units_per_em_ <= 0) return bad("units per em");
  f.x_min_ = v.S16(head + 36);
  f.y_min_ = v.S16(head + 38);
  f.x_max_ = v.S16(head + 40);
  f.y_max_ = v.S16(head + 42);

  const uint32_t hhea = tables["hhea"].first;
  f.ascent_ = v.S16(hhea + 4);
  f.descent_ = v.S16(hhea + 6);
  const uint32_t metrics = v.U16(hhea + 34);
  const uint32_t glyphs = v.U16(tables["maxp"].first + 4);
  const uint32_t hmtx = tables["hmtx"].first;
  if (metrics == 0 || !v.Has(hmtx, 4 * metrics)) return bad("horizontal metrics");
  f.advances_.resize(glyphs);
  for (uint32_t g = 0; g < glyphs; ++g) {
    f.advances_[g] = static_cast<uint16_t>(v.U16(hmtx + 4 * std::min(g, metrics - 1)));
  }
  f.cap_height_ = f.ascent_;
  if (tables.count("OS/2")) {
    const uint32_t os2 = tables["OS/2"].first;
    if (v.U16(os2) >= 2 && tables["OS/2"].second >= 90) f.cap_height_ = v.S16(os2 + 88);
  }
  if (tables.count("post")) {
    const uint32_t post = tables["post"].first;
    f.italic_angle_ = static_cast<double>(static_cast<int32_t>(v.U32(post + 4))) / 65536.0;
    f.fixed_pitch_ = v.U32(post + 12) != 0;
  }

  // The Unicode character map: format 12 (3,10) or format 4 (3,1 or 0,x).
  const uint32_t cmap = tables["cmap"].first;
  uint32_t best = 0;
  int best_rank = 0;
  for (uint32_t i = 0, n = v.U16(cmap + 2); i < n; ++i) {
    const size_t rec = cmap + 4 + 8 * i;
    const uint32_t platform = v.U16(rec);
    const uint32_t encoding = v.U16(rec + 2);
    const uint32_t sub = cmap + v.U32(rec + 4);
    const uint32_t format = v.U16(sub);
    int rank = 0;
    if (format == 12 && (platform == 3 || platform == 0)) rank = 3;
    else if (format == 4 && platform == 3 && encoding == 1) rank = 2;
    else if (format == 4 && platform == 0) rank = 1;
    if (rank > best_rank) {
      best_rank = rank;
      best = sub;
    }
  }
  if (best_rank == 0) return bad("no Unicode character map");
  if (v.U16(best) == 12) {
    f.format12_ = true;
    const uint32_t groups = v.U32(best + 12);
    if (!v.Has(best + 16, static_cast<size_t>(groups) * 12)) return bad("character map");
    for (uint32_t i = 0; i < groups; ++i) {
      const size_t g = best + 16 + 12 * i;
      f.segments_.push_back({v.U32(g), v.U32(g + 4), static_cast<int32_t>(v.U32(g + 8)), 0});
    }
  } else {
    const uint32_t segx2 = v.U16(best + 6);
    const size_t ends = best + 14;
    const size_t starts = ends + segx2 + 2;
    const size_t deltas = starts + segx2;
    const size_t offsets = deltas + segx2;
    if (!v.Has(best, offsets + segx2 - best)) return bad("character map");
    for (uint32_t i = 0; i < segx2 / 2; ++i) {
      const uint32_t ro = v.U16(offsets + 2 * i);
      f.segments_.push_back({v.U16(starts + 2 * i), v.U16(ends + 2 * i),
                             v.S16(deltas + 2 * i),
                             ro ? static_cast<uint32_t>(offsets + 2 * i + ro) : 0});
    }
  }
  if (!v.ok()) return bad("truncated");

  // The PostScript name (name id 6), else the file's stem.
  f.postscript_name_ = path.stem().string();
  if (tables.count("name")) {
    const uint32_t name = tables["name"].first;
    const uint32_t n = v.U16(name + 2);
    const uint32_t strings = name + v.U16(name + 4);
    for (uint32_t i = 0; i < n; ++i) {
      const size_t rec = name + 6 + 12 * i;
      if (v.U16(rec + 6) != 6) continue;
      const uint32_t platform = v.U16(rec);
      const uint32_t len = v.U16(rec + 8);
      const uint32_t off = strings + v.U16(rec + 10);
      if (!v.Has(off, len)) break;
      std::string s;
      const size_t step = platform == 1 ? 1 : 2;
      for (size_t k = step - 1; k < len; k += step) {
        const char c = f.data_[off + k];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') {
          s.push_back(c);
        }
      }
      if (!s.empty()) {
        f.postscript_name_ = s;
        break;
      }
    }
  }
  if (!v.ok()) return bad("truncated");
  f.tables_ = std::move(tables);
  return f;
}

namespace {

void PutU16(std::string* s, size_t at, uint32_t v) {
  (*s)[at] = static_cast<char>((v >> 8) & 0xff);
  (*s)[at + 1] = static_cast<char>(v & 0xff);
}

void AppendU16(std::string* s, uint32_t v) {
  s->push_back(static_cast<char>((v >> 8) & 0xff));
  s->push_back(static_cast<char>(v & 0xff));
}

void AppendU32(std::string* s, uint32_t v) {
  AppendU16(s, v >> 16);
  AppendU16(s, v & 0xffff);
}

uint32_t Checksum(const std::string& table) {
  std::string padded = table;
  padded.resize((padded.size() + 3) & ~size_t{3}, '\0');
  uint32_t sum = 0;
  for (size_t i = 0; i < padded.size(); i += 4) {
    sum += (static_cast<uint32_t>(static_cast<unsigned char>(padded[i])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(padded[i + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(padded[i + 2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(padded[i + 3]));
  }
  return sum;
}

}  // namespace

std::string TrueTypeFont::Subset(const std::set<uint16_t>& wanted) const {
  const auto table = [&](const char* tag) -> std::string {
    auto it = tables_.find(tag);
    return it == tables_.end() ? std::string() : data_.substr(it->second.first, it->second.second);
  };
  std::string head = table("head");
  const std::string loca = table("loca");
  const std::string glyf = table("glyf");
  const std::string maxp = table("maxp");
  if (head.size() < 54 || loca.empty() || glyf.empty() || maxp.size() < 6) return data_;
  View hv(head);
  const bool long_loca = hv.U16(50) != 0;
  View mv(maxp);
  const uint32_t count = mv.U16(4);
  View lv(loca);
  const auto glyph_range = [&](uint32_t g, uint32_t* start, uint32_t* end) {
    if (long_loca) {
      *start = lv.U32(4 * g);
      *end = lv.U32(4 * g + 4);
    } else {
      *start = 2 * lv.U16(2 * g);
      *end = 2 * lv.U16(2 * g + 2);
    }
    return lv.ok() && *start <= *end && *end <= glyf.size();
  };

  // The glyphs kept: the missing-glyph box, those asked for, and the
  // components of composite glyphs, transitively.
  std::set<uint32_t> keep;
  std::vector<uint32_t> todo(wanted.begin(), wanted.end());
  todo.push_back(0);
  View gv(glyf);
  while (!todo.empty()) {
    const uint32_t g = todo.back();
    todo.pop_back();
    if (g >= count || !keep.insert(g).second) continue;
    uint32_t start = 0, end = 0;
    if (!glyph_range(g, &start, &end) || end - start < 10) continue;
    if (gv.S16(start) >= 0) continue;  // a simple glyph
    size_t at = start + 10;
    for (int guard = 0; guard < 64 && at + 4 <= end; ++guard) {
      const uint32_t flags = gv.U16(at);
      todo.push_back(gv.U16(at + 2));
      at += 4 + ((flags & 0x0001) ? 4 : 2);
      if (flags & 0x0008) at += 2;
      else if (flags & 0x0040) at += 4;
      else if (flags & 0x0080) at += 8;
      if (!(flags & 0x0020)) break;
    }
  }

  std::string new_glyf;
  std::string new_loca;
  for (uint32_t g = 0; g <= count; ++g) {
    AppendU32(&new_loca, static_cast<uint32_t>(new_glyf.size()));
    if (g == count) break;
    uint32_t start = 0, end = 0;
    if (keep.count(g) && glyph_range(g, &start, &end)) {
      new_glyf.append(glyf, start, end - start);
      while (new_glyf.size() % 4) new_glyf.push_back('\0');
    }
  }
  PutU16(&head, 50, 1);  // long offsets
  head[8] = head[9] = head[10] = head[11] = '\0';  // checksum adjustment, recomputed below

  std::map<std::string, std::string> out = {{"head", head}, {"loca", new_loca}, {"glyf", new_glyf}};
  for (const char* tag : {"hhea", "hmtx", "maxp", "cmap", "cvt ", "fpgm", "prep", "OS/2"}) {
    std::string t = table(tag);
    if (!t.empty()) out[tag] = std::move(t);
  }
  // A post table without glyph names.
  std::string post = table("post");
  if (post.size() >= 32) {
    post.resize(32);
    post[0] = 0; post[1] = 3; post[2] = 0; post[3] = 0;
    out["post"] = post;
  }

  const uint32_t n = static_cast<uint32_t>(out.size());
  uint32_t pow2 = 1, log2 = 0;
  while (pow2 * 2 <= n) {
    pow2 *= 2;
    ++log2;
  }
  std::string file;
  AppendU32(&file, 0x00010000);
  AppendU16(&file, n);
  AppendU16(&file, pow2 * 16);
  AppendU16(&file, log2);
  AppendU16(&file, n * 16 - pow2 * 16);
  uint32_t offset = 12 + 16 * n;
  std::string body;
  for (const auto& [tag, data] : out) {  // tags in ascending order
    file += tag;
    AppendU32(&file, Checksum(data));
    AppendU32(&file, offset + static_cast<uint32_t>(body.size()));
    AppendU32(&file, static_cast<uint32_t>(data.size()));
    body += data;
    while (body.size() % 4) body.push_back('\0');
  }
  file += body;
  const uint32_t adjust = 0xB1B0AFBA - Checksum(file);
  const size_t head_at = 12 + 16 * n + [&] {
    size_t at = 0;
    for (const auto& [tag, data] : out) {
      if (tag == "head") break;
      at += (data.size() + 3) & ~size_t{3};
    }
    return at;
  }();
  PutU16(&file, head_at + 8, adjust >> 16);
  PutU16(&file, head_at + 10, adjust & 0xffff);
  return file;
}

uint16_t TrueTypeFont::GlyphOf(char32_t cp) const {
  View v(data_);
  for (const auto& s : segments_) {
    if (cp < s.first || cp > s.last) continue;
    uint32_t g = 0;
    if (format12_) {
      g = static_cast<uint32_t>(s.delta) + (cp - s.first);
    } else if (s.offset == 0) {
      g = (cp + static_cast<uint32_t>(s.delta)) & 0xffff;
    } else {
      g = v.U16(s.offset + 2 * (cp - s.first));
      if (!v.ok() || g == 0) return 0;
      g = (g + static_cast<uint32_t>(s.delta)) & 0xffff;
    }
    return g < advances_.size() ? static_cast<uint16_t>(g) : 0;
  }
  return 0;
}

int TrueTypeFont::AdvanceOf(uint16_t glyph) const {
  if (glyph < advances_.size()) return advances_[glyph];
  return advances_.empty() ? 0 : advances_.back();
}

}  // namespace zv::print
