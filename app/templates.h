// The shared picture templates of forms and reports (P8 ... PE122).
//
// They are data of the run: only the amount template of the voucher form
// depends on the business year (whole forints from 2013).
#pragma once

#include <string>
#include <string_view>

namespace zv::app {

struct PictureTemplates {
  std::string P8, PADO, PBSZ;
  std::string P2, P3, P4, P5, P6;
  std::string P34, PZ34;
  std::string P51, P52;
  std::string P72;
  std::string PZ7, PZ72, PZ73;
  std::string PZ8, PE8, PEZ8;
  std::string P82, PZ82, PEZ82, PZ83;
  std::string P9, PE9, PE91;
  std::string P10, PE10;
  std::string P11, P112, PZ112;
  std::string PEZ11, PEZ112, PE11, PE112;
  std::string P12;
  std::string PE122;

  // The templates of business year `muev` ("yyyy").
  static PictureTemplates ForYear(std::string_view muev);

  // The template called `name` (any case), for texts that name one; nullptr
  // when there is none.
  const std::string* Find(std::string_view name) const;
};

}  // namespace zv::app
