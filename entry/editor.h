// The record editor: entry (FELVITEL) and search (KERESES) of records of
// the current table, the form frame (KEP), the form run with the Esc box
// (READE), the account check of account fields with the on-the-spot
// creation of a missing account (FVANE) and the partner-name upkeep
// (UJVSZNEV).
//
// The current table is the run's table context (run.table: ALLOMANY,
// AKTALL, AKTNEV, AKTIND), set by the menu.  The editor works on that
// table's record image ("X" + field) through an Image, and builds the form
// of the table from its TableForm: the labels KEP writes and the fields
// GETP appends.  Rules that belong to the work file (line numbers, the
// carry-over to the next line, the partner names) and to the chart of
// accounts (accounts with postings) are the editor's own.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/entry_state.h"
#include "app/operations.h"
#include "app/run.h"
#include "app/waits.h"
#include "entry/image.h"
#include "ui/form.h"
#include "xbase/netuse.h"
#include "xbase/value.h"

namespace zv::entry {

class Editor;

// The form of one table.
class TableForm {
 public:
  virtual ~TableForm() = default;
  // The table's labels inside the frame KEP has drawn.
  virtual void Labels(Editor& ed) = 0;
  // Appends the table's fields, in order, with their entry conditions and
  // checks, to `form`.  A field's pointer comes from ed.image().
  virtual void Fields(Editor& ed, Form& form) = 0;
};

// The form of table ALLOMANY (1 accounts, 2 work file; others follow);
// nullptr for a table without a form yet.
std::unique_ptr<TableForm> FormFor(app::Run& run, int ALLOMANY);
using FormFactory = std::function<std::unique_ptr<TableForm>(app::Run&, int ALLOMANY)>;

// One criterion of a search: a character field whose upper-cased value
// begins with the (right-trimmed, upper-cased) criterion, or a date field
// equal to it.  The values are bound when the criteria are read; no
// expression text is ever built from what the user typed.
struct Criterion {
  enum class Kind { kPrefix, kDateEquals };
  std::string field;  // upper case, "BIZSZAM"
  Kind kind = Kind::kPrefix;
  xbase::Value value;
};

// The criteria of the record image: every character or date field of
// `table` whose image variable ("X" + field) is not empty.  Numeric and
// logical fields never take part.
std::vector<Criterion> SearchCriteria(const xbase::Table& table, const app::Variables& vars);
// Whether the current record of `table` meets every criterion.
Result<bool> MeetsCriteria(const xbase::Table& table, const std::vector<Criterion>& criteria);

// The serial number of the next line of the work file (the area of
// fkforw): the highest SORSZ of the year, over the work file and the posted
// lines fkforg (app/serials.h), plus one; 5 characters, right-aligned.
// When the posted lines do not open, `*posted_missing` gets the program
// path of fkforg and the number counts the work file only, or is "77777"
// while the work file has no lines.  The area keeps its order and record.
std::string NextSerial(app::Run& run, xbase::WorkArea& work, std::string* posted_missing);

// Appends the record image of the work file ("X" + field in run.vars) as a
// new line.  The serial number is taken and written inside the work file's
// table lock, which every append of the table has to wait for, so that
// lines stored at once on several workstations get distinct numbers with
// no gap.  The number stored goes into XSORSZ and `*serial`.  False when
// the lock or the append was not had within 5 seconds (nothing written);
// an error status for anything else.
Result<bool> AppendWorkLine(app::Run& run, xbase::Waiter& waiter, std::string* serial,
                            std::string* posted_missing);

// The values a confirmed work-file line leaves for the next one (F9, F10,
// the carried accounts, VAT code and rows, amount, consolidation mark and
// tally, partner account, exchange rate) in run.entry, read from the image
// in `vars`.  True when the line names a partner that KVSZNEV does not
// hold yet (the caller adds it).
bool CarryOver(app::Run& run, const app::Variables& vars);

class Editor {
 public:
  Editor(app::Run& run, app::Operations& ops);
  ~Editor();

  app::Run& run() { return run_; }
  app::Operations& ops() { return ops_; }
  app::EntryState& state() { return run_.entry; }
  Image& image() { return image_; }

  // FELVITEL: the entry loop on the current table; with `key` the first
  // record is entered with the key field filled (the one-shot entry of
  // FVANE).  Returns true.
  bool FELVITEL(std::string_view key = {});
  // KERESES: the search loop; with `voucher` the lines of that voucher in
  // the working month are looked up at once and the first one is opened
  // for modification.  False when the table is empty.
  bool KERESES(std::string_view voucher = {});

  // KEP: the cleared screen, the title line, the frame and the labels of
  // the current table (and the work file's line count).
  void KEP();

  // FVANE: the account check of an account field.  `var` is the image
  // variable ("XFOKSZAM", "XELLENSZLA", "XKTGNEM", "XVSZFOKSZ"), `field`
  // the 0-based index of that field in the running form.  A missing
  // account may be created on the spot: the running form then ends, the
  // one-shot account entry runs, and the editor runs the form again from
  // `field`, the typed image kept.
  bool FVANE(std::string_view var, int field);

  // READE: runs the form with Esc bound to the "Vissza a menühöz:" box;
  // true when the box was answered "Igen" (nothing is to be stored).
  // From `start` (0-based field index).  A nested account creation of
  // FVANE ends the form; it then runs again from the account field.
  bool READE(int start = 0);

  // The form being run (valid while READE runs).
  Form* form() { return form_.get(); }

  // The table forms (FormFor unless a test gives its own); a nested editor
  // gets the same factory.
  void set_form_factory(FormFactory factory) { form_factory_ = std::move(factory); }
  // The waits between the retries of locks and appends.
  void set_waiter(xbase::Waiter* waiter) { waiter_ = waiter; }

 private:
  enum class Choice { kBack, kModify, kNewVoucher, kContinue, kEntry };

  bool WorkFile() const { return run_.table.ALLOMANY == 2; }
  xbase::Waiter& waiter() { return app::WaiterOf(waiter_); }
  // Selects the current table; false (after the message) when it is not open.
  bool SelectTable();
  xbase::WorkArea& Area();
  // The form of the current table built over the image.
  bool BuildForm();
  // Declares the current table's record image (PUBI) and builds its form;
  // false, after "not working yet", for a table without a form.
  bool StartForm();
  void Blank();
  void Load();
  void Show();
  void Bottom(std::string_view text);
  std::string KeyVariable() const;
  // Puts `value` into a text variable of the image, padded or cut to the
  // variable's width.
  void SetText(std::string_view name, std::string_view value);

  // FELVITEL's steps.
  Choice EntryMenu();
  void ContinueVoucher();
  void NewVoucher();
  void ProposeSerial();
  bool StoreNew();
  void ItemsTableStop();
  // BIZTETKI: the voucher items table of the current voucher.
  bool BIZTETKI();
  void AddPartnerName();

  // KERESES's steps.
  bool Scan(bool forward, bool from_current);
  void DisplayPass();
  void Modify();
  // True when the search goes on with the record menu, false back to the
  // criteria.
  bool Delete();

  // FVANE's nested account creation.
  void CreateAccount(const std::string& account);

  app::Run& run_;
  app::Operations& ops_;
  Image image_;
  std::unique_ptr<TableForm> table_form_;
  std::unique_ptr<Form> form_;
  FormFactory form_factory_ = FormFor;
  xbase::Waiter* waiter_ = nullptr;  // a real sleep when null
  // Set by FVANE after a nested account creation: the form runs again from
  // this field.
  std::optional<int> resume_field_;
  // Some field got a new value in the last READE.
  bool updated_ = false;
  // The line stored last by this entry, for "Bizonylat folytatása".
  std::vector<std::pair<std::string, xbase::Value>> last_line_;
  std::vector<Criterion> criteria_;
};

// True when the key that leaves the field is Up (most checks let it pass).
bool LeftUpward();

// Registers FELVITEL and KERESES.
void RegisterEditorOperations(app::Operations& ops);
// Binds the entry keys of the run (F9, F10 type run.entry.F9 / F10).
void BindEntryKeys(app::Run& run);

}  // namespace zv::entry
