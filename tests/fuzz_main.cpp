// Replay driver for fuzz targets.  Built with clang -fsanitize=fuzzer the
// targets link libFuzzer's own driver instead; with g++ this driver runs
// them:
//
//   target FILE|DIR ...            runs every file (directories: every file in them)
//   target --mutate N FILE|DIR ... also runs N mutations of each input (and of
//                                  random bytes when no input is given), from a
//                                  fixed seed, so a failure repeats
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Mutate(std::vector<uint8_t>& d, std::mt19937& rng) {
  int edits = 1 + static_cast<int>(rng() % 8);
  for (int e = 0; e < edits; ++e) {
    switch (rng() % 5) {
      case 0:  // flip a byte
        if (!d.empty()) d[rng() % d.size()] = static_cast<uint8_t>(rng());
        break;
      case 1:  // insert a byte
        d.insert(d.begin() + static_cast<long>(d.empty() ? 0 : rng() % (d.size() + 1)), static_cast<uint8_t>(rng()));
        break;
      case 2:  // erase a range
        if (!d.empty()) {
          size_t at = rng() % d.size();
          size_t n = 1 + rng() % std::min<size_t>(16, d.size() - at);
          d.erase(d.begin() + static_cast<long>(at), d.begin() + static_cast<long>(at + n));
        }
        break;
      case 3:  // truncate
        if (!d.empty()) d.resize(rng() % d.size());
        break;
      default:  // interesting values
        if (!d.empty()) {
          static const uint8_t kVals[] = {0, 0xFF, 0x7F, 0x80, ' ', '0', '9', '.', '(', ')', '"', 0x1A, 0x0D};
          d[rng() % d.size()] = kVals[rng() % sizeof kVals];
        }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  long mutations = 0;
  std::vector<std::vector<uint8_t>> inputs;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--mutate" && i + 1 < argc) {
      mutations = std::atol(argv[++i]);
      continue;
    }
    std::filesystem::path p(arg);
    if (std::filesystem::is_directory(p)) {
      for (auto& e : std::filesystem::directory_iterator(p)) {
        if (e.is_regular_file()) inputs.push_back(ReadFile(e.path()));
      }
    } else if (std::filesystem::is_regular_file(p)) {
      inputs.push_back(ReadFile(p));
    } else {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      return 1;
    }
  }
  size_t ran = 0;
  for (auto& in : inputs) {
    LLVMFuzzerTestOneInput(in.data(), in.size());
    ++ran;
  }
  std::mt19937 rng(12345);
  if (inputs.empty() && mutations > 0) inputs.push_back(std::vector<uint8_t>(64, 0));
  for (auto& seed : inputs) {
    for (long m = 0; m < mutations; ++m) {
      std::vector<uint8_t> d = seed;
      Mutate(d, rng);
      LLVMFuzzerTestOneInput(d.data(), d.size());
      ++ran;
    }
  }
  std::printf("%zu input(s) ran\n", ran);
  return 0;
}
