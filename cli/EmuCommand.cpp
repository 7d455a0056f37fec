#include <cstdio>

#include "cli/Commands.h"

int RunEmuCommand(const Args&) {
  std::fputs("tesselctl: this command is not built yet\n", stderr);
  return 1;
}
