#pragma once
// One temporary file per fuzz process for targets that read from a path; removed at exit.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

class ScratchFile {
public:
    explicit ScratchFile(const char* prefix)
    {
        const char* dir = std::getenv("TMPDIR");
        m_path = std::string(dir && *dir ? dir : "/tmp") + "/" + prefix + "-XXXXXX";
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
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    bool Write(const uint8_t* data, size_t size) const
    {
        std::FILE* file = m_path.empty() ? nullptr : std::fopen(m_path.c_str(), "wb");
        if (!file)
            return false;
        const bool ok = size == 0 || std::fwrite(data, 1, size, file) == size; // an empty input may come as null
        return std::fclose(file) == 0 && ok;
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};
