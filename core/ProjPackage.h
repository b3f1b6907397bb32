#pragma once
// Project packages: a zip of stored entries holding the project stream at the root and a
// copy of every readable media file under "Files/", the stream naming each media file
// "Z:\Files\<entry>" so that it resolves wherever the package is unpacked. Also the import
// of albums from another project file.
#include "core/Archive.h"
#include "core/DocHeader.h"
#include "core/ProjPath.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>

class CArchiveFile;
class CProject;

// Root and media folder of the paths in a package stream (kept literally in the format).
inline constexpr char kPackageRoot[] = "Z:\\";
inline constexpr char kPackageFilesFolder[] = "Files\\";

// UI texts of packages.
inline constexpr unsigned kTextProjectFileType = 10161; // project files in the import browser
inline constexpr unsigned kTextPackageFileType = 10164; // the package save dialog's file type
inline constexpr unsigned kTextUntitled = 10265;        // name of an untitled project
inline constexpr unsigned kTextPackageFailed = 10273;   // "%s": the package path
inline constexpr unsigned kTextImportFailed = 10412;    // "%s": the project path
inline constexpr unsigned kTextChooseAlbumPrompt = 10413;
inline constexpr unsigned kTextChooseAlbumTitle = 10414;
inline constexpr unsigned kTextClipShowFileType = 10512;

// The path without a leading "Z:\" (a package path turned into its entry name).
QString StripPackageRoot(const QString& path);

// Media path -> entry name while one package is written. Entry names are the file-name
// parts of the paths, unique without regard to case: a taken name becomes "%s_%d.%s"
// (stem, counter from 0, extension).
class CPackageMap {
public:
    // Gives the media path its entry name (once) and returns it.
    QString AddMedia(const QString& path);
    // "Z:\Files\" and the path's entry name, or its file-name part when it has none; an
    // empty path stays empty.
    QString GetPackagedPath(const QString& path) const;
    // Media path -> entry name, in path order.
    const QMap<QString, QString>& Entries() const { return m_entries; }
    void Clear();

private:
    QString UniqueName(const QString& name) const;

    QMap<QString, QString> m_entries;
    QSet<QString> m_taken; // lower-cased entry names
};

// The document side of a project stream written or read outside the main document: the
// header it read, the package map while a package stream is written, the media it found
// missing (kept as stored: no search runs).
class CStreamDocument : public IArchiveDocument {
public:
    explicit CStreamDocument(const CPackageMap* packageMap = nullptr) : m_packageMap(packageMap) {}

    double GetLoadingVersion() const override { return m_header.version; }
    bool IsPackaged() const override { return m_header.packaged; }
    QString GetSavedFolder() const override { return m_header.savedFolder; }
    QString GetPackagedPath(const QString& path) override;
    bool LookupReplacement(const QString& path, QString& replacement) const override;
    void AddMissingMedia(const QString& path) override { m_missing.AddMissing(path); }

    const CDocHeader& Header() const { return m_header; }
    const CReplaceMap& Missing() const { return m_missing; }

    // The header and the project, every media path a package path.
    QByteArray WritePackaged(CProject& project);
    // Reads the header (asking before an old file is opened) and the project; the
    // archive's exceptions on a bad stream (cause none when the user declined).
    void Read(CArchiveFile& file, CProject& project);

private:
    const CPackageMap* m_packageMap;
    CDocHeader m_header;
    CReplaceMap m_missing;
};

// Writes a package of the project to a path the user chooses: media files under unique
// names, then the project entry (the file-name part of the document path, or the untitled
// name + ".ovt"). The package is written beside its final place and takes that place only
// when complete; on any failure nothing is left and the user is told. True when written.
bool SaveProjectPackage(CProject& project, const QString& documentPath, const QString& extension,
                        const QString& typeText);
// The writing itself, to a path already chosen (no message).
bool WriteProjectPackage(CProject& project, const QString& documentPath, const QString& packagePath);

// A project file chosen in the user's project folder; empty when cancelled.
QString AskProjectFileToImport();
// Copies albums of another project file into the project, each into a new group named like
// its old group, after the user chose them; the number imported. A file that cannot be
// opened or is empty is reported; a damaged one imports nothing silently.
int ImportAlbumsFromFile(CProject& project, const QString& path);
// Asks for the file, then ImportAlbumsFromFile.
int ImportAlbums(CProject& project);

