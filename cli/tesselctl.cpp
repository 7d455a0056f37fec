// tesselctl: the toolkit's command line on Linux.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/Commands.h"

namespace {

const char kUsage[] =
    "usage:\n"
    "  tesselctl format IMAGE [--size SIZE | --sectors N] [--label NAME]\n"
    "  tesselctl emu create DIR [options] | plug DIR | unplug DIR | show DIR |\n"
    "                export DIR --lun N --zone public|private FILE\n"
    "  tesselctl --drive emu:DIR [--verbose] info | format (--visible | --at SECTOR) [--label NAME] |\n"
    "                            wp on|off\n"
    "  tesselctl --drive emu:DIR zone status|login|logout|password|hint|erase|resize|partition\n"
    "  tesselctl --drive emu:DIR dosboot --fat16|--fat32 DOSDIR\n"
    "  tesselctl autorun-inf FILE [--letter X]\n"
    "  tesselctl mail template FILE | mail index FILE\n"
    "  tesselctl encrypt FILE... [--hint TEXT] [--replace] [--password-stdin]\n"
    "  tesselctl decrypt CONTAINER... [--replace] [--password-stdin]\n"
    "  tesselctl sync PCDIR DRIVEDIR [--dry-run] [--fat-times]\n"
    "SIZE takes a K, M or G suffix (binary units); a bare number is bytes.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  std::string cmd = argv[1];
  if (cmd == "--drive") {
    if (argc < 4) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    return RunDriveCommand(argv[2], Args(argv + 3, argv + argc));
  }
  Args rest(argv + 2, argv + argc);
  if (cmd == "format") return RunFormatCommand(rest);
  if (cmd == "emu") return RunEmuCommand(rest);
  if (cmd == "mail") return RunMailCommand(rest);
  if (cmd == "encrypt" || cmd == "decrypt" || cmd == "sync") return RunFileToolsCommand(cmd, rest);
  if (cmd == "autorun-inf") return RunAutorunInfCommand(rest);
  std::fprintf(stderr, "tesselctl: unknown command '%s'\n", cmd.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}
