#pragma once
// Gives streams of a program stream other ids as the multiplexer writes it: walks the
// packs, their system headers and packets across any split of the bytes, and rewrites the
// id of every packet and system header entry of a renamed stream. Packet contents pass
// through untouched.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace mcodec {

class PackStreamIds {
public:
    // Takes the rewritten bytes; false stops the stream.
    using Sink = std::function<bool(const uint8_t* data, size_t n)>;

    explicit PackStreamIds(Sink sink);

    // Packets and entries of stream `from` are written as `to`.
    void Rename(uint8_t from, uint8_t to);
    bool Renames() const;

    // False when the sink refused bytes.
    bool Feed(const uint8_t* data, size_t n);
    // Passes on the bytes of an unfinished header (a cut stream).
    bool Finish();

private:
    bool Emit(const uint8_t* data, size_t n);
    // Acts on the gathered header bytes once they are complete.
    bool Header();

    Sink m_sink;
    std::array<uint8_t, 256> m_ids{};
    size_t m_skip = 0;           // bytes of the current packet still to pass on
    std::vector<uint8_t> m_head; // the start of the element being read
};

} // namespace mcodec
