#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

// Reads a zip archive: entry names, sizes and contents. Errors are negative: kNoArchive,
// kNoName, kNotFound, or the zip library's own codes (kBadArchive for an entry whose declared
// sizes the archive cannot hold). Names are matched without regard to case. Entries whose names
// could escape a folder (absolute, drive-letter or ".." names), names too long to read in full
// and later duplicates of a name are neither listed nor found. Sizes and offsets that do not fit
// the 32-bit fields are read from the entry's zip64 extra field. The directory is read once,
// at the first call that needs it. An entry whose data overlaps an earlier entry's (in the
// order of their place in the archive) is damaged: its size and data give kBadArchive, so that
// no byte of the archive is unpacked twice.
class CZipReader {
public:
    static constexpr int kNotFound = -100;
    static constexpr int kNoName = -102;
    static constexpr int kNoArchive = -103;
    static constexpr int kBadArchive = -103;

    explicit CZipReader(const QString& path);
    ~CZipReader();

    CZipReader(const CZipReader&) = delete;
    CZipReader& operator=(const CZipReader&) = delete;

    bool IsOpen() const { return m_zip != nullptr; }

    // The number of entries, with their names in archive order in the list (cleared first).
    int GetFileNames(QStringList& names);
    // The entry's uncompressed size, or a negative error.
    std::int64_t GetFileSize(const QString& name);
    // Reads at most bufferSize bytes of the entry; the number read. A damaged entry read to its
    // end gives an error instead.
    std::int64_t ReadFile(const QString& name, void* buffer, std::int64_t bufferSize);
    bool HasFile(const QString& name);

private:
    struct EntryInfo {
        QString name;
        std::uint64_t compressedSize = 0;
        std::uint64_t size = 0;
        std::uint64_t localOffset = 0; // of the local header, from the archive's start
        unsigned long method = 0;
        unsigned long flags = 0;
        unsigned long crc = 0;
        bool overlaps = false; // shares bytes with an earlier entry
    };

    int ReadCurrent(EntryInfo& info, bool& usable);
    int ReadCentralRecord(EntryInfo& info);
    void BuildIndex();
    void MarkOverlaps();
    int Locate(const QString& name, EntryInfo& info);
    int Check(const EntryInfo& info) const;
    int CheckSizes(const EntryInfo& info) const;
    std::int64_t ReadData(const EntryInfo& info, char* out, std::int64_t wanted);
    bool ReadAt(std::uint64_t position, void* data, std::size_t size) const;
    bool FindArchiveStart();

    struct Closer {
        void operator()(void* zip) const;
    };
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    std::unique_ptr<void, Closer> m_zip;
    std::unique_ptr<std::FILE, FileCloser> m_file; // the entries' data is read through it
    std::uint64_t m_archiveSize = 0;
    std::uint64_t m_archiveStart = 0; // bytes before the archive (a self-extractor's program)

    // The listed entries in archive order (usable names, the first of each name), found by
    // their case-folded name; the error that ended the directory early, if any.
    bool m_indexed = false;
    int m_indexError = 0; // 0: the whole directory was read
    std::vector<EntryInfo> m_entries;
    QHash<QString, std::size_t> m_byName;
};
