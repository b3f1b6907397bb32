// Feeds arbitrary bytes to the zip reader as an archive file: list, size, read and look up
// every entry. The reader must never crash or allocate beyond what the archive can hold.
#include "ScratchFile.h"
#include "util/ZipReader.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const ScratchFile scratch("zip-fuzz");
    if (!scratch.Write(data, size))
        return 0;

    CZipReader reader(QString::fromStdString(scratch.Path()));
    QStringList names;
    reader.GetFileNames(names);
    names << QStringLiteral("missing") << QStringLiteral("../x") << QString();
    for (const QString& name : names) {
        reader.HasFile(name);
        const std::int64_t entrySize = reader.GetFileSize(name);
        if (entrySize < 0)
            continue;
        // Deflate expands at most about 1032 times: a larger declared size must not get through.
        if (static_cast<std::uint64_t>(entrySize) > static_cast<std::uint64_t>(size) * 1032 + 64)
            std::abort();
        std::vector<char> buffer(static_cast<size_t>(entrySize) + 1);
        const std::int64_t got = reader.ReadFile(name, buffer.data(), static_cast<std::int64_t>(buffer.size()));
        if (got > entrySize)
            std::abort();
    }
    return 0;
}
