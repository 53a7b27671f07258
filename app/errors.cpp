#include "app/errors.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>

#include "term/console.h"
#include "ui/dialogs.h"
#include "ui/toolkit.h"
#include "util/cp852.h"

namespace zv::app {
namespace {

// ---------------------------------------------------------------------------
// The operation stack.  Plain static storage, so that the crash handler can
// read it without allocating.

constexpr int kMaxFrames = 64;
OperationFrame g_frames[kMaxFrames];
volatile std::sig_atomic_t g_depth = 0;

// The chain as it was when an exception left the innermost operation.
std::vector<OperationFrame> g_unwound;
bool g_unwound_valid = false;

std::vector<OperationFrame> LiveFrames() {
  std::vector<OperationFrame> out;
  int depth = std::min(static_cast<int>(g_depth), kMaxFrames);
  for (int i = depth - 1; i >= 0; --i) out.push_back(g_frames[i]);
  return out;
}

std::string FrameLine(const OperationFrame& f) {
  return "Called from  " + std::string(f.name) + " (" + std::to_string(f.line) + ")";
}

std::vector<std::string> ChainLines(const std::vector<OperationFrame>& frames) {
  std::vector<std::string> out;
  out.reserve(frames.size());
  for (const OperationFrame& f : frames) out.push_back(FrameLine(f));
  return out;
}

// ---------------------------------------------------------------------------
// Handler state

ErrorHandlerContext g_context;
bool g_network_error = false;
bool g_in_handler = false;

// Terminal settings at start, for every way out.
struct termios g_saved_termios;
bool g_termios_saved = false;
bool g_tty_out = false;

// The report's path for the crash handler, as a plain C string.
char g_report_path[4096] = "hiba.prn";

void CopyReportPath() {
  std::string p = g_context.report.string();
  if (p.empty()) p = "hiba.prn";
  std::snprintf(g_report_path, sizeof g_report_path, "%s", p.c_str());
}

bool DialogPossible() { return !g_in_handler && g_context.screen != nullptr && ConsoleUp(); }

// Splits the message into lines that fit the dialog: at ";" (the second
// line of the DOS error) and at blanks before `width`.
std::vector<std::string> DialogLines(const std::string& text, int width) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t semi = text.find(';', start);
    std::string part = text.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
    while (static_cast<int>(part.size()) > width) {
      size_t cut = part.rfind(' ', static_cast<size_t>(width));
      if (cut == std::string::npos || cut == 0) cut = static_cast<size_t>(width);
      out.push_back(part.substr(0, cut));
      part = part.substr(cut);
      if (!part.empty() && part[0] == ' ') part.erase(0, 1);
    }
    out.push_back(part);
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return out;
}

// Asks with `buttons` until one is chosen; 0 when no dialog can be shown
// (no console, a failure inside the handler, the keys of a test ran out).
int AskUntilChosen(const std::vector<std::string>& lines, const std::vector<std::string>& buttons) {
  if (!DialogPossible()) return 0;
  g_in_handler = true;
  int choice = 0;
  try {
    while (choice == 0) choice = MessageBox(*g_context.screen, lines, buttons, 1);
  } catch (...) {
    choice = 0;
  }
  g_in_handler = false;
  return choice;
}

// The "Quit" path: the report file, "hiba.prn" on the screen, the terminal
// back, the lines on the error output.  Never fails.
void ReportFailure(const ErrorInfo& error, const std::vector<std::string>& chain) {
  std::string first = ERRORMESSAGE(error);
  if (error.os_code != 0) first += " (DOS Error " + std::to_string(error.os_code) + ") ";
  std::vector<std::string> lines;
  lines.push_back(first);
  lines.insert(lines.end(), chain.begin(), chain.end());
  Status written = WriteErrorReport(g_context.report, lines);
  try {
    if (ConsoleUp()) {
      Console& con = Console::Get();
      int row = std::max(con.rows() - 2, 0);
      con.screen().Put(row, 0, "hiba.prn", 0x07);
      con.Refresh();
    }
  } catch (...) {
  }
  RestoreTerminal();
  for (const std::string& l : lines) std::fprintf(stderr, "%s\n", Cp852ToUtf8(l).c_str());
  if (!written.ok()) std::fprintf(stderr, "hiba.prn: %s\n", Cp852ToUtf8(written.message()).c_str());
  std::fflush(stderr);
}

// ---------------------------------------------------------------------------
// Crash signals: async-signal-safe calls only.

volatile std::sig_atomic_t g_in_signal = 0;
char g_altstack[64 * 1024];

void Append(char* buf, size_t cap, size_t* len, const char* s) {
  while (*s && *len + 1 < cap) buf[(*len)++] = *s++;
  buf[*len] = '\0';
}

void AppendInt(char* buf, size_t cap, size_t* len, long v) {
  char digits[24];
  int n = 0;
  bool neg = v < 0;
  unsigned long u = neg ? static_cast<unsigned long>(-v) : static_cast<unsigned long>(v);
  do {
    digits[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0 && n < 22);
  if (neg) digits[n++] = '-';
  char out[24];
  for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  out[n] = '\0';
  Append(buf, cap, len, out);
}

const char* SignalDescription(int sig) {
  switch (sig) {
    case SIGSEGV: return "Segmentation fault";
    case SIGBUS: return "Bus error";
    case SIGFPE: return "Arithmetic fault";
    case SIGILL: return "Illegal instruction";
    case SIGABRT: return "Aborted";
    default: return "Signal";
  }
}

void RestoreTerminalFromSignal() {
  if (g_termios_saved) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
  if (g_tty_out) {
    // Mouse reports off, colours and cursor back, the normal screen back.
    static const char kReset[] = "\033[?1000l\033[?1002l\033[?1006l\033[0m\033[?25h\033[?1049l\r\n";
    ssize_t ignored = write(STDOUT_FILENO, kReset, sizeof kReset - 1);
    (void)ignored;
  }
}

void OnCrashSignal(int sig) {
  if (g_in_signal) _exit(1);
  g_in_signal = 1;
  char buf[8192];
  size_t len = 0;
  Append(buf, sizeof buf, &len, "Error SIGNAL/");
  AppendInt(buf, sizeof buf, &len, sig);
  Append(buf, sizeof buf, &len, "  ");
  Append(buf, sizeof buf, &len, SignalDescription(sig));
  Append(buf, sizeof buf, &len, "\r\n");
  int depth = static_cast<int>(g_depth);
  if (depth > kMaxFrames) depth = kMaxFrames;
  for (int i = depth - 1; i >= 0; --i) {
    Append(buf, sizeof buf, &len, "Called from  ");
    Append(buf, sizeof buf, &len, g_frames[i].name ? g_frames[i].name : "?");
    Append(buf, sizeof buf, &len, " (");
    AppendInt(buf, sizeof buf, &len, g_frames[i].line);
    Append(buf, sizeof buf, &len, ")\r\n");
  }
  int fd = open(g_report_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    ssize_t ignored = write(fd, buf, len);
    (void)ignored;
    close(fd);
  }
  RestoreTerminalFromSignal();
  ssize_t ignored = write(STDERR_FILENO, buf, len);
  (void)ignored;
  _exit(1);
}

// Being told to stop is no failure: the terminal goes back and the program
// ends (the marker of the run stays, so the next start tidies up).
void OnStopSignal(int sig) {
  RestoreTerminalFromSignal();
  _exit(128 + sig);
}

void OnTerminate() {
  std::string description = "unexpected end";
  if (std::exception_ptr ep = std::current_exception()) {
    try {
      std::rethrow_exception(ep);
    } catch (const ProgramEnd& end) {
      RestoreTerminal();
      if (!end.message.empty()) std::fprintf(stderr, "%s\n", Cp852ToUtf8(end.message).c_str());
      std::fflush(stderr);
      std::_Exit(end.exit_code);
    } catch (const std::exception& e) {
      description = e.what();
    } catch (...) {
    }
  }
  ErrorInfo info;
  info.subsystem = "BASE";
  info.description = description;
  g_in_handler = true;  // no dialog from here
  ReportFailure(info, ChainLines(g_unwound_valid ? g_unwound : LiveFrames()));
  std::_Exit(1);
}

void InstallSignals() {
  stack_t ss{};
  ss.ss_sp = g_altstack;
  ss.ss_size = sizeof g_altstack;
  sigaltstack(&ss, nullptr);
  struct sigaction crash {};
  crash.sa_handler = OnCrashSignal;
  sigemptyset(&crash.sa_mask);
  crash.sa_flags = SA_ONSTACK;
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &crash, nullptr);
  struct sigaction stop {};
  stop.sa_handler = OnStopSignal;
  sigemptyset(&stop.sa_mask);
  for (int sig : {SIGTERM, SIGHUP}) sigaction(sig, &stop, nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------

std::string ERRORMESSAGE(const ErrorInfo& e) {
  std::string m = e.severity > 1 ? "Error " : "Warning ";
  m += e.subsystem.empty() ? "???" : e.subsystem;
  m += e.sub_code != 0 ? "/" + std::to_string(e.sub_code) : "/???";
  if (!e.description.empty()) m += "  " + e.description;
  if (!e.filename.empty()) {
    m += ": " + e.filename;
  } else if (!e.operation.empty()) {
    m += ": " + e.operation;
  }
  return m;
}

ErrorInfo ErrorInfoOf(const Status& status, std::string_view file, std::string_view operation) {
  ErrorInfo e;
  e.subsystem = file.empty() ? "BASE" : "DBF";
  e.sub_code = static_cast<int>(status.code());
  e.description = status.message();
  e.filename = std::string(file);
  e.operation = std::string(operation);
  switch (status.code()) {
    case Code::kSharing:
      e.gen_code = gen::kOpen;
      e.os_code = kOsSharingViolation;
      break;
    case Code::kNotFound:
      if (!file.empty()) {
        e.gen_code = gen::kOpen;
        e.os_code = 2;  // file not found
      }
      break;
    default:
      break;
  }
  return e;
}

OperationScope::OperationScope(const char* name, std::source_location where)
    : uncaught_at_entry_(std::uncaught_exceptions()) {
  int depth = g_depth;
  if (depth < kMaxFrames) g_frames[depth] = OperationFrame{name, static_cast<int>(where.line())};
  g_depth = depth + 1;
  if (uncaught_at_entry_ == 0) g_unwound_valid = false;
}

OperationScope::~OperationScope() {
  if (std::uncaught_exceptions() > uncaught_at_entry_) {
    // Unwinding: the innermost operation keeps the chain of the failure.
    if (!g_unwound_valid) {
      g_unwound = LiveFrames();
      g_unwound_valid = true;
    }
  } else {
    g_unwound_valid = false;
  }
  g_depth = g_depth - 1;
}

std::vector<OperationFrame> ActiveOperations() { return LiveFrames(); }

std::vector<std::string> CallChainLines() { return ChainLines(LiveFrames()); }

std::vector<std::string> ErrorReportLines(const ErrorInfo& error) {
  std::string first = ERRORMESSAGE(error);
  if (error.os_code != 0) first += " (DOS Error " + std::to_string(error.os_code) + ") ";
  std::vector<std::string> lines{first};
  std::vector<std::string> chain = CallChainLines();
  lines.insert(lines.end(), chain.begin(), chain.end());
  return lines;
}

Status WriteErrorReport(const std::filesystem::path& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return IoError(path.string() + ": cannot be written");
  for (const std::string& l : lines) out << l << "\r\n";
  out.flush();
  if (!out) return IoError(path.string() + ": write failed");
  return Status::Ok();
}

void EndProgram(int exit_code, std::string message) { throw ProgramEnd{exit_code, std::move(message)}; }

void ERRORSYS(ErrorHandlerContext context) {
  SetErrorContext(std::move(context));
  if (!g_termios_saved && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &g_saved_termios) == 0) {
    g_termios_saved = true;
  }
  g_tty_out = isatty(STDOUT_FILENO) != 0;
  std::set_terminate(OnTerminate);
  InstallSignals();
}

void SetErrorContext(ErrorHandlerContext context) {
  g_context = std::move(context);
  CopyReportPath();
}

const ErrorHandlerContext& ErrorContext() { return g_context; }

ErrorAction DEFERROR(const ErrorInfo& error) {
  switch (error.gen_code) {
    case gen::kPrint:
      // PrinterNotReady ends the program on "Kilépés".
      PrinterNotReady(Status(Code::kIo, error.description));
      return ErrorAction::kRetry;
    case gen::kZeroDiv:
      return ErrorAction::kDefault;
    case gen::kOpen:
      if (error.os_code == kOsSharingViolation && error.can_default) {
        g_network_error = true;
        return ErrorAction::kDefault;
      }
      break;
    case gen::kAppendLock:
      if (error.can_default) {
        g_network_error = true;
        return ErrorAction::kDefault;
      }
      break;
    default:
      break;
  }
  std::vector<std::string> buttons{"Quit"};
  if (error.can_retry) buttons.push_back("Retry");
  if (error.can_default) buttons.push_back("Default");
  std::string text = ERRORMESSAGE(error);
  if (error.os_code != 0) text += ";(DOS Error " + std::to_string(error.os_code) + ")";
  int width = g_context.screen ? g_context.screen->MXO - 7 : 72;
  int choice = AskUntilChosen(DialogLines(text, width), buttons);
  if (choice > 1) {
    const std::string& b = buttons[static_cast<size_t>(choice - 1)];
    return b == "Retry" ? ErrorAction::kRetry : ErrorAction::kDefault;
  }
  ReportFailure(error, CallChainLines());
  throw ProgramEnd{1, {}};
}

void Unexpected(const Status& status, std::string_view file, std::string_view operation) {
  ErrorInfo info = ErrorInfoOf(status, file, operation);
  // Nothing to retry and no default: the dialog offers "Quit" only.
  info.gen_code = gen::kNone;
  info.can_retry = false;
  info.can_default = false;
  DEFERROR(info);
  throw ProgramEnd{1, {}};  // not reached: DEFERROR ends the program
}

bool NetworkErrorFlag() { return g_network_error; }
void ClearNetworkErrorFlag() { g_network_error = false; }

bool PrinterNotReady(const Status& reason) {
  std::vector<std::string> lines{Cp852Literal("A nyomtató nem kész!")};
  if (!reason.ok() && !reason.message().empty()) lines.push_back(reason.message());
  int choice = AskUntilChosen(lines, {Cp852Literal("Ujra próbálja"), Cp852Literal("Kilépés")});
  if (choice == 1) return true;
  PrinterAbort();
}

void PrinterAbort() {
  if (g_context.close_tables) {
    try {
      g_context.close_tables();
    } catch (...) {
    }
  }
  std::error_code ec;
  std::filesystem::remove(g_context.marker, ec);
  throw ProgramEnd{1, Cp852Literal("A nyomtató nem kész!")};
}

int RunGuarded(const std::function<int()>& body) {
  int code = 0;
  std::string message;
  try {
    code = body();
  } catch (const ProgramEnd& end) {
    code = end.exit_code;
    message = end.message;
  } catch (const std::exception& e) {
    ErrorInfo info;
    info.subsystem = "BASE";
    info.description = e.what();
    code = 1;
    try {
      std::vector<std::string> chain = ChainLines(g_unwound_valid ? g_unwound : LiveFrames());
      int choice = AskUntilChosen(DialogLines(ERRORMESSAGE(info), g_context.screen ? g_context.screen->MXO - 7 : 72),
                                  {"Quit"});
      (void)choice;
      ReportFailure(info, chain);
    } catch (...) {
    }
  } catch (...) {
    ErrorInfo info;
    info.subsystem = "BASE";
    info.description = "unknown failure";
    code = 1;
    ReportFailure(info, ChainLines(g_unwound_valid ? g_unwound : LiveFrames()));
  }
  g_unwound_valid = false;
  RestoreTerminal();
  if (!message.empty()) std::fprintf(stderr, "%s\n", Cp852ToUtf8(message).c_str());
  std::fflush(stderr);
  return code;
}

void RestoreTerminal() {
  try {
    Console::Get().Shutdown();
  } catch (...) {
  }
  if (g_termios_saved) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
}

}  // namespace zv::app
