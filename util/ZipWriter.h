#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

// Writes a zip archive of stored (uncompressed) entries: open the output, queue disk files and
// memory blocks, then Close() writes them all. Entries of 4 GiB or more use zip64.
class C7Zip {
public:
    C7Zip();
    ~C7Zip(); // does not write queued entries

    C7Zip(const C7Zip&) = delete;
    C7Zip& operator=(const C7Zip&) = delete;

    // Writes whatever is queued, then creates (or truncates) the output file.
    bool Open(const QString& path);
    // Queues a disk file; false when it cannot be opened for reading. '\' in the name becomes '/'.
    bool AddFile(const QString& sourcePath, const QString& entryName);
    // Queues a memory block, which is not copied and must stay valid until Close().
    bool AddMemFile(const void* data, std::size_t size, const QString& entryName);
    // Writes the queued entries and closes the output file. With nothing queued the file stays
    // empty. Queued entries are written once.
    bool Close();

private:
    struct Entry {
        QString source; // empty for a memory block
        QString name;
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
    };
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    bool WriteEntries();

    std::unique_ptr<std::FILE, FileCloser> m_output;
    std::vector<Entry> m_entries;
};
