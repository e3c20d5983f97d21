// Checksums of the archive reader: the CRC-32 register update used by every
// header and entry check, and the 16-bit checksum of the old layout.
#pragma once

#include <cstddef>
#include <cstdint>

namespace arc {

// Updates a CRC-32 register (reflected polynomial 0xEDB88320) over the bytes,
// without pre- or post-complement: callers start at 0xFFFFFFFF and invert.
uint32_t crc32Update(uint32_t crc, const void* data, size_t size);

// The CRC-32 table entry i (used by the older ciphers as well).
uint32_t crc32TableEntry(uint8_t i);

// The old layout's data checksum: add the byte, rotate left by one in 16 bits.
uint16_t oldChecksum16(uint16_t crc, const void* data, size_t size);

}  // namespace arc
