// The rules of the work file that the editor applies: the serial number of
// the next line and the append that takes it, and what a confirmed line
// leaves for the next one.
#include "entry/editor.h"

#include <string>
#include <vector>

#include "app/journals.h"
#include "app/record_image.h"
#include "app/serials.h"
#include "app/settings.h"
#include "entry/editor_internal.h"
#include "util/text.h"

namespace zv::entry {
namespace editor_internal {

bool NewPartnerName(const app::Variables& vars) {
  const std::string VSZNEV = vars.Text("XVSZNEV");
  if (AllTrim(VSZNEV).empty()) return false;
  const std::vector<std::string>* list = vars.FindList("KVSZNEV");
  if (list == nullptr) return true;
  for (const std::string& element : *list) {
    if (StartsWith(element, VSZNEV)) return false;
  }
  return true;
}

}  // namespace editor_internal

using editor_internal::NewPartnerName;

namespace {

Decimal VarNumber(const app::Variables& vars, std::string_view name) {
  const xbase::Value* v = vars.Find(name);
  return v != nullptr && v->is_numeric() ? v->num() : Decimal();
}

// Accounts whose lines keep them on the next line of an invoice: the
// customer, supplier, bank and cash groups.
bool PartnerSide(const app::Run& run, std::string_view account) {
  for (char journal : {'5', '6', '1', '2'}) {
    if (app::InKnba(app::KnbaOf(run, journal), account)) return true;
  }
  return false;
}

}  // namespace

std::string NextSerial(app::Run& run, xbase::WorkArea& work, std::string* posted_missing) {
  const app::YearSerial last = app::HighestSerialOfYear(run, work);
  if (!last.posted_missing.empty()) {
    if (posted_missing != nullptr) *posted_missing = last.posted_missing;
    // Nothing to go by: a number that stands out.
    if (last.highest == 0) return "77777";
  }
  return app::SerialText(last.highest + 1);
}

Result<bool> AppendWorkLine(app::Run& run, xbase::Waiter& waiter, std::string* serial,
                            std::string* posted_missing) {
  xbase::WorkArea* work = run.ws->Find("fkforw");
  if (work == nullptr) return NotFound("the work file fkforw is not open");
  ZV_RETURN_IF_ERROR(run.ws->Select("fkforw"));
  // The table lock keeps every other append out until the new line carries
  // its number.
  ZV_ASSIGN_OR_RETURN(bool locked, xbase::FILLOCK(*run.ws, 5, waiter));
  if (!locked) return false;
  const std::string sorsz = NextSerial(run, *work, posted_missing);
  Result<bool> added = xbase::ADDREC(*run.ws, 5, waiter);
  if (!added.ok() || !*added) {
    work->table()->UnlockAll().IgnoreError();
    return added;
  }
  run.vars.Set("XSORSZ", sorsz);
  Status written = app::CSERE(*run.ws, run.vars, &run.MUPD);
  Status unlocked = work->table()->UnlockAll();
  ZV_RETURN_IF_ERROR(written);
  ZV_RETURN_IF_ERROR(unlocked);
  if (serial != nullptr) *serial = sorsz;
  return true;
}

bool CarryOver(app::Run& run, const app::Variables& vars) {
  app::EntryState& st = run.entry;
  const std::string FOKSZAM = vars.Text("XFOKSZAM");
  const std::string ELLENSZLA = vars.Text("XELLENSZLA");
  const std::string SZT = vars.Text("XSZT");
  const std::string AFAKULCS = vars.Text("XAFAKULCS");
  const std::string VON = vars.Text("XVON");
  const std::string JELL = vars.Text("XJELL");
  // 1. What F9 and F10 type.
  st.F9 = AllTrim(FOKSZAM);
  st.F10 = AllTrim(ELLENSZLA);
  // 2.
  st.ZFOKSZAM.clear();
  st.ZELLENSZLA.clear();
  st.ZVSZFOKSZ.clear();
  st.ZAFAKULCS = "  ";
  st.ZBSE = "   ";
  st.ZBSM = "   ";
  // 3. An invoice line keeps its partner (or bank, cash) account; after a
  // split into base and VAT the other side is the VAT account.
  if (!AllTrim(SZT).empty()) {
    const std::string vat_account = StartsWith(SZT, "S") ? run.settings.KVIAFA : run.settings.KBFAFA;
    if (PartnerSide(run, FOKSZAM)) {
      st.ZFOKSZAM = FOKSZAM;
      if (st.AFATETEL) st.ZELLENSZLA = vat_account;
    } else if (PartnerSide(run, ELLENSZLA)) {
      st.ZELLENSZLA = ELLENSZLA;
      if (st.AFATETEL) st.ZFOKSZAM = vat_account;
    }
    if (st.AFATETEL && app::VatRate(AFAKULCS) > 0) {
      st.ZAFAKULCS = AFAKULCS;
      st.ZBSE = vars.Text("XBSE");
      st.ZBSM = vars.Text("XBSM");
    }
  }
  // 4.
  st.AFATETEL = false;
  st.ZERTEK = st.WERTEK;
  st.WERTEK = Decimal();
  // 5. The consolidation mark and the tally of its account.
  st.ZVON = PadRight(VON, 1);
  if (!AllTrim(VON).empty()) {
    const bool on_account = VON == "F";
    st.XXFK = on_account ? FOKSZAM : ELLENSZLA;
    if (on_account) {
      st.ZFOKSZAM = FOKSZAM;
    } else {
      st.ZELLENSZLA = ELLENSZLA;
    }
    const Decimal ERTEK = VarNumber(vars, "XERTEK");
    const bool debited = (on_account && JELL == "T") || (!on_account && JELL == "K");
    const bool credited = (on_account && JELL == "K") || (!on_account && JELL == "T");
    if (debited) st.XXT += ERTEK;
    if (credited) st.XXK += ERTEK;
  }
  // 6.
  st.ZVSZFOKSZ = vars.Text("XVSZFOKSZ");
  if (run.company.DEVES) st.ZDARF = VarNumber(vars, "XDARF");
  return NewPartnerName(vars);
}

}  // namespace zv::entry
