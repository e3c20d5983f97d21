#pragma once
// The one table of result codes shared by every export and progress value.

namespace tqmb {

enum ResultCode : int {
  kOk = 0,
  kNoPort = -1,
  kNoReply = -2,
  kCrcError = -3,
  kException = -4,
  kBadReply = -5,
  kFallbackOnly = -6,
  kPortFailure = -7,
  kDockNotSelected = -8,
  kUnknownSerialNumber = -10,
  kBadWriteLength = -11,
  kBadWordNumber = -12,
  kFileError = -13,
  kImageRejected = -14,
  kBadWordValue = -15,
  kBadBitNumber = -16,
  kBadBitValue = -17,
  kBadDockNumber = -18,
  kNoMeasureResult = -100,
  kMeasureRunning = -101,
  kNoFirmwareResult = -110,
  kFirmwareRunning = -111,
};

}  // namespace tqmb
