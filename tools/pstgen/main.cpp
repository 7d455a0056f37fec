// pstgen OUT: writes the mail library's empty personal folder file to OUT.
// Runs at build time; the output depends on nothing but this program.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "postrel/pst/PstWriter.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pstgen OUT\n");
    return 2;
  }
  std::vector<uint8_t> file;
  std::string error;
  if (!pst::BuildEmptyStore(pst::TemplateOptions{}, file, error)) {
    std::fprintf(stderr, "pstgen: %s\n", error.c_str());
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "pstgen: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
