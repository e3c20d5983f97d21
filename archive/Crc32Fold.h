// CRC-32 over long runs with the processor's carry-less multiply, where the
// processor has it: 64 bytes are folded per step instead of looked up byte
// by byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace arc {

// True when crc32Fold may be called on this processor.
bool crc32FoldAvailable();

// Updates the CRC-32 register (same convention as crc32Update) over size
// bytes; size is at least 64 and a multiple of 16.
uint32_t crc32Fold(uint32_t crc, const uint8_t* p, size_t size);

}  // namespace arc
