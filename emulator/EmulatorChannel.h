// The device channel of an emulated drive: the operating system calls of
// device/DeviceChannel.h answered from a drive folder (emulator/EmuDrive.h),
// so the drive object runs unchanged against the emulator, natively and in a
// Windows process under Wine.
//
//   OpenEmulatorChannel(dir)   null when `dir` holds no drive.
//   SelectDeviceChannel(system)  the composition roots' rule: the emulated
//                              drive when TESSEL_EMULATOR names its folder.
//
// What the channel stands in for, besides the drive's commands: the system
// version (from the drive's state, Windows XP unless set), the system language, drive types of the
// drive's letters, volume handles and their locks, storage device numbers and
// the eject through the configuration manager, the Windows 9x device lists
// with their hardware keys, the ASPI layer and its completion events. ASPI
// requests complete inside the send unless an aspi-late or aspi-hang fault
// says otherwise; events are the channel's own.
#pragma once

#include <memory>
#include <string>

#include "device/DeviceChannel.h"

// The channel of the emulated drive whose state lives in folder `dir`; null
// when the folder holds no drive. The system language is the one set in the
// folder (`tesselctl emu language`), else the host's: `system`'s answer when
// given (a Windows process passes its own system's channel), else the POSIX
// locale (LC_ALL, LC_MESSAGES, LANG).
std::unique_ptr<IDeviceChannel> OpenEmulatorChannel(const std::string& dir,
                                                    std::unique_ptr<IDeviceChannel> system = nullptr);

// The emulated drive when the environment variable TESSEL_EMULATOR names its
// folder (a channel that reaches no drive when that folder holds none),
// otherwise the channel `systemChannel` makes.
std::unique_ptr<IDeviceChannel> SelectDeviceChannel(
    std::unique_ptr<IDeviceChannel> (*systemChannel)());

// A Unix path given to a Windows process under Wine ("/work/x") is taken as
// the same folder through Wine's Z: drive.
std::string EmulatorFolderPath(const std::string& dir);
