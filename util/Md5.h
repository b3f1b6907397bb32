#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// One MD5 digest computation (RFC 1321): update with bytes, finalize, then read the digest.
class MD5 {
public:
    MD5();

    void update(const void* input, std::size_t length);
    void finalize();
    // The 16-byte digest; null (with a message on stderr) before finalize().
    std::unique_ptr<std::uint8_t[]> raw_digest() const;

private:
    void transform(const std::uint8_t block[64]);

    std::uint32_t m_state[4];
    std::uint32_t m_count[2]; // bit count, low word first
    std::uint8_t m_buffer[64];
    std::uint8_t m_digest[16];
    bool m_finalized = false;
};
