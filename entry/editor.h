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

#include <memory>
#include <string>
#include <string_view>

#include "app/entry_state.h"
#include "app/operations.h"
#include "app/run.h"
#include "entry/image.h"
#include "ui/form.h"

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

  // The form being run (valid while READE runs).
  Form* form() { return form_.get(); }

 private:
  app::Run& run_;
  app::Operations& ops_;
  Image image_;
  std::unique_ptr<Form> form_;
};

// True when the key that leaves the field is Up (most checks let it pass).
bool LeftUpward();

// Registers FELVITEL and KERESES.
void RegisterEditorOperations(app::Operations& ops);
// Binds the entry keys of the run (F9, F10 type run.entry.F9 / F10).
void BindEntryKeys(app::Run& run);

}  // namespace zv::entry
