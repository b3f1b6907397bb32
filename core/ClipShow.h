#pragma once
// Clip shows: a ready-made album packed with its media into an ".ovk" package (the project
// package layout). Opened as a template, its album is shown and rendered straight from the
// package through IAssetLoader; sounds and videos are extracted into a private temporary
// folder that is removed when the clip show closes. A package from outside is untrusted:
// entry sizes are capped before anything is allocated, and plug-in libraries inside it are
// never extracted.
#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class CAlbum;
class CSlide;
class CZipReader;
class QTemporaryDir;

// Loads a named entry of an open clip-show package; the frame sources and directors read
// packaged media through it. Callable from any thread.
class IAssetLoader {
public:
    virtual ~IAssetLoader() = default;
    // The entry's bytes; false when there is no such entry or it is empty or unreadable.
    virtual bool LoadEntry(const QString& name, QByteArray& data) = 0;
};

// What the media of a package may take once unpacked into one folder: at most
// kMaxUnpackedBytes in all, and never more than the folder's disk has free beyond a margin.
class CUnpackBudget {
public:
    static constexpr std::int64_t kMaxUnpackedBytes = std::int64_t(4) << 30;
    static constexpr std::int64_t kKeepFreeBytes = std::int64_t(64) << 20;

    // Whether that many more bytes may be unpacked into the folder (or, before it exists, the
    // nearest folder above it).
    bool Fits(const QString& folder, std::int64_t bytes) const;
    void Add(std::int64_t bytes) { m_used += bytes; }

private:
    std::int64_t m_used = 0;
};

// The open package of a clip show: entry reads and extraction, serialised by one lock
// (the zip reader keeps one current entry). Entry names are matched with '/' for '\'.
class CPackageAssets : public IAssetLoader {
public:
    // Entries larger than this are neither loaded nor extracted.
    static constexpr std::int64_t kMaxEntryBytes = std::int64_t(1) << 30;
    // Entries with these extensions (plug-in libraries) are never extracted.
    static constexpr const char* kLibraryExtensions = "dll;so";

    explicit CPackageAssets(const QString& packagePath);
    // Deletes every extracted file and the private folder.
    ~CPackageAssets() override;
    CPackageAssets(const CPackageAssets&) = delete;
    CPackageAssets& operator=(const CPackageAssets&) = delete;

    bool IsOpen() const;
    QStringList GetEntryNames();
    // The entry's size; none when the entry is missing or the archive cannot say.
    std::optional<std::int64_t> GetEntrySize(const QString& name);
    bool HasEntry(const QString& name);
    bool LoadEntry(const QString& name, QByteArray& data) override;
    // A file holding a copy of the entry in the private folder (written once per entry);
    // empty when the entry is missing, empty, too large, a library or cannot be written, or
    // when it does not fit the private folder's budget (noRoom is then set).
    QString ExtractEntry(const QString& name, bool* noRoom = nullptr);
    bool IsExtracted(const QString& name) const;
    // Whether entries of these sizes, not yet extracted, fit the private folder's budget.
    bool FitsTempFolder(std::int64_t bytes) const;
    // The private folder, or the folder it will be made in.
    QString GetTempFolderOrParent() const;
    // The private folder; empty until something was extracted.
    QString GetTempFolder() const;

private:
    bool ReadLocked(const QString& name, QByteArray& data);
    QString UniqueFileName(const QString& name) const;

    mutable std::mutex m_lock;
    std::unique_ptr<CZipReader> m_reader;
    std::unique_ptr<QTemporaryDir> m_tempDir;
    CUnpackBudget m_budget;
    QMap<QString, QString> m_extracted; // entry name -> extracted file
    QSet<QString> m_fileNames;          // lower-cased names of the extracted files
};

// An open clip show: the package, a copy of its first album whose media paths are entry
// names ("Files\<name>"), and the user's replacements of those media.
class CProjTmpl : public IAssetLoader {
public:
    // Extensions of the entries copied into files when the album is taken over.
    static constexpr const char* kExtractExtensions = "mp3;wav;mpa;mp2;m2a;mp4;m4v;mov;mpg;3gp";

    CProjTmpl();
    ~CProjTmpl() override;
    CProjTmpl(const CProjTmpl&) = delete;
    CProjTmpl& operator=(const CProjTmpl&) = delete;

    // Opens the clip show (closing the previous one); false leaves the object closed.
    bool Open(const QString& path);
    // Drops the package and the album; deletes the extracted files and their folder.
    void Close();
    bool IsOpen() const { return m_album != nullptr; }
    const QString& GetPackagePath() const { return m_packagePath; }
    const CAlbum* GetAlbum() const { return m_album.get(); }

    bool LoadEntry(const QString& name, QByteArray& data) override;
    QString ExtractEntry(const QString& name);
    // The entry's size; none when the entry is missing or unreadable.
    std::optional<std::int64_t> GetEntrySize(const QString& name);
    // The private folder of the extracted files; empty until something was extracted.
    QString GetTempFolder() const;
    // The private folder, or the folder it will be made in.
    QString GetTempFolderOrParent() const;

    // The replacement of a media path of the album; empty when none.
    QString GetEntryName(const QString& path) const;
    // Sets the replacement; a null value removes it.
    void SetEntryName(const QString& path, const QString* value);

    // Appends each distinct media path of the album, with mapped its replacement where set.
    void ListMediaFiles(QStringList& list, bool mapped) const;
    // Appends the media paths without a replacement, and those whose replacement is an
    // entry of the package.
    void ListAvailableFiles(QStringList& list);
    // Copies the album into the target (which keeps its group), applies the replacements and,
    // with extract, replaces sound and video entries by extracted files. False when those
    // entries together do not fit the private folder's budget: none of them is extracted.
    bool CopyAlbumTo(CAlbum& target, bool extract);
    // Gives the n-th slide with several items (from 0) a new rendered video, keeping its
    // sound where the user replaced it.
    void SetRenderedVideo(int n, const QString& videoPath);

    // Saves the slides as a clip show package in a file the user chooses; true when written.
    static bool SaveClipShow(const std::vector<const CSlide*>& slides);
    // The same package written to a path already chosen (no message).
    static bool WriteClipShow(const std::vector<const CSlide*>& slides, const QString& packagePath);

private:
    std::unique_ptr<CPackageAssets> m_assets;
    QString m_packagePath;
    std::unique_ptr<CAlbum> m_album;
    QMap<QString, QString> m_entryMap; // media path of the album -> replacement
};
