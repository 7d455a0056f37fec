// Writing a file into the root directory of a FAT16 or FAT32 volume through
// the drive object's sector commands, as a file system would: contiguous
// free clusters, the chain in every FAT, the directory entry, and for FAT32
// the FSInfo counts. tesselctl uses it where Windows copies through the
// drive's letter, so that a layout written on an emulated drive can take the
// system files without an operating system in between.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CUSBDisk;

namespace dosboot {

// The 11-byte directory name of an 8.3 file name ("IO.sys" -> "IO      SYS");
// false for a name that is not 8.3 or holds characters FAT names refuse.
bool ShortName(const std::string& name, char out[11]);

// Writes `data` as the file `name` (8.3) into the root directory of the
// volume that starts at the first partition of the visible medium, with
// archive attributes and `fatTime` as its times. False, with nothing of the
// file written, when the name is taken or invalid, the root directory is
// full or there is no contiguous free space for it; false too when a write
// fails (what was written stays).
bool WriteRootFile(CUSBDisk& disk, const std::string& name, const std::vector<uint8_t>& data,
                   uint32_t fatTime);

// The label and serial number of the volume at the first partition of the
// visible medium, as the system would report them: the label from the root
// directory's label entry (else the boot sector's, unless "NO NAME"), with
// the spaces at its end cut off. False when no FAT volume is there.
bool ReadVolumeIdentity(CUSBDisk& disk, std::string* label, uint32_t* serial);

}  // namespace dosboot
