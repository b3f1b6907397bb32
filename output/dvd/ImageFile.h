#pragma once
// A file written under a temporary name beside the file it is to become, renamed over that
// file only when whole: until Commit succeeds, the destructor removes it and an existing file
// of the final name is untouched.

#include <QString>

#include <cstddef>
#include <cstdint>

namespace dvd {

class ImageFile {
public:
    ImageFile() = default;
    ~ImageFile();
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    // Creates the temporary file; false with an error naming finalPath when its folder cannot
    // be written or has no room for `bytes`.
    bool Create(const QString& finalPath, uint64_t bytes, QString* error);
    bool Write(uint64_t offset, const void* data, size_t size, QString* error);
    bool Read(uint64_t offset, void* data, size_t size, QString* error);
    // Flushes the file to the disc and renames it over the final path.
    bool Commit(QString* error);

    const QString& TemporaryPath() const { return m_tempPath; }

private:
    QString ErrorText(int error) const;

    QString m_finalPath;
    QString m_tempPath;
    int m_fd = -1;
    bool m_committed = false;
};

} // namespace dvd
