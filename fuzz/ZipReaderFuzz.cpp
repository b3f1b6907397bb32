// Feeds arbitrary bytes to the zip reader as an archive file: list, size, read and look up
// every entry. The reader must never crash or allocate beyond what the archive can hold.
#include "util/ZipReader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One temporary archive file per process, removed at exit.
class ScratchFile {
public:
    ScratchFile()
    {
        const char* dir = std::getenv("TMPDIR");
        m_path = std::string(dir && *dir ? dir : "/tmp") + "/zip-fuzz-XXXXXX";
        const int fd = mkstemp(m_path.data());
        if (fd >= 0)
            close(fd);
        else
            m_path.clear();
    }
    ~ScratchFile()
    {
        if (!m_path.empty())
            unlink(m_path.c_str());
    }
    bool Write(const uint8_t* data, size_t size) const
    {
        std::FILE* file = m_path.empty() ? nullptr : std::fopen(m_path.c_str(), "wb");
        if (!file)
            return false;
        const bool ok = std::fwrite(data, 1, size, file) == size;
        return std::fclose(file) == 0 && ok;
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const ScratchFile scratch;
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
