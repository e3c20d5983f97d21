#pragma once
// Firmware upload through the device's Modbus bootloader or, for the SigFox
// variant, its serial bootloader. Frame layout helpers for the latter.
#include <cstdint>

namespace tqmb {

constexpr int kSerialFrameSize = 60;
constexpr int kSerialPayloadSize = 56;
constexpr uint32_t kSerialOffsetMask = 0xFFFFF;

// Header: bits 0-19 payload offset, 20-23 command, 24-31 product byte.
uint32_t serialFrameHeader(uint32_t offset, unsigned command, unsigned productByte);
void putSerialHeader(uint8_t* frame, uint32_t header);

// Checks of an image before the device is touched; kOk or kImageRejected.
// SigFox: the last payload offset must fit the frame's 20-bit field.
int checkSerialImageSize(int64_t fileSize);
// Modbus bootloader: end not below start, file long enough for every block.
int checkModbusImageRange(uint32_t start, uint32_t end, int64_t fileSize);
// Product id offset in the image for a device's product id, or -1.
int imageIdOffset(unsigned productId);

}  // namespace tqmb
