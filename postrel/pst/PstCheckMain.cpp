// pstcheck FILE: runs the structural check on a personal folder file and
// prints what it found. Exit code 0 when sound, 1 when damaged, 2 on usage
// or read errors.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "postrel/pst/PstCheck.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pstcheck FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "pstcheck: cannot open %s\n", argv[1]);
    return 2;
  }
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  const pst::CheckReport r = pst::CheckPstFile(file);
  for (const std::string& p : r.problems) std::printf("%s: %s\n", argv[1], p.c_str());
  std::printf("%s: %s (store \"%s\", %zu pages, %zu blocks, %zu nodes)\n", argv[1],
              r.ok() ? "sound" : "damaged", r.storeName.c_str(), r.pages, r.blocks, r.nodes);
  return r.ok() ? 0 : 1;
}
