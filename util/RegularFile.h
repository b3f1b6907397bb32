#pragma once
// A regular file opened for reading. Media files come from folders and documents the user
// does not control: a FIFO, a device node or a folder under a media name is refused when
// opened, without blocking, and the file read is the one that was checked.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

class CRegularFile {
public:
    CRegularFile() = default;
    ~CRegularFile();
    CRegularFile(const CRegularFile&) = delete;
    CRegularFile& operator=(const CRegularFile&) = delete;

    // Opens the path (as given) for reading; false, with nothing open, when it cannot be
    // opened or names anything but a regular file (after following links).
    bool Open(const QString& path);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    // The open descriptor (blocking reads), -1 when closed; owned by this object.
    int Descriptor() const { return m_fd; }
    // Hands the descriptor over to the caller, who closes it; -1 when closed.
    int Release();
    // Size in bytes now, -1 when closed.
    int64_t Size() const;
    // Reads up to `size` bytes (fewer only at the end); -1 on a read error.
    int64_t Read(void* to, size_t size);
    // Reads the whole file from the start when it holds at most maxBytes; false otherwise.
    bool ReadAll(std::vector<uint8_t>& bytes, int64_t maxBytes);

private:
    int m_fd = -1;
};
