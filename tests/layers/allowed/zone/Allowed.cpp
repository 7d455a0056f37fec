// Portable zone code over the drive object, the flow seam and the file tools' MD5.
#include "device/USBDisk.h"
#include "filetools/PasswordHasher.h"
#include "ui/FlowUi.h"
