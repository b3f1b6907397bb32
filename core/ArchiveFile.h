#pragma once
// The files an archive reads and writes: memory files (undo snapshots, packages, projects
// held in memory) and a file over a Qt device (project files on disk).
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

class QIODevice;

class CArchiveFile {
public:
    virtual ~CArchiveFile() = default;

    // Path of the file as the archive reports it; empty when the file has none.
    virtual QString GetFilePath() const = 0;
    virtual std::int64_t GetLength() const = 0;
    virtual std::int64_t GetPosition() const = 0;
    // False when the position is outside the file.
    virtual bool Seek(std::int64_t position) = 0;
    // Bytes read, fewer than asked at the end; -1 on a read error.
    virtual std::int64_t Read(void* data, std::int64_t size) = 0;
    // False when not every byte was written.
    virtual bool Write(const void* data, std::int64_t size) = 0;
    virtual bool Flush() { return true; }

    bool SeekToBegin() { return Seek(0); }
    std::int64_t BytesLeft() const;
};

// A growable file in memory, or a read-only view of bytes the caller keeps.
class CMemFile : public CArchiveFile {
public:
    explicit CMemFile(std::uint32_t growBytes = 1024);
    // Read-only view; the bytes must outlive the file.
    CMemFile(const void* data, std::size_t size);

    QString GetFilePath() const override { return QString(); }
    std::int64_t GetLength() const override;
    std::int64_t GetPosition() const override { return m_position; }
    bool Seek(std::int64_t position) override;
    std::int64_t Read(void* data, std::int64_t size) override;
    bool Write(const void* data, std::int64_t size) override;

    // The written bytes (a view's bytes copied).
    QByteArray Data() const;
    bool IsReadOnly() const { return m_view != nullptr; }

private:
    QByteArray m_buffer;
    const char* m_view = nullptr;
    std::int64_t m_viewSize = 0;
    std::int64_t m_length = 0;
    std::int64_t m_position = 0;
    std::uint32_t m_growBytes;
};

// A file over an open Qt device, reporting the given path of the disk file, made absolute
// (the saving folder of a project and the folder its package paths are relocated to come
// from it). The device stays the caller's. Writes are gathered and handed to the device
// in large blocks: by Flush, before any read or seek, and at the latest when the file goes.
class CDeviceFile : public CArchiveFile {
public:
    CDeviceFile(QIODevice& device, const QString& path);
    ~CDeviceFile() override;
    CDeviceFile(const CDeviceFile&) = delete;
    CDeviceFile& operator=(const CDeviceFile&) = delete;

    QString GetFilePath() const override { return m_path; }
    std::int64_t GetLength() const override;
    std::int64_t GetPosition() const override;
    bool Seek(std::int64_t position) override;
    std::int64_t Read(void* data, std::int64_t size) override;
    bool Write(const void* data, std::int64_t size) override;
    bool Flush() override;

private:
    QIODevice& m_device;
    QByteArray m_pending; // written, not yet handed to the device
    QString m_path;
    // The length of a device opened for reading only, asked once: a project read asks for
    // the bytes left before every value.
    std::int64_t m_readLength = -1;
};
