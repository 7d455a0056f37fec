// Fuzz target of the autorun.inf reader and the launcher's command-line
// builder: any bytes are read as an autorun.inf; split in three, they are
// also a target, a class name and a registered open command. A command from
// the reader never holds more than what was read, and a launch command line
// always fits the 255-byte buffer.
//
// Built two ways: with clang's libFuzzer (scripts/fuzz-autorun.sh, long
// runs), and as a plain program for the test run (AUTORUN_FUZZ_SMOKE), which
// mutates a few autorun.inf files with a fixed seed for a bounded number of
// rounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "boottools/AutorunJob.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string command;
  if (autorun::CommandFromAutorunInf(data, size, 'E', &command)) {
    if (command.size() < 4 || command.size() > 3 + autorun::kAutorunInfReadSize) std::abort();
    for (size_t i = 3; i < command.size(); ++i) {
      const uint8_t b = static_cast<uint8_t>(command[i]);
      if (b < 32 || b >= 128) std::abort();  // the command ends before these
    }
  }
  const std::string all(reinterpret_cast<const char*>(data), size);
  const size_t a = size / 3, b = 2 * size / 3;
  const std::string target = all.substr(0, a), cls = all.substr(a, b - a), reg = all.substr(b);
  for (bool web : {false, true}) {
    std::string line;
    const std::string type = autorun::TargetType(web, target);
    if (autorun::BuildLaunchCommand(type, cls, reg, target, &line) &&
        (line.empty() || line.size() >= autorun::kCommandBufferSize))
      std::abort();
  }
  (void)autorun::QuotedEntries(all);
  (void)autorun::ModeOf(all);
  return 0;
}

#ifdef AUTORUN_FUZZ_SMOKE
#include <cstdio>
#include <random>
#include <vector>

int main(int argc, char** argv) {
  const long rounds = argc > 1 ? std::stol(argv[1]) : 20000;
  const std::vector<std::string> seeds = {
      "[autorun]\r\nopen=setup.exe\r\nicon=setup.ico\r\n",
      "[AutoRun]\nOPEN = tools\\app.exe -x\n",
      "\"E:\\show.pps\"FireFoxHTML\"C:\\Fox\\fox.exe\" -url \"%1\"",
      std::string(1000, ' ') + "open=" + std::string(300, 'a'),
  };
  std::mt19937 rng(4711);
  for (long i = 0; i < rounds; ++i) {
    std::string s = seeds[i % seeds.size()];
    const int edits = 1 + static_cast<int>(rng() % 6);
    for (int e = 0; e < edits && !s.empty(); ++e) {
      const size_t at = rng() % s.size();
      switch (rng() % 5) {
        case 0:
          s[at] = static_cast<char>(s[at] ^ (1 << (rng() % 8)));
          break;
        case 1:
          s[at] = static_cast<char>(rng());
          break;
        case 2:
          s.resize(at);
          break;
        case 3:
          s.insert(at, 1 + rng() % 300, "=\" .%"[rng() % 5]);
          break;
        default:
          s[at] = static_cast<char>(0x80 | rng());
          break;
      }
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  }
  std::printf("autorun reader: %ld mutated inputs read\n", rounds);
  return 0;
}
#endif
