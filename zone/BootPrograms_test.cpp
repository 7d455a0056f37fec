// The boot programs' bytes against their sources, assembled by nasm (a
// native tool: this test runs in the native build only).
#include "zone/BootPrograms.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The bytes in BootPrograms.cpp are what nasm makes of zone/boot/*.asm.
TEST(SectorTemplates, ProgramsMatchTheirSources) {
  if (std::system("command -v nasm >/dev/null 2>&1") != 0) GTEST_SKIP() << "nasm not installed";
  struct Case {
    const char* source;
    unsigned from, to;  // bytes of the sector the program occupies
  } cases[] = {{"PartitionBoot.asm", 0, 0x1B8}, {"Fat32Boot.asm", 90, 510}};
  uint8_t mbr[512], fat32[512];
  bootprog::CopyPartitionTemplate(mbr);
  bootprog::CopyFat32Template(fat32);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const std::string out = ::testing::TempDir() + "zone_boot_program.bin";
    const std::string cmd =
        std::string("nasm -f bin -o '") + out + "' '" TESSEL_ZONE_BOOT_DIR "/" + c.source + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::FILE* f = std::fopen(out.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    uint8_t built[512] = {};
    const size_t n = std::fread(built, 1, sizeof built, f);
    std::fclose(f);
    const uint8_t* ours = c.from == 0 ? mbr : fat32;
    ASSERT_LE(n, c.to);
    for (unsigned i = c.from; i < c.to; ++i)
      ASSERT_EQ(ours[i], i < n ? built[i] : 0) << "byte " << i;
  }
}

}  // namespace
