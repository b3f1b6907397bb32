/*
 * Writes and reads the header that stands before the project data, and turns version numbers into
 * text and back. Reading checks the magic, then the version range, and asks the user about old
 * files before going on; each refusal leaves by an exception.
 */
#include "core/DocHeader.h"

#include "core/Archive.h"
#include "core/ArchiveFile.h"
#include "core/DialogServices.h"
#include "util/UiText.h"

#include <charconv>

namespace {

constexpr unsigned kOldFileQuestionText = 10274;

} // namespace

QString FormatVersionText(double version)
{
    return QString::number(version, 'f', 2);
}

double ParseVersionText(const QString& text)
{
    QByteArray digits = text.toLatin1();
    for (char& ch : digits) {
        if (ch < '0' || ch > '9')
            ch = '.';
    }
    double value = 0.0;
    // from_chars ignores the locale and stops at the second dot: "18,00" has become "18.00" and
    // gives 18, while "1.2.3" gives 1.2.
    const auto result = std::from_chars(digits.constData(), digits.constData() + digits.size(), value,
                                        std::chars_format::fixed);
    return result.ec == std::errc() ? value : 0.0;
}

QString SavingFolderOf(const QString& filePath)
{
    // Without a separator both searches give -1, so left(0) returns an empty folder.
    const qsizetype slash = std::max(filePath.lastIndexOf(QLatin1Char('/')), filePath.lastIndexOf(QLatin1Char('\\')));
    return filePath.left(slash + 1);
}

void WriteDocHeader(CArchive& ar, bool packaged)
{
    ar.WriteUInt32(kDocMagic);
    ar.WriteString(FormatVersionText(kProjectVersion));
    ar.WriteString(SavingFolderOf(ar.GetFile().GetFilePath()));
    ar.WriteInt32(packaged ? 1 : 0);
}

CDocHeader ReadDocHeader(CArchive& ar, bool* loadAccepted)
{
    if (ar.ReadUInt32() != kDocMagic)
        throw CArchiveException(CArchiveException::badIndex);
    CDocHeader header;
    header.version = ParseVersionText(ar.ReadString());
    // Text without a number parses to 0 and is refused here too.
    if (!(header.version > 0.0 && header.version <= kProjectVersion))
        throw CArchiveException(CArchiveException::badSchema);
    if (header.version < kFirstHeaderFolderVersion) {
        if (AskYesNo(QStringLiteral("WarnOldOVT"), LoadUiText(kOldFileQuestionText), QString(), QString(), true)
            == kIdNo) {
            if (loadAccepted)
                *loadAccepted = false;
            throw CArchiveException(CArchiveException::none);
        }
        // These files have no further header fields, so the next bytes already belong to the
        // project.
        return header;
    }
    header.savedFolder = ar.ReadString();
    header.packaged = ar.ReadInt32() != 0;
    return header;
}
