#include "app/templates.h"

#include "util/text.h"

namespace zv::app {
namespace {

struct Named {
  std::string_view name;
  std::string PictureTemplates::*member;
};

constexpr Named kNames[] = {
    {"P8", &PictureTemplates::P8},         {"PADO", &PictureTemplates::PADO},
    {"PBSZ", &PictureTemplates::PBSZ},     {"P2", &PictureTemplates::P2},
    {"P3", &PictureTemplates::P3},         {"P4", &PictureTemplates::P4},
    {"P5", &PictureTemplates::P5},         {"P6", &PictureTemplates::P6},
    {"P34", &PictureTemplates::P34},       {"PZ34", &PictureTemplates::PZ34},
    {"P51", &PictureTemplates::P51},       {"P52", &PictureTemplates::P52},
    {"P72", &PictureTemplates::P72},       {"PZ7", &PictureTemplates::PZ7},
    {"PZ72", &PictureTemplates::PZ72},     {"PZ73", &PictureTemplates::PZ73},
    {"PZ8", &PictureTemplates::PZ8},       {"PE8", &PictureTemplates::PE8},
    {"PEZ8", &PictureTemplates::PEZ8},     {"P82", &PictureTemplates::P82},
    {"PZ82", &PictureTemplates::PZ82},     {"PEZ82", &PictureTemplates::PEZ82},
    {"PZ83", &PictureTemplates::PZ83},     {"P9", &PictureTemplates::P9},
    {"PE9", &PictureTemplates::PE9},       {"PE91", &PictureTemplates::PE91},
    {"P10", &PictureTemplates::P10},       {"PE10", &PictureTemplates::PE10},
    {"P11", &PictureTemplates::P11},       {"P112", &PictureTemplates::P112},
    {"PZ112", &PictureTemplates::PZ112},   {"PEZ11", &PictureTemplates::PEZ11},
    {"PEZ112", &PictureTemplates::PEZ112}, {"PE11", &PictureTemplates::PE11},
    {"PE112", &PictureTemplates::PE112},   {"P12", &PictureTemplates::P12},
    {"PE122", &PictureTemplates::PE122},
};

}  // namespace

PictureTemplates PictureTemplates::ForYear(std::string_view muev) {
  PictureTemplates t;
  t.P8 = "99999999";
  t.PADO = "@R 99999999-9-99";
  t.PBSZ = "@R " + t.P8 + "-" + t.P8 + "-" + t.P8;
  t.P2 = "99";
  t.P3 = "999";
  t.P4 = "9999";
  t.P5 = "99999";
  t.P6 = "999999";
  t.P34 = "@E 999.9999";
  t.PZ34 = "@ZE 999.9999";
  t.P51 = "@E 99999.9";
  t.P52 = "@E 99999.99";
  t.P72 = "@E 9999999.99";
  t.PZ7 = "@ZE 9999999";
  t.PZ72 = "@ZE 9999999.99";
  t.PZ73 = "@ZE 9999999.999";
  t.PZ8 = "@ZE " + t.P8;
  t.PE8 = "@E 99,999,999";
  t.PEZ8 = "@ZE 99,999,999";
  t.P82 = "@E " + t.P8 + ".99";
  t.PZ82 = t.PZ8 + ".99";
  t.PEZ82 = t.PEZ8 + ".99";
  t.PZ83 = t.PZ82 + "9";
  t.P9 = "999999999";
  t.PE9 = "@E 999,999,999";
  t.PE91 = t.PE9 + ".9";
  t.P10 = "9999999999";
  t.PE10 = "@E 9,999,999,999";
  t.P11 = "99999999999";
  t.P112 = "@E " + t.P11 + ".99";
  t.PZ112 = "@ZE " + t.P11 + ".99";
  t.PEZ11 = "@ZE 99,999,999,999";
  t.PEZ112 = t.PEZ11 + ".99";
  t.PE11 = "@E 99,999,999,999";
  t.PE112 = "@E 99,999,999,999.99";
  t.P12 = "999999999999";
  // Voucher amounts are whole forints from 2013.
  t.PE122 = muev >= std::string_view("2013") ? "@KE 999,999,999,999" : "@KE 999,999,999,999.99";
  return t;
}

const std::string* PictureTemplates::Find(std::string_view name) const {
  std::string key = Upper(name);
  for (const Named& n : kNames) {
    if (n.name == key) return &(this->*n.member);
  }
  return nullptr;
}

}  // namespace zv::app
