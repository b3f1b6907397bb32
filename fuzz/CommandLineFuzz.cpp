// The command line: the input split at zero bytes into arguments (UTF-8, as the program
// receives them), parsed as at start-up. A burn folder and a project never come together.
#include "app/KestrovaApp.h"

#include <QStringList>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QStringList arguments;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QByteArray& part : bytes.split('\0'))
        arguments.push_back(QString::fromUtf8(part));
    const CCommandLineInfo2 info = CCommandLineInfo2::Parse(arguments);
    if (info.burn && (!info.fileName.isEmpty() || info.shellCommand != CCommandLineInfo2::FileNew))
        std::abort();
    if (!info.burn && info.fileName.isEmpty() != (info.shellCommand == CCommandLineInfo2::FileNew))
        std::abort();
    return 0;
}
