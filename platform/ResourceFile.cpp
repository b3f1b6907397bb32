/*
 * Checks the structure of a Qt binary resource file without unpacking it.
 * IsWellFormedResourceFile() tests the header, then walks the node tree from the root, checking
 * the names of the nodes below it and, for a file node, its data through IsWellFormedEntry().
 * Reads go through Bytes, whose Get() and At() do no checking, so a Holds() or an equivalent bound
 * must come first.
 */
#include "platform/ResourceFile.h"

#include <cstdint>
#include <vector>

namespace platform {
namespace {

constexpr uint16_t kFlagZlib = 0x01;
constexpr uint16_t kFlagDirectory = 0x02;
constexpr uint16_t kFlagZstd = 0x04;

// Looks at the array without owning it. Positions are 64-bit, so sums of the file's 32-bit fields
// cannot wrap.
class Bytes {
public:
    explicit Bytes(const QByteArray& bytes)
        : m_data(reinterpret_cast<const uint8_t*>(bytes.constData())), m_size(static_cast<uint64_t>(bytes.size()))
    {
    }
    uint64_t Size() const { return m_size; }
    // [at, at + length) lies inside.
    bool Holds(uint64_t at, uint64_t length) const { return at <= m_size && length <= m_size - at; }
    // Big-endian; the caller has checked the range.
    uint64_t Get(uint64_t at, int width) const
    {
        uint64_t v = 0;
        for (int i = 0; i < width; ++i)
            v = (v << 8) | m_data[at + static_cast<uint64_t>(i)];
        return v;
    }
    uint8_t At(uint64_t at) const { return m_data[at]; }

private:
    const uint8_t* m_data;
    uint64_t m_size;
};

// The size a zstd frame declares for its content; -1 when it declares none or is not one.
int64_t ZstdContentSize(const Bytes& file, uint64_t at, uint64_t length)
{
    if (length < 6 || file.Get(at, 4) != 0x28B52FFD) // the magic, little-endian
        return -1;
    const uint8_t descriptor = file.At(at + 4);
    const int sizeFlag = descriptor >> 6;
    const bool singleSegment = (descriptor >> 5) & 1;
    static const int kDictBytes[] = {0, 1, 2, 4};
    // Descriptor 0x60, for example, means size flag 1, single segment and no dictionary id, so a
    // two-byte size starts at at + 5; bytes 00 01 read as 256, and the 256 added below makes 512.
    const uint64_t field = at + 5 + (singleSegment ? 0 : 1) + static_cast<uint64_t>(kDictBytes[descriptor & 3]);
    static const int kSizeBytes[] = {0, 2, 4, 8};
    const int width = sizeFlag == 0 ? (singleSegment ? 1 : 0) : kSizeBytes[sizeFlag];
    // The field must also end within this entry, not merely within the file.
    if (width == 0 || !file.Holds(field, static_cast<uint64_t>(width)) || field + static_cast<uint64_t>(width) > at + length)
        return -1;
    uint64_t size = 0;
    for (int i = width - 1; i >= 0; --i) // little-endian
        size = (size << 8) | file.At(field + static_cast<uint64_t>(i));
    if (width == 2)
        size += 256;
    return size > static_cast<uint64_t>(INT64_MAX) ? -1 : static_cast<int64_t>(size);
}

bool IsWellFormedEntry(const Bytes& file, uint64_t data, uint64_t offset, uint16_t flags)
{
    const uint64_t at = data + offset;
    if (!file.Holds(at, 4))
        return false;
    const uint64_t length = file.Get(at, 4);
    if (!file.Holds(at + 4, length))
        return false;
    // The packed data starts with its unpacked size, which is limited here without unpacking.
    if (flags & kFlagZlib)
        return length >= 4 && file.Get(at + 4, 4) <= static_cast<uint64_t>(kMaxUnpackedBytes);
    if (flags & kFlagZstd) {
        const int64_t size = ZstdContentSize(file, at + 4, length);
        return size >= 0 && size <= kMaxUnpackedBytes;
    }
    return true;
}

} // namespace

bool IsWellFormedResourceFile(const QByteArray& bytes)
{
    const Bytes file(bytes);
    if (!file.Holds(0, 20) || bytes.left(4) != "qres")
        return false;
    const uint64_t version = file.Get(4, 4);
    if (version < 1 || version > 3 || (version >= 3 && !file.Holds(0, 24)))
        return false;
    const uint64_t tree = file.Get(8, 4);
    const uint64_t data = file.Get(12, 4);
    const uint64_t names = file.Get(16, 4);
    if (tree > file.Size() || data > file.Size() || names > file.Size())
        return false;
    const uint64_t nodeSize = version >= 2 ? 22 : 14;
    // The header gives no node count, so this is an upper bound: in a 100-byte version 1 file with
    // the tree at 20, 80 / 14 allows 5 nodes.
    const uint64_t nodeCount = (file.Size() - tree) / nodeSize;
    if (nodeCount == 0)
        return false;

    // The explicit stack keeps deep nesting off the call stack, and seen limits the walk to one
    // visit per node.
    std::vector<bool> seen(nodeCount, false);
    std::vector<uint64_t> pending{0};
    seen[0] = true;
    while (!pending.empty()) {
        const uint64_t node = tree + pending.back() * nodeSize;
        const bool root = pending.back() == 0;
        pending.pop_back();
        if (!root) {
            // A name is a two-byte length, a four-byte hash and two bytes per character: length 5
            // needs 6 + 10 bytes.
            const uint64_t name = names + file.Get(node, 4);
            if (!file.Holds(name, 6) || !file.Holds(name + 6, 2 * file.Get(name, 2)))
                return false;
        }
        const auto flags = static_cast<uint16_t>(file.Get(node + 4, 2));
        if (root && !(flags & kFlagDirectory))
            return false; // the root is read as a folder whatever its flags say
        if (!(flags & kFlagDirectory)) {
            if (!IsWellFormedEntry(file, data, file.Get(node + 10, 4), flags))
                return false;
            continue;
        }
        const uint64_t count = file.Get(node + 6, 4);
        const uint64_t first = file.Get(node + 10, 4);
        // first is tested before the subtraction, which could wrap otherwise; a range that passes
        // keeps every child's node inside the file.
        if (first > nodeCount || count > nodeCount - first)
            return false;
        for (uint64_t child = first; child < first + count; ++child) {
            if (seen[child])
                return false; // a node with two parents, or a loop
            seen[child] = true;
            pending.push_back(child);
        }
    }
    return true;
}

} // namespace platform
