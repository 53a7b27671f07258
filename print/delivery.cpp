#include "print/delivery.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "print/pdf.h"
#include "print/prn_layout.h"

namespace zv::print {
namespace {

// Runs `argv` (no shell) with standard input and output on /dev/null; its
// standard error is collected for the message.  Returns the exit status, or
// -1 when it could not run, 127 when the program does not exist.
int RunCommand(const std::vector<std::string>& argv, std::string* err) {
  int pipefd[2];
  if (pipe2(pipefd, O_CLOEXEC) != 0) {
    *err = std::strerror(errno);
    return -1;
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    *err = std::strerror(errno);
    close(pipefd[0]);
    close(pipefd[1]);
    return -1;
  }
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
    }
    dup2(pipefd[1], 2);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(pipefd[1]);
  char buf[512];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) != 0) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (err->size() < 2000) err->append(buf, static_cast<size_t>(n));
  }
  close(pipefd[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  *err += "ended by signal " + std::to_string(WTERMSIG(status));
  return -1;
}

std::string FirstLine(std::string s) {
  const size_t nl = s.find('\n');
  if (nl != std::string::npos) s.resize(nl);
  return s;
}

Status CopyToDevice(const std::filesystem::path& prn, const std::string& device) {
  auto bytes = ReadWholeFile(prn);
  if (!bytes.ok()) return bytes.status();
  // The device must exist: a missing printer is an error, never a new file.
  const int fd = open(device.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return IoError(device + ": " + std::strerror(errno));
  const std::string& data = *bytes;
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      close(fd);
      return IoError(device + ": " + std::strerror(err));
    }
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0) return IoError(device + ": " + std::strerror(errno));
  return Status::Ok();
}

Status SendToQueue(const std::string& lp, const std::string& queue,
                   const std::vector<std::string>& options, const std::filesystem::path& file) {
  std::vector<std::string> argv = {lp};
  if (!queue.empty()) {
    argv.push_back("-d");
    argv.push_back(queue);
  }
  for (const auto& o : options) {
    argv.push_back("-o");
    argv.push_back(o);
  }
  argv.push_back("-t");
  argv.push_back(file.filename().string());
  argv.push_back("--");
  argv.push_back(file.string());
  std::string err;
  const int rc = RunCommand(argv, &err);
  const std::string where = queue.empty() ? lp : lp + " -d " + queue;
  if (rc == 127) return IoError(where + ": the program " + lp + " cannot be run");
  if (rc != 0) {
    return IoError(where + ": " + (err.empty() ? "exit status " + std::to_string(rc) : FirstLine(err)));
  }
  return Status::Ok();
}

}  // namespace

Result<PrintDestination> PrinterConfig::ParseDestination(std::string_view text) {
  if (!text.empty() && text[0] == '/') return PrintDestination{PrintDestination::Kind::kDevice, std::string(text)};
  if (text == "lp") return PrintDestination{PrintDestination::Kind::kQueue, ""};
  if (text.substr(0, 3) == "lp:" && text.size() > 3) {
    return PrintDestination{PrintDestination::Kind::kQueue, std::string(text.substr(3))};
  }
  return BadInput("print destination \"" + std::string(text) +
                  "\": expected a device path, \"lp\" or \"lp:QUEUE\"");
}

PrinterConfig PrinterConfig::FromEnvironment() {
  PrinterConfig c;
  for (char code : std::string("123WDL")) {
    const std::string name = std::string("KORVANT_PRINTER_") + code;
    if (const char* v = std::getenv(name.c_str()); v && *v) {
      // A malformed setting is reported when the printer is used.
      auto d = ParseDestination(v);
      if (d.ok()) c.Set(code, *d);
      else c.Set(code, PrintDestination{PrintDestination::Kind::kDevice, ""});
    }
  }
  if (const char* lp = std::getenv("KORVANT_LP"); lp && *lp) c.lp_program_ = lp;
  return c;
}

Result<PrintDestination> PrinterConfig::For(std::string_view XNYPORT) const {
  const char code = XNYPORT.empty() ? '\0' : XNYPORT[0];
  if (auto it = destinations_.find(code); it != destinations_.end()) {
    if (it->second.kind == PrintDestination::Kind::kDevice && it->second.target.empty()) {
      return BadInput(std::string("KORVANT_PRINTER_") + code + ": not a device path, \"lp\" or \"lp:QUEUE\"");
    }
    return it->second;
  }
  if (code == '1' || code == '2' || code == '3') {
    return PrintDestination{PrintDestination::Kind::kDevice, std::string("/dev/lp") + char(code - 1)};
  }
  if (code == 'W' || code == 'D' || code == 'L') return PrintDestination{PrintDestination::Kind::kQueue, ""};
  return BadInput("no printer for port code \"" + std::string(XNYPORT) + "\"");
}

Status PrintFileOnPrinter(const std::filesystem::path& prn, const PrinterSettings& printer,
                          const PrinterConfig& config) {
  ZV_ASSIGN_OR_RETURN(const PrintDestination dest, config.For(printer.XNYPORT));
  if (dest.kind == PrintDestination::Kind::kDevice) return CopyToDevice(prn, dest.target);

  const bool port = !printer.LPORT.empty() && std::isdigit(static_cast<unsigned char>(printer.LPORT.back()));
  if (port) return SendToQueue(config.lp_program(), dest.target, {"raw"}, prn);

  // In place of the Windows printing program: our PDF of the file.
  ZV_ASSIGN_OR_RETURN(const std::string bytes, ReadWholeFile(prn));
  std::filesystem::path pdf = prn;
  pdf += ".lp.pdf";
  ZV_RETURN_IF_ERROR(ConvertPrintFile(prn, pdf));
  std::vector<std::string> options;
  if (ParsePrintFile(bytes).duplex) options.push_back("sides=two-sided-long-edge");
  Status s = SendToQueue(config.lp_program(), dest.target, options, pdf);
  std::error_code ec;
  std::filesystem::remove(pdf, ec);  // lp has spooled its own copy
  return s;
}

Status KINYOM(const std::filesystem::path& prn, const Target& target,
              const PrinterSettings& printer, DeliveryServices& services) {
  Status result;
  if (target.ANYOM) {
    PrinterConfig defaults;
    const PrinterConfig& config = services.printers ? *services.printers : defaults;
    for (;;) {
      Status s = PrintFileOnPrinter(prn, printer, config);
      if (s.ok()) break;
      if (!services.printer_not_ready || !services.printer_not_ready(s)) {
        result = Cancelled("Kilépés: " + s.message());
        break;
      }
    }
  } else if (target.KEPRE) {
    if (services.viewer) services.viewer->ShowPrintFile(prn);
  } else if (target.PDFBE) {
    const std::filesystem::path pdf = PdfPathFor(prn);
    result = services.font.empty() ? ConvertPrintFile(prn, pdf) : ConvertPrintFile(prn, pdf, services.font);
    if (result.ok() && services.viewer) services.viewer->ShowPdf(pdf);
  }
  if (services.clear_keyboard) services.clear_keyboard();
  return result;
}

}  // namespace zv::print
