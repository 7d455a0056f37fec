// Fuzz target of the container reader: any bytes are opened and, when they
// look like an archive, checked and decrypted without writing anything.
//
// Built two ways: with clang's libFuzzer (scripts/fuzz-zip.sh, long runs),
// and as a plain program for the test run (ZIP_FUZZ_SMOKE), which mutates a
// few valid archives with a fixed seed for a bounded number of rounds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "filetools/ZipContainer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zipfile::ZipReader reader;
  if (!reader.OpenBytes(std::string(reinterpret_cast<const char*>(data), size))) return 0;
  (void)reader.MemberFileName();
  std::string password = "p";
  int prompts = 0;
  // Asked again once with another password, as a person would.
  (void)reader.Test(password, [&](const std::string&, std::string& next) {
    next = "q";
    return ++prompts < 2;
  });
  return 0;
}

#ifdef ZIP_FUZZ_SMOKE
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const long rounds = argc > 1 ? std::stol(argv[1]) : 3000;
  const fs::path dir = fs::temp_directory_path() / "zip_fuzz_smoke";
  fs::create_directories(dir);
  std::vector<std::string> seeds;
  for (const std::string& content : {std::string("short"), std::string(4000, 'x') + "tail"}) {
    std::ofstream(dir / "in.txt", std::ios::binary | std::ios::trunc) << content;
    if (!zipfile::WriteContainer({dir / "in.txt", dir / "c.zip", "in.txt", "p", "hint"})) return 1;
    std::ifstream in(dir / "c.zip", std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  fs::remove_all(dir);
  std::mt19937 rng(12345);
  for (long i = 0; i < rounds; ++i) {
    std::string s = seeds[i % seeds.size()];
    const int edits = 1 + static_cast<int>(rng() % 4);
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
          s.insert(at, 1 + rng() % 8, static_cast<char>(rng()));
          break;
        default:
          s[at] = static_cast<char>(0xFF);
          break;  // sizes to their limit
      }
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  }
  std::printf("zip reader: %ld mutated archives read\n", rounds);
  return 0;
}
#endif
