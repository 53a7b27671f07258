// A TrueType font file, read far enough to embed it in a PDF: glyph of a
// character, advance widths and the metrics of the font descriptor.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "util/status.h"

namespace zv::print {

class TrueTypeFont {
 public:
  // Reads and checks a font file.  A file that is not a TrueType font, or
  // lacks a Unicode character map, fails with kCorrupt naming the file.
  static Result<TrueTypeFont> Load(const std::filesystem::path& path);

  const std::string& data() const { return data_; }
  const std::string& postscript_name() const { return postscript_name_; }

  // The glyph of a character; 0 (the missing-glyph box) when the font has none.
  uint16_t GlyphOf(char32_t cp) const;
  // Advance width in font units.
  int AdvanceOf(uint16_t glyph) const;

  // A font file with the outlines of `glyphs` (and of the glyphs they are
  // composed of) and empty outlines for all others, glyph numbers kept; the
  // tables a PDF reader draws with, nothing else.  The whole file when the
  // font has no glyph table to subset.
  std::string Subset(const std::set<uint16_t>& glyphs) const;

  int units_per_em() const { return units_per_em_; }
  int ascent() const { return ascent_; }
  int descent() const { return descent_; }  // negative
  int cap_height() const { return cap_height_; }
  int x_min() const { return x_min_; }
  int y_min() const { return y_min_; }
  int x_max() const { return x_max_; }
  int y_max() const { return y_max_; }
  double italic_angle() const { return italic_angle_; }
  bool fixed_pitch() const { return fixed_pitch_; }

 private:
  struct Segment {
    uint32_t first = 0;
    uint32_t last = 0;
    int32_t delta = 0;       // glyph = code + delta (mod 65536) when offset is 0
    uint32_t offset = 0;     // byte offset of the glyph-array entry for `first`, or 0
  };

  std::string data_;
  std::map<std::string, std::pair<uint32_t, uint32_t>> tables_;  // tag -> offset, length
  std::string postscript_name_;
  std::vector<Segment> segments_;
  bool format12_ = false;
  std::vector<uint16_t> advances_;
  int units_per_em_ = 1000;
  int ascent_ = 800;
  int descent_ = -200;
  int cap_height_ = 700;
  int x_min_ = 0, y_min_ = 0, x_max_ = 0, y_max_ = 0;
  double italic_angle_ = 0;
  bool fixed_pitch_ = false;
};

}  // namespace zv::print
