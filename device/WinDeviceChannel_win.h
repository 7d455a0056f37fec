// The Windows device channel (device/WinDeviceChannel_win.cpp), for the
// composition root of a Windows program.
#pragma once

#include <memory>

#include "device/DeviceChannel.h"

std::unique_ptr<IDeviceChannel> OpenWindowsChannel();
