/*
 * Appends bytes to one heap buffer. Writes and skips both go through Reserve, which makes room
 * before anything is copied, and the size moves on only after that. Calling Open first is
 * optional: Reserve also allocates when there is no buffer, as after Close or Detach.
 */
#include "util/MemSink2.h"

#include <cstring>
#include <limits>
#include <new>

CMemSink2::CMemSink2(std::size_t step)
    : m_step(step)
{
}

int CMemSink2::Open()
{
    // Held in a local first, so a failed allocation leaves an earlier buffer and its data in
    // place.
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[m_step ? m_step : 1]);
    if (!buffer)
        return -1;
    m_buffer = std::move(buffer);
    m_size = 0;
    m_capacity = m_step;
    return 0;
}

void CMemSink2::Close()
{
    m_buffer.reset();
    m_size = 0;
    m_capacity = 0;
}

bool CMemSink2::Reserve(std::size_t n)
{
    if (m_buffer && n <= m_capacity - m_size)
        return true;
    const std::size_t limit = std::numeric_limits<std::size_t>::max();
    // Tested by subtraction, as the sum itself could wrap round to a small capacity.
    if (n > limit - m_size || m_step > limit - m_size - n)
        return false;
    // With step 16, 10 bytes held and 10 more to come, this is 10 + 10 + 16 = 36.
    const std::size_t capacity = m_size + n + m_step;
    std::unique_ptr<std::uint8_t[]> grown(new (std::nothrow) std::uint8_t[capacity ? capacity : 1]);
    if (!grown)
        return false;
    if (m_size)
        std::memcpy(grown.get(), m_buffer.get(), m_size);
    m_buffer = std::move(grown);
    m_capacity = capacity;
    return true;
}

std::size_t CMemSink2::WriteNBytes(std::size_t n, const void* bytes)
{
    if (!Reserve(n))
        return 0;
    if (n)
        std::memcpy(m_buffer.get() + m_size, bytes, n);
    m_size += n;
    return n;
}

void CMemSink2::WriteByte(std::uint8_t byte)
{
    WriteNBytes(1, &byte);
}

void CMemSink2::Skip(std::size_t n)
{
    if (!Reserve(n))
        return;
    if (n)
        std::memset(m_buffer.get() + m_size, 0, n);
    m_size += n;
}

std::unique_ptr<std::uint8_t[]> CMemSink2::Detach()
{
    m_size = 0;
    m_capacity = 0;
    return std::move(m_buffer);
}
