#pragma once
// Values taken one after another from a fuzz input; past its end every byte reads as 0.
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    std::int32_t Int()
    {
        // Small numbers are the common case; 0xFF starts a whole 32-bit value.
        const std::uint8_t b = Byte();
        if (b != 0xFF)
            return static_cast<std::int8_t>(b);
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(Byte()) << (8 * i);
        return static_cast<std::int32_t>(v);
    }
    // A text of up to 255 bytes, not terminated.
    std::string_view Text()
    {
        const std::size_t wanted = Byte();
        const std::size_t n = std::min<std::size_t>(wanted, m_size - m_at);
        const std::string_view text(reinterpret_cast<const char*>(m_data + m_at), n);
        m_at += n;
        return text;
    }
    QString String()
    {
        const std::string_view t = Text();
        return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
    }
    bool AtEnd() const { return m_at >= m_size; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};
