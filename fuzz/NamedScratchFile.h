#pragma once
// A temporary file for one fuzz input, for targets whose readers go by the file's extension:
// the bytes are written under TMPDIR and the extension added; the file goes with the object.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

class NamedScratchFile {
public:
    NamedScratchFile(const char* prefix, const char* ext, const uint8_t* data, size_t size)
    {
        const char* dir = std::getenv("TMPDIR");
        QByteArray tmpl = QByteArray(dir && *dir ? dir : "/tmp") + "/" + prefix + "-XXXXXX";
        const int fd = mkstemp(tmpl.data());
        if (fd < 0)
            return;
        const ssize_t wrote = write(fd, data, size);
        close(fd);
        m_raw = QFile::decodeName(tmpl);
        const QString path = m_raw + QLatin1Char('.') + QLatin1String(ext);
        if (wrote == static_cast<ssize_t>(size) && QFile::rename(m_raw, path))
            m_path = path;
    }
    ~NamedScratchFile()
    {
        if (!m_path.isEmpty())
            QFile::remove(m_path);
        if (!m_raw.isEmpty())
            QFile::remove(m_raw);
    }
    NamedScratchFile(const NamedScratchFile&) = delete;
    NamedScratchFile& operator=(const NamedScratchFile&) = delete;

    // The file with its extension; empty when it could not be written.
    const QString& Path() const { return m_path; }

private:
    QString m_raw;
    QString m_path;
};
