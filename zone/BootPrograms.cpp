#include "zone/BootPrograms.h"

#include <cstring>

namespace bootprog {
namespace {

// zone/boot/PartitionBoot.asm, org 0x0600 (the BIOS loads it at 0x7C00; its
// first act is to move itself down so that a chained boot sector could use
// 0x7C00). Prints the text at 0xB8 with int 10h teletype, then int 18h.
const uint8_t kPartitionCode[] = {
    0xFA,                          // 00  cli
    0x31, 0xC0,                    // 01  xor ax, ax
    0x8E, 0xD0,                    // 03  mov ss, ax
    0xBC, 0x00, 0x7C,              // 05  mov sp, 0x7C00
    0x8E, 0xD8,                    // 08  mov ds, ax
    0x8E, 0xC0,                    // 0A  mov es, ax
    0xFB,                          // 0C  sti
    0xFC,                          // 0D  cld
    0xBE, 0x00, 0x7C,              // 0E  mov si, 0x7C00
    0xBF, 0x00, 0x06,              // 11  mov di, 0x0600
    0xB9, 0x00, 0x01,              // 14  mov cx, 256
    0xF3, 0xA5,                    // 17  rep movsw
    0xEA, 0x1E, 0x06, 0x00, 0x00,  // 19  jmp 0:0x061E (moved)
    0xBE, 0xB8, 0x06,              // 1E  moved: mov si, 0x06B8 (message)
    0xAC,                          // 21  next: lodsb
    0x84, 0xC0,                    // 22  test al, al
    0x74, 0x09,                    // 24  jz done
    0xB4, 0x0E,                    // 26  mov ah, 0x0E      ; teletype output
    0xBB, 0x07, 0x00,              // 28  mov bx, 0x0007    ; page 0, light grey
    0xCD, 0x10,                    // 2B  int 0x10
    0xEB, 0xF2,                    // 2D  jmp next
    0xCD, 0x18,                    // 2F  done: int 0x18    ; boot failure: next device
    0xFB,                          // 31  halt: sti
    0xF4,                          // 32  hlt
    0xEB, 0xFC,                    // 33  jmp halt
};

// zone/boot/Fat32Boot.asm, org 0x7C00, placed at byte 90 of the boot sector
// (the jump EB 58 90 at byte 0 lands here).
const uint8_t kFat32Code[] = {
    0xFA,              // 5A  cli
    0x31, 0xC0,        // 5B  xor ax, ax
    0x8E, 0xD0,        // 5D  mov ss, ax
    0xBC, 0x00, 0x7C,  // 5F  mov sp, 0x7C00
    0x8E, 0xD8,        // 62  mov ds, ax
    0xFB,              // 64  sti
    0xFC,              // 65  cld
    0xBE, 0x80, 0x7C,  // 66  mov si, 0x7C80 (message)
    0xAC,              // 69  next: lodsb
    0x84, 0xC0,        // 6A  test al, al
    0x74, 0x09,        // 6C  jz wait
    0xB4, 0x0E,        // 6E  mov ah, 0x0E      ; teletype output
    0xBB, 0x07, 0x00,  // 70  mov bx, 0x0007
    0xCD, 0x10,        // 73  int 0x10
    0xEB, 0xF2,        // 75  jmp next
    0x30, 0xE4,        // 77  wait: xor ah, ah  ; wait for a key
    0xCD, 0x16,        // 79  int 0x16
    0xCD, 0x19,        // 7B  int 0x19          ; restart the boot
    0xF4,              // 7D  halt: hlt
    0xEB, 0xFD,        // 7E  jmp halt
};
constexpr unsigned kFat32CodeOffset = 90;
constexpr unsigned kFat32MessageOffset = 0x80;
const char kFat32Message[] =
    "\r\nThis volume is not bootable.\r\nRemove the drive and press any key to restart.\r\n";

void Signature(uint8_t* sector) {
  sector[510] = 0x55;
  sector[511] = 0xAA;
}

}  // namespace

const char kPartitionMessage[] = "Pen Drive Without Operating System.Remove Pen Drive And Reboot. ";

void CopyPartitionTemplate(uint8_t* sector) {
  static_assert(sizeof kPartitionCode <= kPartitionMessageOffset);
  static_assert(kPartitionMessageOffset + sizeof kPartitionMessage <= 0x1B8);
  std::memset(sector, 0, 512);
  std::memcpy(sector, kPartitionCode, sizeof kPartitionCode);
  std::memcpy(sector + kPartitionMessageOffset, kPartitionMessage, sizeof kPartitionMessage);
  std::memcpy(sector + 0x1B8, "VORL", 4);  // disk signature
  Signature(sector);
}

void CopyFat16Template(uint8_t* sector) {
  std::memset(sector, 0, 512);
  const uint8_t jump[3] = {0xEB, 0x00, 0x90};
  std::memcpy(sector, jump, 3);
  std::memset(sector + 3, ' ', 8);  // OEM name
  sector[38] = 0x29;                // extended boot signature
  const uint8_t serial[4] = {0x13, 0x18, 0xFD, 0xE0};
  std::memcpy(sector + 39, serial, 4);
  std::memcpy(sector + 54, "FAT16   ", 8);
  Signature(sector);
}

void CopyFat32Template(uint8_t* sector) {
  static_assert(kFat32CodeOffset + sizeof kFat32Code <= kFat32MessageOffset);
  static_assert(kFat32MessageOffset + sizeof kFat32Message <= 510);
  std::memset(sector, 0, 512);
  const uint8_t jump[3] = {0xEB, 0x58, 0x90};
  std::memcpy(sector, jump, 3);
  std::memcpy(sector + 3, "MSDOS5.0", 8);
  sector[66] = 0x29;
  const uint8_t serial[4] = {0x5C, 0x69, 0x7A, 0x64};
  std::memcpy(sector + 67, serial, 4);
  std::memcpy(sector + 82, "FAT32   ", 8);
  std::memcpy(sector + kFat32CodeOffset, kFat32Code, sizeof kFat32Code);
  std::memcpy(sector + kFat32MessageOffset, kFat32Message, sizeof kFat32Message);
  Signature(sector);
}

}  // namespace bootprog
