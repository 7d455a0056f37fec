// CUSBDisk: the SCSI transport. One request record per command, carried by
// pass-through on the volume handle or by the ASPI layer.
#include <cstring>

#include "base/Bytes.h"
#include "base/Clock.h"
#include "device/USBDisk.h"

namespace {

uint32_t Low32(const void* p) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

}  // namespace

void CUSBDisk::LoadAspi() {
  aspiLibrary = false;
  IDeviceChannel& ch = DeviceChannel();
  if (!ch.AspiLoad()) return;
  aspiLibrary = true;
  aspiSupportInfo = ch.AspiGetSupportInfo();
}

// A request counts as done only when it reached the drive, the drive answered
// GOOD and the whole data phase moved: a write refused with CHECK CONDITION
// (write protection, say) or a read cut short is a failure for every caller.
bool CUSBDisk::SendRequest(ScsiRequest& request) {
  switch (accessMode) {
    case AccessPassThrough: {
      // An invalid handle fails in the system call; nothing need be sent.
      if (deviceHandle == kInvalidDeviceHandle) return false;
      const uint32_t wanted = request.DataLength();
      if (!DeviceChannel().ScsiPassThrough(deviceHandle, request)) return false;
      return request.ScsiStatus() == 0 && request.DataLength() >= wanted;
    }
    case AccessAspi:
      return AspiExecute(request);
    case AccessNone:
      break;
  }
  return false;
}

bool CUSBDisk::AspiExecute(ScsiRequest& request) {
  if (!aspiLibrary) return false;
  uint8_t* b = aspiRequest;
  std::memset(b, 0, aspi::kExecSize);
  b[aspi::kCmd] = aspi::kCmdExecScsi;
  b[aspi::kHaId] = aspiHostAdapter;
  b[aspi::kFlags] = request.DataIn() ? aspi::kFlagDirIn : aspi::kFlagDirOut;
  b[aspi::kTarget] = aspiTarget;
  b[aspi::kLun] = aspiLun;
  bytes::Put32LE(b + aspi::kBufLen, request.DataLength());
  bytes::Put32LE(b + aspi::kBufPointer, Low32(request.data));
  b[aspi::kSenseLen] = 0;
  const uint8_t cdbLength =
      request.CdbLength() > scsi::kCdbMax ? scsi::kCdbMax : request.CdbLength();
  b[aspi::kCdbLen] = cdbLength;
  std::memcpy(b + aspi::kCdbBytes, request.Cdb(), cdbLength);
  aspiBuffer_ = request.data;

  IDeviceChannel& ch = DeviceChannel();
  const EventHandle event = ch.EventCreate();
  if (!event) {
    request.SetScsiStatus(1);
    return false;
  }
  bytes::Put32LE(b + aspi::kPostProc, event);
  b[aspi::kFlags] |= aspi::kFlagEventNotify;
  const bool finished = AspiWait(3000);
  ch.EventClose(event);
  aspiBuffer_ = nullptr;
  // Finished is not succeeded: only "completed without error" counts, and
  // the target's own status is kept in the record for the caller.
  const bool done = finished && b[aspi::kStatus] == aspi::kStatusComplete;
  request.SetScsiStatus(done ? 0 : (b[aspi::kTargStat] ? b[aspi::kTargStat] : 1));
  return done;
}

bool CUSBDisk::AspiWait(int32_t timeoutMs) {
  IDeviceChannel& ch = DeviceChannel();
  const EventHandle event = bytes::Get32LE(aspiRequest + aspi::kPostProc);
  ch.EventReset(event);
  ch.AspiSendCommand(aspiRequest, aspiBuffer_, nullptr);
  if (aspiRequest[aspi::kStatus] != aspi::kStatusPending) return true;
  if (ch.EventWait(event, timeoutMs < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(timeoutMs))) {
    ch.EventReset(event);
    return true;
  }
  IClock& clock = Clock();
  const uint64_t start = clock.NowMs() / 1000;
  for (;;) {
    if (aspiRequest[aspi::kStatus] != aspi::kStatusPending) return true;
    const uint64_t elapsed = clock.NowMs() / 1000 - start;
    if (timeoutMs >= 0 && elapsed > static_cast<uint64_t>(timeoutMs / 1000 + 1)) break;
    clock.SleepMs(elapsed <= 2 ? 10 : 1000);
  }
  if (aspiRequest[aspi::kCmd] == aspi::kCmdAbort) return false;
  AspiAbort();
  return false;
}

// Asks the layer to abort the request in aspiRequest and waits at most 4 s
// for the abort to finish; the request counts as failed either way.
void CUSBDisk::AspiAbort() {
  IDeviceChannel& ch = DeviceChannel();
  uint8_t abortBlock[aspi::kAbortSize] = {};
  abortBlock[aspi::kCmd] = aspi::kCmdAbort;
  abortBlock[aspi::kHaId] = aspiHostAdapter;
  bytes::Put32LE(abortBlock + aspi::kToAbort, Low32(aspiRequest));
  ch.AspiSendCommand(abortBlock, nullptr, aspiRequest);
  if (abortBlock[aspi::kStatus] != aspi::kStatusPending) return;
  IClock& clock = Clock();
  const uint64_t start = clock.NowMs();
  while (abortBlock[aspi::kStatus] == aspi::kStatusPending && clock.NowMs() - start < 4000)
    clock.SleepMs(10);
}
