#pragma once
// What a file on disk held when a program read or wrote it: its size, its modification time
// to the nanosecond and a digest of its bytes. Comparing the stamp taken then with the one of
// the file now tells whether another program changed the file meanwhile.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

class QFileDevice;

struct CFileStamp {
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    QByteArray digest; // SHA-256 of the bytes

    bool operator==(const CFileStamp&) const = default;

    // The stamp of the file at the path; empty when it does not exist or cannot be read.
    static std::optional<CFileStamp> OfFile(const QString& path);
    // The stamp of an open file, read through it from its start; the position is put back.
    // Empty when it cannot be read.
    static std::optional<CFileStamp> OfOpenFile(QFileDevice& file);
    // The stamp of bytes written to an open file whose writes have all reached it (flushed):
    // its size and time from the file, the digest of the bytes. Empty when its status cannot
    // be read.
    static std::optional<CFileStamp> OfWritten(QFileDevice& file, const QByteArray& bytes);
};
