// The DOS boot disk: the layout written at the start of the drive (master
// boot record, one active partition from sector 63, a FAT16 or FAT32 boot
// sector with our boot program, two empty FATs and a root directory that
// keeps the old label), and the writer that puts it on the drive through the
// drive object, copies the system files in and marks them.
//
// The builders are pure; CDosBootWriter does the writes in the order the
// DOS Boot dialog runs them and reaches the file system, the shell and the
// cursor through IDosBootHost. Results are 0 on failure as the dialog's steps
// expect; nothing here shows a message except the one the host is asked for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CUSBDisk;

namespace dosboot {

inline constexpr uint32_t kPartitionStart = 63;
inline constexpr uint8_t kFat16Reserved = 6;
inline constexpr uint8_t kFat32Reserved = 36;
inline constexpr uint32_t kFat16RootSectors = 32;   // 512 entries
inline constexpr uint8_t kSystemAttributes = 0x07;  // read-only, hidden, system

// Where everything lies for a partition of `partitionSectors`, as the FAT16
// and FAT32 tables give it. LBAs count from the start of the medium.
struct Layout {
  bool fat16 = true;
  uint32_t partitionSectors = 0;
  uint8_t reservedSectors = 0;
  uint8_t sectorsPerCluster = 0;
  uint32_t fatSectors = 0;    // F
  uint32_t firstFatLba = 0;   // 63 + reserved
  uint32_t rootLba = 0;       // after the second FAT
  uint32_t rootSectors = 0;   // written: 32 (FAT16), 2 clusters (FAT32)
  uint32_t dataLba = 0;       // cluster 2
  uint32_t dataClusters = 0;  // clusters the data area holds
};

// The layout for a partition of `partitionSectors`; false when it cannot
// hold: too small for the metadata, a FAT16 outside 4085..65524 clusters, a
// FAT32 outside 65525..0x0FFFFFF4 clusters (with fewer, systems that go by
// the cluster count read it as FAT16), or a FAT too short for its clusters.
bool PlanLayout(uint32_t partitionSectors, bool fat16, Layout* out);

// Sector 0: our master boot program, one active partition of type 0x0E
// (FAT16) or 0x0C (FAT32) from sector 63 to the end, the signature.
void BuildMasterBootRecord(uint32_t capacity, bool fat16, uint8_t* sector);
// The reserved area: 6 sectors (FAT16) or 36 (FAT32, with the FSInfo sector,
// the boot program's second sector and the copies at 6 to 8). `label` goes
// into the boot sector as into the root directory (its first 11
// characters), "NO NAME" when empty.
std::vector<uint8_t> BuildReservedArea(const Layout& layout, uint32_t serial,
                                       const std::string& label);
// The first sector of each FAT (entries 0 and 1, and for FAT32 cluster 2's
// end of chain); the other FAT sectors are zero.
void BuildFirstFatSector(bool fat16, uint8_t* sector);
// The first root directory sector: the old label (its first 11 characters,
// padded with spaces) as entry 0 with `fatTime`, or all zero without a label.
void BuildRootDirectory(const std::string& label, uint32_t fatTime, uint8_t* sector);
// (year - 1980) << 25 | month << 21 | day << 16 | hour << 11 | minute << 5 | second / 2.
uint32_t FatTimestamp(int year, int month, int day, int hour, int minute, int second);
// Sets the attributes of the first entries named "IO...", "MSDOS..." and
// "COMMAND..." (files, not long-name parts or labels) to 0x07, wherever in
// the sector the file system put each; returns how many were found.
int MarkSystemFiles(uint8_t* rootSector);

// What the writer needs besides the drive.
class IDosBootHost {
 public:
  virtual ~IDosBootHost() = default;
  // Label (up to 15 characters) and serial of the volume "X:\"; false when
  // the volume cannot be read (no label, serial 0 then).
  virtual bool ReadVolumeInfo(char letter, std::string* label, uint32_t* serial) = 0;
  // Copies a file through the file system, replacing `to` ("X:\NAME").
  virtual bool CopyFileTo(const std::string& from, const std::string& to) = 0;
  virtual uint32_t LocalFatTime() = 0;
  virtual void CloseDriveExplorerWindows() = 0;
  virtual void WaitCursor(bool on) = 0;
  // The system's plain message box (the failed root directory write).
  virtual void ShowPlainMessage(const char* text) = 0;
};

// Outcome of a run of the layout and copy (the dialog's steps 3 to 10).
enum class Result { kDone, kNoDevice, kFailed };

class CDosBootWriter {
 public:
  CDosBootWriter(CUSBDisk& disk, IDosBootHost& host) : disk_(disk), host_(host) {}

  // Finds the drive, writes the layout, lets the system re-read the medium
  // and copies the system files from `dosFolder`. The drive is closed after.
  Result Run(bool fat16, const std::string& dosFolder);

  // The steps, each 0 on failure.
  uint32_t WriteMasterBootRecord(bool isFat16);  // partition size
  int WriteFat16BootSector(uint32_t size, uint32_t serial);
  int WriteFat32BootSector(uint32_t size, uint32_t serial);
  uint32_t WriteFat16Tables(const std::string& label);  // root directory LBA
  uint32_t WriteFat32Tables(const std::string& label);
  int CopySystemFiles(uint32_t rootLba);

  // Values the steps pass on (the dialog's members).
  uint32_t fatSectors = 0;
  uint8_t reservedSectors = 0;
  uint8_t sectorsPerCluster = 0;
  std::string dosFolder;
  std::string oldLabel;  // the volume's label before the run (boot sector and root)

 private:
  int WriteBootSector(bool fat16, uint32_t size, uint32_t serial);
  uint32_t WriteTables(bool fat16, const std::string& label);
  bool Write(const uint8_t* data, uint32_t lba, uint32_t count);

  CUSBDisk& disk_;
  IDosBootHost& host_;
  Layout layout_;
};

}  // namespace dosboot
