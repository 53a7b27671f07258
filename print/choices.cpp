#include "print/choices.h"

#include "util/cp852.h"
#include "util/text.h"

namespace zv::print {
namespace {

bool AskYesNo(std::string_view caption_utf8, const ChoiceAsker& ask) {
  static const std::vector<std::string> kYesNo = {"Igen", "Nem"};
  return ask(Cp852Literal(caption_utf8), kYesNo, 2) == 1;
}

}  // namespace

Target ANYOMKER(const ChoiceAsker& ask) {
  static const std::vector<std::string> kOptions = {Cp852Literal("Nyomtatóra"), Cp852Literal("Képernyőre"),
                                                    Cp852Literal("PDF-be")};
  Target t;
  switch (ask("", kOptions, 2)) {
    case 1: t.ANYOM = true; break;
    case 2: t.KEPRE = true; break;
    case 3: t.PDFBE = true; break;
    default: break;
  }
  return t;
}

std::string NYELV(bool KETNYELV, const ChoiceAsker& ask) {
  if (KETNYELV && AskYesNo("A idegen nyelvü kiíratás:", ask)) return "2";
  return "";
}

bool DEVKI(bool DEVES, const ChoiceAsker& ask) {
  return DEVES && AskYesNo("Devizában kiírás:", ask);
}

std::string RESZEK(std::string_view value, std::string_view pattern) {
  std::string r(value.substr(0, pattern.size()));
  for (size_t i = 0; i < r.size(); ++i) {
    if (pattern[i] == '?') r[i] = '?';
  }
  return r;
}

bool F9BE(std::string_view QFOKSZAM1, const KeyTextBinder& bind) {
  bind("F9", AllTrim(QFOKSZAM1));
  return true;
}

std::string EGYSNEVE(bool EGYSES, std::string_view QEGYSEG, std::string KEGYSNEV,
                     const UnitNameLookup& GYUKNEV_of) {
  if (!EGYSES || AllTrim(QEGYSEG).empty()) return KEGYSNEV;
  if (auto name = GYUKNEV_of(QEGYSEG)) {
    std::string trimmed = AllTrim(*name);
    if (!trimmed.empty()) return trimmed;
  }
  return KEGYSNEV;
}

}  // namespace zv::print
