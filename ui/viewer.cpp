#include "ui/viewer.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "term/console.h"
#include "ui/form.h"
#include "ui/toolkit.h"
#include "util/text.h"

namespace zv {

std::vector<std::string> PrintFileLines(std::string_view b) {
  std::vector<std::string> lines(1);
  size_t i = 0;
  while (i < b.size()) {
    unsigned char c = static_cast<unsigned char>(b[i]);
    if (c == 0x1B) {  // a printer control string
      ++i;
      if (i >= b.size()) break;
      unsigned char n = static_cast<unsigned char>(b[i]);
      if (n == '(' || n == ')' || n == '&' || n == '*') {
        // PCL: parameters up to an upper-case letter.
        ++i;
        while (i < b.size() && !(b[i] >= 'A' && b[i] <= 'Z') && !(b[i] == '@')) ++i;
        ++i;
      } else if (n == 'o') {
        i += 2;  // duplex markers: ESC "oS", ESC "oV"
      } else {
        ++i;  // ESC/P: one character
      }
      continue;
    }
    if (c == '\n') {
      lines.emplace_back();
    } else if (c == '\f') {
      if (!lines.back().empty()) lines.emplace_back();
      lines.back() = "\f";
      lines.emplace_back();
    } else if (c == '\r') {
      // Carriage return alone: the next text starts the line again; print
      // files use it before a form feed and to overprint.
      if (i + 1 < b.size() && b[i + 1] != '\n' && b[i + 1] != '\f') lines.back().clear();
    } else if (c == '\t') {
      lines.back().append(8 - lines.back().size() % 8, ' ');
    } else if (c >= 0x20) {
      lines.back().push_back(static_cast<char>(c));
    }
    ++i;
  }
  while (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  return lines;
}

void ViewLines(const ScreenSettings& s, const std::string& title, const std::vector<std::string>& lines) {
  Console& con = Console::Get();
  Screen& scr = con.screen();
  ScreenName name("viewer " + title);
  SavedRegion saved = scr.SaveAll();
  CursorShape shape = scr.cursor_shape();
  scr.SetCursorShape(CursorShape::kHidden);
  const Attr text_attr = StdAttr("w/n");
  const Attr status_attr = StdAttr(s.ISZINK);
  const Attr page_attr = StdAttr("n+/n");
  const int height = s.MXS;  // rows 0..MXS-1
  const int width = s.MXO + 1;
  const int n = static_cast<int>(lines.size());
  int top = 0, left = 0;
  std::string search;
  std::string note;
  auto find_from = [&](int from) {
    std::string want = Upper(search);
    for (int i = from; i < n; ++i) {
      if (Upper(lines[static_cast<size_t>(i)]).find(want) != std::string::npos) return i;
    }
    return -1;
  };
  for (;;) {
    top = std::clamp(top, 0, std::max(n - height, 0));
    for (int r = 0; r < height; ++r) {
      int i = top + r;
      scr.Fill({r, 0, r, s.MXO}, ' ', text_attr);
      if (i >= n) continue;
      const std::string& l = lines[static_cast<size_t>(i)];
      if (l == "\f") {
        scr.Put(r, 0, Replicate("-", width), page_attr);
      } else if (static_cast<int>(l.size()) > left) {
        scr.Put(r, 0, l.substr(static_cast<size_t>(left)), text_attr);
      }
    }
    char pos[64];
    std::snprintf(pos, sizeof pos, "%d-%d/%d", n ? top + 1 : 0, std::min(top + height, n), n);
    std::string status = " " + title + "  " + pos + "  Esc - kil\x82p\x82s  F7 - keres\x82s " + note;
    scr.Fill({s.MXS, 0, s.MXS, s.MXO}, ' ', status_attr);
    scr.Put(s.MXS, 0, status, status_attr);
    note.clear();
    Key k = con.WaitKey({.hot_keys = false});
    switch (k.code) {
      case key::kEsc: scr.Restore(saved); scr.SetCursorShape(shape); return;
      case key::kUp: --top; break;
      case key::kDown: ++top; break;
      case key::kPgUp: top -= height; break;
      case key::kPgDn: top += height; break;
      case key::kHome:
      case key::kCtrl | key::kHome:
      case key::kCtrl | key::kPgUp: top = 0; left = 0; break;
      case key::kEnd:
      case key::kCtrl | key::kEnd:
      case key::kCtrl | key::kPgDn: top = n; break;
      case key::kLeft: left = std::max(left - 8, 0); break;
      case key::kRight: left += 8; break;
      case key::F(7):
      case key::kShift | key::F(7): {
        if (k.code == key::F(7) || search.empty()) {
          std::string typed(40, ' ');
          scr.Fill({s.MXS, 0, s.MXS, s.MXO}, ' ', status_attr);
          scr.Put(s.MXS, 0, "Keres\x82s:", status_attr);
          Form f(s.SZING, "viewer search");
          f.Text(s.MXS, 10, "QKERES", &typed);
          if (f.Read().how == FormExit::kEsc || AllTrim(typed).empty()) break;
          search = AllTrim(typed);
          int hit = find_from(top);
          if (hit >= 0) top = hit; else note = "Nincs meg!";
        } else {
          int hit = find_from(top + 1);
          if (hit >= 0) top = hit; else note = "Nincs t\x94" "bb!";
        }
        break;
      }
      default: break;
    }
  }
}

Status ViewPrintFile(const ScreenSettings& s, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ALU(s, "Nem olvashat\xA2: " + path);
    return IoError("cannot read " + path);
  }
  std::stringstream buf;
  buf << in.rdbuf();
  std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  ViewLines(s, name, PrintFileLines(buf.str()));
  return Status::Ok();
}

}  // namespace zv
