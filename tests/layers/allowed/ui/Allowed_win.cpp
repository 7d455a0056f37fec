// Windows glue of ui over the drive object and the flow seam.
#include "device/USBDisk.h"
#include "ui/FlowUi.h"
