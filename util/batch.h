// Batch commands: `zarevov --batch NAME ARGS...`, the headless form of a
// report or a job for scripts and support staff (docs/patterns.md).
//
// Each subsystem lists its commands in a table of `BatchCommand`; main/
// joins the tables and runs the one named.  Every command keeps one
// convention: messages on standard error in UTF-8, results (file names,
// counts) on standard output, and the exit status below.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

// The exit status of every batch command.
inline constexpr int kBatchDone = 0;     // done (also: nothing to do)
inline constexpr int kBatchFailed = 1;   // an error while working (I/O, a damaged table); the message says
                                         // whether anything changed
inline constexpr int kBatchRefused = 2;  // refused before anything changed: a wrong command line, a missing
                                         // company or year, the year held by another workstation, bad data

struct BatchCommand {
  std::string_view name;     // the word after --batch
  std::string_view usage;    // the words after the name, e.g. "FILE.prn [OUT.pdf]"
  std::string_view summary;  // what it does, one line
  // Runs with the words after the name; returns one of the statuses above.
  int (*run)(const std::vector<std::string>& args);
};

// Runs the command named by args[0] with the words after it.  No name or an
// unknown one: the usage of every command on standard error, kBatchRefused.
int RunBatchCommand(std::span<const BatchCommand> commands, const std::vector<std::string>& args);

// "usage: zarevov --batch NAME USAGE" for each command, one per line.
std::string BatchUsage(std::span<const BatchCommand> commands);

// A message of the program (code page 852) on standard error, in UTF-8;
// returns `status`, so a command can end with `return BatchMessage(m, kBatchRefused);`.
int BatchMessage(std::string_view cp852, int status);

}  // namespace zv
