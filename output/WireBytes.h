/*
 * Moves integers to and from bytes by shifting, so neither the host's byte order nor the alignment
 * of p matters. Callers must provide four or eight bytes.
 */
#pragma once
// Little-endian fields of the wire formats shared with other processes.
#include <cstdint>

inline void PutLE32(uint8_t* p, uint32_t v)
{
    // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void PutLE64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline uint32_t GetLE32(const uint8_t* p)
{
    // Widened before shifting, so a high top byte cannot reach an int's sign bit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

inline uint64_t GetLE64(const uint8_t* p)
{
    return static_cast<uint64_t>(GetLE32(p)) | static_cast<uint64_t>(GetLE32(p + 4)) << 32;
}
