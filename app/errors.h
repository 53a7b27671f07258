// The program's one handler for failures nobody expected.
//
// Expected failures travel as Status values and end as the system's own
// message on the message row.  Everything else comes here: an exception that
// reaches the entry, a Status the caller cannot handle (Unexpected), a
// crash signal.  The handler
//   - gives the quiet results the retry helpers rely on (an open refused
//     because the file is in use elsewhere, an append whose lock was not
//     obtained: the network-error flag, no dialog; a division by zero: 0),
//   - offers "Ujra próbálja" / "Kilépés" while the printer is not ready,
//   - and for anything else shows the message with its buttons ("Quit",
//     "Retry" when the failed step can be retried, "Default" when a default
//     result may stand in), writes hiba.prn in the current directory (the
//     message, then "Called from  NAME (line)" for every active operation,
//     innermost first; CR LF lines), writes the same lines to the error
//     output, gives the terminal back and ends the program with exit code 1.
//
// The chain of operations is a small stack kept by OperationScope: every
// named operation (REZUZUR, KEZDKEP, KONYVEL ...) opens one for its run.
// When an exception unwinds through operations, the innermost one records
// the chain as it was at the failure, so the report names where it
// happened, not where it was caught.
//
// The program ends by throwing ProgramEnd up to the entry (RunGuarded),
// which gives the terminal back and returns the exit code; so open tables
// are closed on the way out.  A crash signal cannot unwind: its handler
// writes hiba.prn with async-signal-safe calls only, restores the terminal
// settings saved by ERRORSYS and leaves with _exit(1).
#pragma once

#include <filesystem>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "ui/settings.h"
#include "util/status.h"

namespace zv::app {

// The condition classes the handler acts on.
namespace gen {
inline constexpr int kNone = 0;
inline constexpr int kZeroDiv = 5;      // division by zero
inline constexpr int kOpen = 21;        // a file did not open
inline constexpr int kPrint = 25;       // the printer is not ready
inline constexpr int kAppendLock = 40;  // the lock of an append was not obtained
}  // namespace gen

// Operating-system error of an open refused because another process holds
// the file.
inline constexpr int kOsSharingViolation = 32;

// One failure as the handler sees it.
struct ErrorInfo {
  int gen_code = gen::kNone;
  std::string subsystem{};  // "DBF", "BASE" ...; empty is shown as "???"
  int sub_code = 0;       // 0: none ("???")
  std::string description{};
  std::string filename{};
  std::string operation{};
  int os_code = 0;        // 0: none
  int severity = 2;       // above 1 is an error, otherwise a warning
  bool can_retry = false;
  bool can_default = false;
};

// What the failed step does next.
enum class ErrorAction {
  kRetry,    // try the failed step again
  kDefault,  // let it fail with its default result (0 for a division)
};

// ERRORMESSAGE: "Error " (severity above 1) or "Warning ", the subsystem or
// "???", "/" and the subsystem code or "???", two blanks and the
// description when there is one, then ": " and the file name, or ": " and
// the operation.
std::string ERRORMESSAGE(const ErrorInfo& error);

// The failure of a Status, for a caller that cannot handle it: the table
// engine's codes become an open error (sharing violation 32, missing file 2)
// or a plain error of subsystem "DBF" (when `file` is given) or "BASE".
ErrorInfo ErrorInfoOf(const Status& status, std::string_view file = {}, std::string_view operation = {});

// ---------------------------------------------------------------------------
// The chain of operations

// Marks one running operation for the error report.  `name` must live for
// the whole run (a literal).  The line is where the scope was opened.
class OperationScope {
 public:
  explicit OperationScope(const char* name, std::source_location where = std::source_location::current());
  ~OperationScope();
  OperationScope(const OperationScope&) = delete;
  OperationScope& operator=(const OperationScope&) = delete;

 private:
  int uncaught_at_entry_;
};

struct OperationFrame {
  const char* name;
  int line;
};

// The running operations, innermost first.
std::vector<OperationFrame> ActiveOperations();

// The report lines of the running operations: "Called from  NAME (line)",
// innermost first.  (An exception that reaches RunGuarded is reported with
// the chain as it was when it left the innermost operation.)
std::vector<std::string> CallChainLines();

// The lines of hiba.prn for a failure: the message (with " (DOS Error n) "
// when there is an operating-system code), then the chain.
std::vector<std::string> ErrorReportLines(const ErrorInfo& error);

// Writes the lines with CR LF endings.
Status WriteErrorReport(const std::filesystem::path& path, const std::vector<std::string>& lines);

// ---------------------------------------------------------------------------
// Ending the program

// Thrown up to the entry to end the program with `exit_code`.  `message`
// (code page 852), when not empty, goes to the error output once the
// terminal is given back.  Not an error: RunGuarded returns the code.
struct ProgramEnd {
  int exit_code = 0;
  std::string message;
};

[[noreturn]] void EndProgram(int exit_code, std::string message = {});

// ---------------------------------------------------------------------------
// The handler

// What the handler needs of the running program.
struct ErrorHandlerContext {
  // Colours and geometry of the dialogs; nullptr: no dialog is shown.
  const ScreenSettings* screen = nullptr;
  // Closes every open table (the printer's "Kilépés").
  std::function<void()> close_tables;
  // The marker of a run in progress, deleted by the printer's "Kilépés"
  // (the current directory's gond.baj).
  std::filesystem::path marker = "gond.baj";
  // The error report (the current directory's hiba.prn).
  std::filesystem::path report = "hiba.prn";
};

// ERRORSYS: installs the handler for the whole run: the context above, the
// terminate handler and the crash signal handlers.  Saves the terminal's
// settings (when standard input is a terminal) so that every way out can
// give them back.
void ERRORSYS(ErrorHandlerContext context);

// Replaces the context (start-up learns the screen size after ERRORSYS).
void SetErrorContext(ErrorHandlerContext context);
const ErrorHandlerContext& ErrorContext();

// DEFERROR: the handler.  Returns the action for the quiet conditions and
// for the dialog's "Retry" and "Default"; "Quit" (or no dialog possible)
// reports the failure and ends the program (ProgramEnd with exit code 1).
ErrorAction DEFERROR(const ErrorInfo& error);

// A Status the caller cannot handle: reported, and the program ends.
[[noreturn]] void Unexpected(const Status& status, std::string_view file = {}, std::string_view operation = {});

// The network-error flag: set by DEFERROR for the quiet open and append
// failures.
bool NetworkErrorFlag();
void ClearNetworkErrorFlag();

// The printer is not ready: "A nyomtató nem kész!" with "Ujra próbálja" and
// "Kilépés", asked until one is chosen.  True to try again; "Kilépés" closes
// the tables, deletes the marker and ends the program (exit code 1).
bool PrinterNotReady(const Status& reason);

// The printer's "Kilépés": closes the tables, deletes the marker and ends
// the program (exit code 1).  For callers whose printing came back
// cancelled from a printer dialog of their own.
[[noreturn]] void PrinterAbort();

// The entry's guard: runs `body` and returns its exit code; a ProgramEnd
// returns its code, any other exception goes to the handler.  The terminal
// is given back in every case.
int RunGuarded(const std::function<int()>& body);

// Gives the terminal back: the console is shut down (ncurses ends), and the
// settings saved by ERRORSYS are restored.  Safe to call more than once.
void RestoreTerminal();

}  // namespace zv::app
