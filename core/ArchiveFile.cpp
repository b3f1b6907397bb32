/*
 * Gives archives a seekable byte stream over either memory or a Qt device. The memory file works
 * on its own growing buffer or on a borrowed read-only view, and keeps its logical length apart
 * from the buffer's size. The device file gathers small writes in m_pending, so its position is
 * the device's position plus the pending bytes. Reads, seeks and large writes flush those bytes
 * first, which keeps everything on the device in the order it was written.
 */
#include "core/ArchiveFile.h"

#include <QFileInfo>
#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace {

// Writes to a device go out in blocks of this size.
constexpr qsizetype kWriteBlock = 64 * 1024;

} // namespace

std::int64_t CArchiveFile::BytesLeft() const
{
    return std::max<std::int64_t>(0, GetLength() - GetPosition());
}

CMemFile::CMemFile(std::uint32_t growBytes)
    : m_growBytes(std::max<std::uint32_t>(growBytes, 1))
{
}

CMemFile::CMemFile(const void* data, std::size_t size)
    : m_view(static_cast<const char*>(data))
    , m_viewSize(static_cast<std::int64_t>(size))
    , m_length(static_cast<std::int64_t>(size))
    , m_growBytes(1)
{
    // A non-null m_view is what marks the file as read-only, so null data is replaced by a static
    // byte with length zero. Writes are then still refused, and nothing can be read.
    if (!m_view) {
        static const char kEmpty = 0;
        m_view = &kEmpty;
        m_viewSize = m_length = 0;
    }
}

std::int64_t CMemFile::GetLength() const
{
    return m_length;
}

bool CMemFile::Seek(std::int64_t position)
{
    if (position < 0 || position > m_length)
        return false;
    m_position = position;
    return true;
}

std::int64_t CMemFile::Read(void* data, std::int64_t size)
{
    if (size <= 0)
        return 0;
    // Seek and Write keep the position at or below the length, so the count cannot be negative; at
    // the end it is 0.
    const std::int64_t count = std::min(size, m_length - m_position);
    const char* source = m_view ? m_view : m_buffer.constData();
    std::memcpy(data, source + m_position, static_cast<std::size_t>(count));
    m_position += count;
    return count;
}

bool CMemFile::Write(const void* data, std::int64_t size)
{
    if (m_view)
        return false;
    if (size <= 0)
        return true;
    const std::int64_t end = m_position + size;
    if (end > m_buffer.size()) {
        // Grow in whole steps of the growth size.
        const std::int64_t steps = (end + m_growBytes - 1) / m_growBytes;
        // With steps of 1024, writing 100 bytes at position 1000 ends at 1100, which takes (1100 +
        // 1023) / 1024 = 2 steps, or 2048 bytes. m_length becomes 1100, and Data cuts the spare
        // bytes off.
        m_buffer.resize(static_cast<qsizetype>(steps * m_growBytes));
    }
    std::memcpy(m_buffer.data() + m_position, data, static_cast<std::size_t>(size));
    m_position = end;
    m_length = std::max(m_length, end);
    return true;
}

QByteArray CMemFile::Data() const
{
    if (m_view)
        return QByteArray(m_view, static_cast<qsizetype>(m_viewSize));
    return m_buffer.left(static_cast<qsizetype>(m_length));
}

CDeviceFile::CDeviceFile(QIODevice& device, const QString& path)
    : m_device(device)
    , m_path(path.isEmpty() ? path : QFileInfo(path).absoluteFilePath())
{
    // The length is kept just for a random-access device without write access; otherwise
    // m_readLength stays -1 and GetLength asks the device.
    if (device.isOpen() && !device.isSequential() && !(device.openMode() & QIODevice::WriteOnly))
        m_readLength = device.size();
}

CDeviceFile::~CDeviceFile()
{
    // A write error here stays in the device's state for its owner to see.
    Flush();
}

std::int64_t CDeviceFile::GetLength() const
{
    if (m_readLength >= 0)
        return m_readLength;
    if (m_device.isSequential())
        return m_device.pos() + m_pending.size() + m_device.bytesAvailable();
    // Pending bytes may reach past the device's end: size 100, position 90 and 30 pending bytes
    // give 120. When they overwrite the middle, the device's size is the larger.
    return std::max<std::int64_t>(m_device.size(), m_device.pos() + m_pending.size());
}

std::int64_t CDeviceFile::GetPosition() const
{
    return m_device.pos() + m_pending.size();
}

bool CDeviceFile::Seek(std::int64_t position)
{
    // The pending bytes belong at the old position, so they must go out before the device moves.
    return Flush() && position >= 0 && m_device.seek(position);
}

std::int64_t CDeviceFile::Read(void* data, std::int64_t size)
{
    if (size <= 0)
        return 0;
    if (!Flush())
        return -1;
    std::int64_t total = 0;
    while (total < size) {
        const qint64 got = m_device.read(static_cast<char*>(data) + total, size - total);
        // An error after some bytes have arrived returns the partial count, so the caller sees a
        // short read instead of -1.
        if (got < 0)
            return total ? total : -1;
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

bool CDeviceFile::Write(const void* data, std::int64_t size)
{
    if (size <= 0)
        return true;
    // A large block skips the buffer, but the earlier small writes have to reach the device before
    // it.
    if (size >= kWriteBlock)
        return Flush() && m_device.write(static_cast<const char*>(data), size) == size;
    if (m_pending.capacity() < kWriteBlock)
        m_pending.reserve(kWriteBlock);
    m_pending.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    // With 65000 bytes pending, 1000 more make 66000, past the 65536 limit, and all of them go out
    // at once.
    return m_pending.size() < kWriteBlock || Flush();
}

bool CDeviceFile::Flush()
{
    if (m_pending.isEmpty())
        return true;
    const qint64 size = m_pending.size();
    const bool ok = m_device.write(m_pending.constData(), size) == size;
    // resize(0) keeps the reserved capacity for the next writes. The bytes are dropped even when
    // the write failed, so this call's result is where the failure shows.
    m_pending.resize(0);
    return ok;
}
