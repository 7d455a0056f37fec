// The cipher of the emulated hardware-encrypting controller. The private
// zone's sectors are stored encrypted under the two key registers: key A
// encrypts the data and key B the sector number (the XTS construction with
// AES-128, the drive-wide logical sector number as tweak), so the same data
// reads back only under the same pair of keys.
#pragma once

#include <cstddef>
#include <cstdint>

namespace emu {

using Key128 = uint8_t[16];

void AesEncryptBlock(const uint8_t key[16], const uint8_t in[16], uint8_t out[16]);
void AesDecryptBlock(const uint8_t key[16], const uint8_t in[16], uint8_t out[16]);
void Md5(const uint8_t* data, size_t length, uint8_t digest[16]);

// In place, one 512-byte sector at drive-wide logical address `sector`.
void EncryptSector(const uint8_t keyA[16], const uint8_t keyB[16], uint32_t sector, uint8_t* data);
void DecryptSector(const uint8_t keyA[16], const uint8_t keyB[16], uint32_t sector, uint8_t* data);

// Random bytes for fresh key material.
void RandomBytes(uint8_t* out, size_t length);

}  // namespace emu
