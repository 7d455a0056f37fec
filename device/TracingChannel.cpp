#include "device/TracingChannel.h"

#include "device/CommandBlocks.h"

bool CTracingChannel::ScsiPassThrough(DeviceHandle handle, ScsiRequest& request) {
  const bool ok = inner_->ScsiPassThrough(handle, request);
  std::string line = cmd::Describe(request.Cdb());
  if (request.DataLength())
    line +=
        (request.DataIn() ? ", in " : ", out ") + std::to_string(request.DataLength()) + " bytes";
  line += ", lun " + std::to_string(request.Lun()) + ": ";
  if (!ok)
    line += "not carried out";
  else if (request.ScsiStatus())
    line += "status " + std::to_string(request.ScsiStatus());
  else
    line += "ok";
  sink_(line);
  return ok;
}
