#pragma once
// One fuzz input that stands for a main file and the files beside it: the main file's bytes,
// then for each further file a line "\n--file <name>\n" and its bytes. A name is a plain file
// name (letters, digits, '.', '_' and '-', at most 64 characters); a part with any other name
// is dropped, and so is every part after the first kMaxFiles.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace filebundle {

inline constexpr char kSeparator[] = "\n--file ";
inline constexpr int kMaxFiles = 8;

struct Bundle {
    QByteArray main;
    std::vector<std::pair<QString, QByteArray>> files;
};

inline bool IsPlainName(const QByteArray& name)
{
    if (name.isEmpty() || name.size() > 64 || name == "." || name == "..")
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-'))
            return false;
    return true;
}

inline Bundle Split(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray separator(kSeparator);
    Bundle bundle;
    qsizetype at = bytes.indexOf(separator);
    bundle.main = QByteArray(bytes.constData(), at < 0 ? bytes.size() : at);
    while (at >= 0 && int(bundle.files.size()) < kMaxFiles) {
        const qsizetype nameStart = at + separator.size();
        const qsizetype nameEnd = bytes.indexOf('\n', nameStart);
        if (nameEnd < 0)
            break;
        const qsizetype next = bytes.indexOf(separator, nameEnd + 1);
        const QByteArray name = bytes.mid(nameStart, nameEnd - nameStart);
        if (IsPlainName(name))
            bundle.files.emplace_back(QString::fromLatin1(name),
                                      bytes.mid(nameEnd + 1, (next < 0 ? bytes.size() : next) - nameEnd - 1));
        at = next;
    }
    return bundle;
}

inline QByteArray Join(const Bundle& bundle)
{
    QByteArray bytes = bundle.main;
    for (const auto& [name, file] : bundle.files)
        bytes += QByteArray(kSeparator) + name.toLatin1() + '\n' + file;
    return bytes;
}

inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// Writes the further files into the folder; false when one cannot be written.
inline bool WriteFiles(const Bundle& bundle, const QString& folder)
{
    if (!QDir().mkpath(folder))
        return false;
    for (const auto& [name, file] : bundle.files)
        if (!WriteFile(QDir(folder).filePath(name), file))
            return false;
    return true;
}

} // namespace filebundle
