#include "app/valtfunc.h"

#include <algorithm>

#include "app/run.h"
#include "app/waits.h"
#include "term/console.h"
#include "ui/toolkit.h"
#include "util/text.h"

namespace zv::app {
namespace {

constexpr std::string_view kOpenFields[] = {"SZT",   "AFAKULCS", "SZOVEG",   "VSZNEV",  "TELJDAT", "KIBDAT",
                                            "ESEDAT", "HONAP",   "REND",     "BERUH",   "BANKKISZ", "SZAMSZ",
                                            "BSE",    "BSM",     "AFAHO",    "ELOZOEV", "MODOSIT", "HOSSZUSZ",
                                            "MDARF"};

bool Starts(const Key& k) { return k.code == key::kEnter || k.code == key::kF1 || (k.code >= 32 && k.code <= 163); }

}  // namespace

bool SztAccepted(std::string_view value) {
  const std::string v = PadRight(std::string(value), 2);
  return v == "S " || v == "SS" || v == "V " || v == "VS" || v == "  ";
}

bool VatCodeAccepted(const std::vector<std::string>& KAFAKULCS, std::string_view value) {
  const std::string v = PadRight(std::string(value), 2);
  if (v == "  ") return true;
  return std::any_of(KAFAKULCS.begin(), KAFAKULCS.end(),
                     [&](const std::string& code) { return PadRight(code.substr(0, 2), 2) == v; });
}

VALTFUNC::VALTFUNC(Run& run, xbase::WorkArea& area, const TableColumns& columns, CellRules rules,
                   xbase::Waiter* waiter)
    : run_(run), area_(area), columns_(columns), rules_(std::move(rules)), waiter_(waiter) {}

bool VALTFUNC::Editable(std::string_view field) const {
  if (std::find(rules_.fixed.begin(), rules_.fixed.end(), field) != rules_.fixed.end()) return false;
  if (run_.JOGSZ == "1") return true;
  if (std::find(std::begin(kOpenFields), std::end(kOpenFields), field) != std::end(kOpenFields)) return true;
  return field == "ELLENSZLA" && Upper(area_.alias()) == "FKBIMP";
}

int VALTFUNC::operator()(GridMode mode, int column, const Key& k, BrowseGrid& grid) {
  if (mode == GridMode::kIdle) return kGridContinue;
  if (k.code == key::kEsc) return kGridEnd;
  if (mode != GridMode::kException || !Starts(k)) return kGridContinue;
  Console& con = Console::Get();
  if (Editable(columns_.Field(column)) && area_.table() != nullptr && !area_.table()->at_end()) {
    if (k.code != key::kEnter) con.PushKey(k);
    Edit(column, grid);
  }
  con.PushKey(key::kRight);
  return kGridContinue;
}

void VALTFUNC::Edit(int column, BrowseGrid& grid) {
  const ScreenSettings& s = run_.screen;
  const std::string& field = columns_.Field(column);
  CellCheck check;
  if (field == "SZT") {
    check = [](const xbase::Value& v) { return v.is_char() && SztAccepted(v.str()); };
  } else if (field == "AFAKULCS") {
    check = [this](const xbase::Value& v) { return v.is_char() && VatCodeAccepted(run_.vat.KAFAKULCS, v.str()); };
  }
  Result<CellInput> in =
      EditCell(area_, field, columns_.pictures[static_cast<size_t>(column - 1)], grid, column, s.ISZINK, check);
  if (!in.ok()) {
    ALU(s, in.status().message());
    return;
  }
  if (!in->changed) return;
  std::vector<FollowerWrite> followers;
  if (rules_.followers) {
    Result<std::vector<FollowerWrite>> f = rules_.followers(field);
    if (!f.ok()) {
      ALU(s, f.status().message());
      return;
    }
    followers = std::move(*f);
  }
  Result<bool> written = WriteCell(area_, field, in->value, followers, 5, WaiterOf(waiter_));
  if (!written.ok()) ALU(s, written.status().message());
  else if (!*written) ALU(s, run_.MATATSZ);
}

}  // namespace zv::app
