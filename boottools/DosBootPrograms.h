// The boot programs of the DOS boot disk. The x86 programs are ours; their
// sources are boottools/boot/*.asm, and DosBootPrograms.cpp holds what nasm
// makes of them as a listing (a test assembles the sources and compares).
//
//   master boot program  sector 0, bytes 0-431: finds the active partition,
//                        loads its boot sector to 0:7C00 and starts it
//   FAT16 boot program   bytes 62-511 of the boot sector
//   FAT32 boot program   bytes 90-511 of the boot sector and the whole of
//                        reserved sector 2, its second sector
// The contract with IO.SYS they keep is written down in docs/boottools.md.
#pragma once

#include <cstdint>

namespace dosboot {

inline constexpr unsigned kMasterBootProgramSize = 432;
inline constexpr unsigned kFat16ProgramOffset = 62;
inline constexpr unsigned kFat32ProgramOffset = 90;

// Each copies its program into the sector, leaving the other bytes as they are.
void CopyMasterBootProgram(uint8_t* sector);
void CopyFat16BootProgram(uint8_t* bootSector);
void CopyFat32BootProgram(uint8_t* bootSector, uint8_t* secondSector);

}  // namespace dosboot
