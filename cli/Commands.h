// The subcommands of tesselctl. Each takes its own arguments (after the
// subcommand word), prints its failures to stderr and returns the exit code:
// 0 success, 1 the operation failed, 2 bad usage.
#pragma once

#include <string>
#include <vector>

using Args = std::vector<std::string>;

class CUSBDisk;

int RunFormatCommand(const Args& args);                             // format IMAGE ...
int RunEmuCommand(const Args& args);                                // emu create|plug|unplug|show|export ...
int RunDriveCommand(const std::string& drive, const Args& args);    // --drive emu:DIR info|format|wp ...
int RunMailCommand(const Args& args);                               // mail template|index ...
// encrypt FILE... | decrypt CONTAINER... | sync PCDIR DRIVEDIR
int RunFileToolsCommand(const std::string& command, const Args& args);
// --drive emu:DIR zone ...: the private-zone flows on the found drive.
int RunZoneCommand(CUSBDisk& disk, const Args& args);
int RunAutorunInfCommand(const Args& args);                         // autorun-inf FILE [--letter X]

// --drive emu:DIR dosboot ...: on the drive the drive command found.
int RunDosBootCommand(CUSBDisk& disk, const Args& args);
