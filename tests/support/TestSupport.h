#pragma once

#include <QString>
#include <cstdlib>

namespace testsupport {

// Root of the source tree (for committed fixtures under tests/data).
inline QString SourceDir()
{
    const char* dir = std::getenv("QUILLARY_SOURCE_DIR");
    return dir ? QString::fromLocal8Bit(dir) : QString();
}

inline QString DataPath(const QString& name)
{
    return SourceDir() + QStringLiteral("/tests/data/") + name;
}

} // namespace testsupport
