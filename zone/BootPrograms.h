// The sector templates of the zone formatter: the partition-table sector with
// its boot program, and the FAT16 and FAT32 boot sectors. The x86 programs are
// ours; their sources are zone/boot/*.asm (the bytes here are what nasm makes
// of them, which a test checks).
#pragma once

#include <cstdint>

namespace bootprog {

// Offset of the message text inside the partition-table sector.
constexpr unsigned kPartitionMessageOffset = 0xB8;
extern const char kPartitionMessage[];

// Fill a 512-byte sector with the template.
void CopyPartitionTemplate(uint8_t* sector);
void CopyFat16Template(uint8_t* sector);
void CopyFat32Template(uint8_t* sector);

}  // namespace bootprog
