// What the FAT attributes and times of a file in a drive's file folder are
// on the host, read and set the way Wine keeps them, so tesselctl (natively)
// and the emulator inside a Windows process (under Wine) see the same:
// read-only is the file's write permission, hidden and system are kept by
// Wine in the extended attribute "user.DOSATTRIB" ("0x2", "0x6", ...).
// Every file reads as archived, as Wine shows it.
#pragma once

#include <cstdint>
#include <string>

namespace emu {

uint8_t HostAttributes(const std::string& path, bool directory);
bool SetHostAttributes(const std::string& path, bool directory, uint8_t attributes);
// Modification time, seconds since 1970 (UTC).
int64_t HostModified(const std::string& path);
bool SetHostModified(const std::string& path, int64_t unixSeconds);
// Removes a folder tree, read-only files included.
bool RemoveHostTree(const std::string& path);

}  // namespace emu
