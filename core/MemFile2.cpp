/*
 * Returns the constant path as a QString, converted from Latin-1.
 */
#include "core/MemFile2.h"

QString CMemFile2::GetFilePath() const
{
    return QString::fromLatin1(kFilePath);
}
