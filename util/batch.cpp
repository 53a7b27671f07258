#include "util/batch.h"

#include <cstdio>

#include "util/cp852.h"

namespace zv {

int RunBatchCommand(std::span<const BatchCommand> commands, const std::vector<std::string>& args) {
  if (!args.empty()) {
    for (const BatchCommand& c : commands) {
      if (args[0] == c.name) return c.run(std::vector<std::string>(args.begin() + 1, args.end()));
    }
  }
  std::fputs(BatchUsage(commands).c_str(), stderr);
  return kBatchRefused;
}

std::string BatchUsage(std::span<const BatchCommand> commands) {
  std::string out;
  for (const BatchCommand& c : commands) {
    out += (out.empty() ? "usage: " : "       ");
    out += "zarevov --batch " + std::string(c.name) + " " + std::string(c.usage) + "\n";
    out += "           " + std::string(c.summary) + "\n";
  }
  return out;
}

int BatchMessage(std::string_view cp852, int status) {
  const std::string text = Cp852ToUtf8(cp852);
  std::fprintf(stderr, "%s\n", text.c_str());
  return status;
}

}  // namespace zv
