// CRC-32 (the reflected polynomial 0xEDB88320) of the archive format: file and header checks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rar {

// CRC-32 of size bytes, continuing from the CRC of the bytes before them (0 for none):
// Crc32(b, n2, Crc32(a, n1)) is the CRC-32 of a followed by b.
uint32_t Crc32(const void* data, size_t size, uint32_t previous = 0);

// The two ways of Crc32: table code everywhere, carry-less multiplication only where
// HasClmulInstructions says the processor has it.
uint32_t Crc32Portable(const void* data, size_t size, uint32_t previous);
uint32_t Crc32Native(const void* data, size_t size, uint32_t previous);
bool HasClmulInstructions();

// The 16-bit check of a block header: the low half of the CRC-32 of its bytes after HEAD_CRC.
inline uint16_t HeaderCrc(const void* headerAfterCrc, size_t size) {
    return static_cast<uint16_t>(Crc32(headerAfterCrc, size) & 0xFFFF);
}

} // namespace rar
