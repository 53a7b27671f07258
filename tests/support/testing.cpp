/*
 * Implements the shared test helpers: code page 852 literals, whole-file reads and writes,
 * temporary directories that remove themselves, the lookup of the oracles directory, running a
 * program with its output captured, and the fork-based kill-at-every-change loop. RunProgram and
 * KillAtEveryChange both fork a child and read its result from its exit status. RunProgram drains
 * the output pipe before it waits for the child. KillAtEveryChange starts one child per change
 * count and runs its checks in the parent between children.
 */
#include "tests/support/testing.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "util/cp852.h"
#include "util/os_file.h"

namespace zv::testing {

std::string H(std::string_view utf8) {
  auto r = Utf8ToCp852(utf8);
  if (!r.ok()) {
    ADD_FAILURE() << "test literal not in code page 852: " << r.status().ToString();
    // A test cannot go on without the literal's bytes, so the failure is recorded and the whole
    // process stops instead of returning a wrong string.
    std::abort();
  }
  return *r;
}

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    // The process id and a random number keep parallel test processes apart; create_directory
    // gives false for a name already taken, and the loop draws another number.
    path_ = base / ("zvtest-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
    std::error_code ec;
    if (std::filesystem::create_directory(path_, ec)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ec);
}

std::optional<std::filesystem::path> OraclesDir() {
  // A ZV_ORACLES that is set but names no directory gives nothing; it does not fall back to the
  // directory beside the project.
  if (const char* env = std::getenv("ZV_ORACLES"); env && *env) {
    if (std::filesystem::is_directory(env)) return std::filesystem::path(env);
    return std::nullopt;
  }
  auto candidate = std::filesystem::path(ZV_SOURCE_DIR) / ".." / "shared" / "oracles";
  if (std::filesystem::is_directory(candidate)) return std::filesystem::canonical(candidate);
  return std::nullopt;
}

int RunProgram(const std::vector<std::string>& argv, std::string* out) {
  int pipefd[2];
  if (pipe(pipefd) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // In the child, standard output goes into the pipe and both original ends are closed, so the
    // parent's read sees end of file once the program exits; 127 is the status when execvp cannot
    // start the program.
    dup2(pipefd[1], 1);
    close(pipefd[0]);
    close(pipefd[1]);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(pipefd[1]);
  char buf[4096];
  ssize_t n;
  // Reading to end of file before waitpid keeps a child with much output from blocking on a full
  // pipe.
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) {
    if (out) out->append(buf, static_cast<size_t>(n));
  }
  close(pipefd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal counts as -1, the same as a failed pipe or fork.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

uint64_t KillAtEveryChange(const std::function<void()>& reset, const std::function<Status()>& operation,
                           const std::function<void(uint64_t n)>& after_kill) {
  // The exit status the hook's _exit uses, which tells a killed child from one whose operation
  // returned (0 or 1).
  constexpr int kKilled = 86;
  // A bound far above any operation of the tests: a loop that never ends
  // is a fault too.
  constexpr uint64_t kMostChanges = 100000;
  for (uint64_t n = 1; n <= kMostChanges; ++n) {
    reset();
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t child = fork();
    if (child < 0) {
      ADD_FAILURE() << "fork failed";
      return 0;
    }
    if (child == 0) {
      SetFsHook([n](const FsCall& call) {
        // call.count is the number of the change about to be made: with n = 3 the first two
        // changes happen and the child ends before the third.
        if (call.count == n) _exit(kKilled);
        return Status::Ok();
      });
      const Status s = operation();
      if (!s.ok()) std::fprintf(stderr, "the operation failed: %s\n", s.ToString().c_str());
      _exit(s.ok() ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
      ADD_FAILURE() << "the child at change " << n << " ended abnormally";
      return 0;
    }
    switch (WEXITSTATUS(status)) {
      case kKilled:
        after_kill(n);
        // A fatal failure (an ASSERT) inside after_kill ends the loop with 0.
        if (::testing::Test::HasFatalFailure()) return 0;
        break;
      case 0:
        // The operation finished before its n-th change, so a whole run makes n - 1 changes: if n
        // = 5 completes, 4 changes were made and the kills at 1 to 4 were each checked.
        return n - 1;
      default:
        ADD_FAILURE() << "the operation failed in the child at change " << n;
        return 0;
    }
  }
  ADD_FAILURE() << "the operation made more than " << kMostChanges << " changes";
  return 0;
}

}  // namespace zv::testing
