#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// A growable memory sink: bytes are appended to one owned buffer that grows by the step beyond
// what each write needs. The buffer can be handed over to the caller with Detach().
class CMemSink2 {
public:
    explicit CMemSink2(std::size_t step);

    CMemSink2(const CMemSink2&) = delete;
    CMemSink2& operator=(const CMemSink2&) = delete;

    // A new buffer of the step size; 0, or -1 when it cannot be allocated.
    int Open();
    // Frees the buffer; size and capacity become 0.
    void Close();

    std::uint8_t* GetBufferPtr() const { return m_buffer.get(); }
    std::size_t GetDataSize() const { return m_size; }
    std::size_t GetCapacity() const { return m_capacity; }
    static constexpr std::int64_t GetMaxDataSize() { return -1; } // no limit

    // Appends n bytes; n, or 0 when the buffer cannot grow (the sink is left as it was).
    std::size_t WriteNBytes(std::size_t n, const void* bytes);
    void WriteByte(std::uint8_t byte);
    // Appends n zero bytes.
    void Skip(std::size_t n);

    // Hands the buffer (GetDataSize() bytes of data) to the caller; size and capacity become 0.
    std::unique_ptr<std::uint8_t[]> Detach();

private:
    bool Reserve(std::size_t n);

    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::size_t m_step;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};
