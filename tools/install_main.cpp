// zarevov-install: installs a product root, a company and its first
// business year, and the demo data.
//
//   zarevov-install ROOT [--data DIR] [--user CODE:NAME[:RIGHTS]]...
//   zarevov-install ROOT --company NAME --dir DIR --year YYYY [--seat TEXT]
//                        [--full-costing] [--demo [--months N] [--seed N]]
//
// ROOT is the directory that stands for \KORVANT.  Text arguments are
// UTF-8.  The postcode list IRSZAM.csv is read from --data, else from the
// data directory beside the executable or of the source tree.  Exit status
// 0 on success, 1 when the installation is refused or fails, 2 for a wrong
// command line.  A refused or failed installation changes nothing.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "store/install.h"
#include "util/cp852.h"

namespace zv::store {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage:\n"
    "  zarevov-install ROOT [--data DIR] [--user CODE:NAME[:RIGHTS]]...\n"
    "      creates the product root ROOT (the directory standing for \\KORVANT) with\n"
    "      the users, the program register, VAT codes, postcodes and street types\n"
    "  zarevov-install ROOT --company NAME --dir DIR --year YYYY [--seat TEXT]\n"
    "                  [--full-costing] [--demo [--months N] [--seed N]]\n"
    "      registers a company (DIR: 1-8 letters or digits) and creates its first\n"
    "      business year; --demo fills its work file with sample voucher lines\n";

int Usage(const std::string& message) {
  std::cerr << "zarevov-install: " << message << "\n" << kUsage;
  return 2;
}

int Fail(const Status& status) {
  std::cerr << "zarevov-install: " << Cp852ToUtf8(status.message()) << "\n";
  return 1;
}

// The data directory: beside the executable when installed, else the
// source tree's data directory the build was made from.
fs::path DefaultDataDir(const char* argv0) {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) exe = fs::absolute(argv0, ec);
  for (const fs::path& candidate : {exe.parent_path() / "data", exe.parent_path().parent_path() / "share/zarevov/data"}) {
    if (fs::exists(candidate / std::string(kPostcodeFile), ec)) return candidate;
  }
#ifdef ZV_INSTALL_DATA_DIR
  return fs::path(ZV_INSTALL_DATA_DIR);
#else
  return exe.parent_path() / "data";
#endif
}

std::optional<std::string> Cp852(const std::string& utf8, const char* what) {
  auto r = Utf8ToCp852(utf8);
  if (!r.ok()) {
    std::cerr << "zarevov-install: " << what << " \"" << utf8 << "\": " << r.status().message() << "\n";
    return std::nullopt;
  }
  return *r;
}

int Main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") return Usage("a product root is needed");
  std::optional<fs::path> root;
  fs::path data_dir;
  std::vector<InstallUser> users;
  std::optional<std::string> company, dir, seat;
  std::optional<int> year;
  bool demo = false;
  bool full_costing = false;
  DemoOptions demo_options;
  auto number = [](const std::string& text, int* out) {
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < 0 || v > 1000000) return false;
    *out = static_cast<int>(v);
    return true;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    if (a == "--data" || a == "--user" || a == "--company" || a == "--dir" || a == "--year" || a == "--seat" ||
        a == "--months" || a == "--seed") {
      auto v = value();
      if (!v) return Usage(a + " needs a value");
      if (a == "--data") {
        data_dir = *v;
      } else if (a == "--user") {
        // CODE:NAME[:RIGHTS]
        size_t c1 = v->find(':');
        if (c1 == std::string::npos) return Usage("--user CODE:NAME[:RIGHTS]");
        size_t c2 = v->find(':', c1 + 1);
        InstallUser u;
        u.US = v->substr(0, c1);
        auto name = Cp852(v->substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1), "user name");
        if (!name) return 1;
        u.AZON = *name;
        u.JOGSZ = c2 == std::string::npos ? "1" : v->substr(c2 + 1);
        users.push_back(u);
      } else if (a == "--company") {
        company = *v;
      } else if (a == "--dir") {
        dir = *v;
      } else if (a == "--seat") {
        seat = *v;
      } else if (a == "--year") {
        int y = 0;
        if (!number(*v, &y)) return Usage("--year needs a four-digit year");
        year = y;
      } else if (a == "--months") {
        if (!number(*v, &demo_options.months)) return Usage("--months needs a number");
      } else {
        int seed = 0;
        if (!number(*v, &seed)) return Usage("--seed needs a number");
        demo_options.seed = static_cast<uint64_t>(seed);
      }
    } else if (a == "--demo") {
      demo = true;
    } else if (a == "--full-costing") {
      full_costing = true;
    } else if (!a.empty() && a[0] == '-') {
      return Usage("unknown option " + a);
    } else if (!root) {
      root = a;
    } else {
      return Usage("only one product root can be given");
    }
  }
  if (!root) return Usage("a product root is needed");

  if (!company && !dir && !year) {
    if (demo) return Usage("--demo goes with --company");
    ProductOptions options;
    options.root = *root;
    options.data_dir = data_dir.empty() ? DefaultDataDir(argv[0]) : data_dir;
    options.users = users;
    Status s = InstallProduct(options);
    if (!s.ok()) return Fail(s);
    std::cout << "Installed the product root " << root->string() << "\n";
    return 0;
  }
  if (!company || !dir || !year) return Usage("--company, --dir and --year go together");
  if (!users.empty() || !data_dir.empty()) return Usage("--user and --data belong to installing a product root");

  CompanyOptions options;
  options.root = *root;
  auto name = Cp852(*company, "company name");
  if (!name) return 1;
  options.CEGNEV = *name;
  if (seat) {
    auto s = Cp852(*seat, "company seat");
    if (!s) return 1;
    options.CEGHELY = *s;
  }
  options.KONYVTAR = *dir;
  options.year = *year;
  options.simplified = !full_costing;
  options.demo = demo;
  options.demo_options = demo_options;
  auto installed = InstallCompany(options);
  if (!installed.ok()) return Fail(installed.status());
  std::cout << "Company " << installed->number << " (" << *company << ") with business year " << *year << " in "
            << installed->year_dir.string() << "\n";
  if (demo) std::cout << installed->demo_lines << " demo voucher lines in the work file\n";
  return 0;
}

}  // namespace
}  // namespace zv::store

int main(int argc, char** argv) { return zv::store::Main(argc, argv); }
