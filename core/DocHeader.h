#pragma once
// The header of a project file: magic, version text, and from version 15 the saving
// folder and the packaged flag. The document writes and reads it before the project.
#include <QString>

#include <cstdint>

class CArchive;

inline constexpr std::uint32_t kDocMagic = 0xCEFABEBAu;
// Files before this version lack the saving folder and the packaged flag, and the user
// is asked before they are opened.
inline constexpr double kFirstHeaderFolderVersion = 15.0;

struct CDocHeader {
    double version = 0.0;
    QString savedFolder;
    bool packaged = false;
};

// Magic, "18.00", the folder of the archive file's path, the packaged flag.
void WriteDocHeader(CArchive& ar, bool packaged);
// Reads the header. Wrong magic: badIndex; a version above the current one (or not a
// positive number): badSchema. A version below 15 asks the "WarnOldOVT" question; when
// the user declines, *loadAccepted is cleared and the read ends with cause none.
CDocHeader ReadDocHeader(CArchive& ar, bool* loadAccepted = nullptr);

// "%.2f" of the version, always with '.'.
QString FormatVersionText(double version);
// Every character but a digit counts as the decimal separator ("18,00" is 18); the
// longest number at the start is taken; 0 when there is none.
double ParseVersionText(const QString& text);
// The path up to and including its last '\' or '/', separators kept as they are.
QString SavingFolderOf(const QString& filePath);
