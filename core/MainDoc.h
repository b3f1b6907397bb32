#pragma once
// The application's document: owns the project, reads and writes the project file (a
// save writes a temporary file beside the old one and renames it over it), runs the
// steps after a read (missing-media search, album choice), listens to the project and
// keeps a snapshot undo history of the whole document.
#include "core/Archive.h"
#include "core/ExtUndo.h"
#include "core/ProjItem.h"
#include "core/ProjPath.h"
#include "core/Project.h"
#include "util/FileStamp.h"

#include <QMap>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// A view of the document: told to refresh with a hint and a hint object (the sender or the
// changed object, not owned, may be null) by another view or the document (sender null).
class IDocumentView {
public:
    virtual ~IDocumentView() = default;
    virtual void OnDocumentUpdate(IDocumentView* sender, int hint, void* hintObject) = 0;
};

// What the document asks of the user interface (the shell implements it; tests fake it).
class IDocumentPrompts {
public:
    enum SaveAnswer { saveYes, saveNo, saveCancel };
    enum OverwriteAnswer { overwriteYes, overwriteSaveAs, overwriteCancel };

    virtual ~IDocumentPrompts() = default;
    // Shows a failed open or save.
    virtual void ReportError(const QString& text) = 0;
    // The question whether to save a modified document.
    virtual SaveAnswer AskSaveChanges(const QString& text) = 0;
    // The file to save an untitled document to; empty when the user cancels.
    virtual QString ChooseSavePath(const QString& title) = 0;
    // The question what to do with a project file that another program changed since the
    // document read or last saved it: overwrite it, save under another name, or not save.
    // Prompts that cannot ask (the program is ending) answer overwriteCancel.
    virtual OverwriteAnswer AskOverwriteChanged(const QString& text)
    {
        (void)text;
        return overwriteCancel;
    }
};

class CMainDoc : public CExtUndo, public IProjectListener, public IArchiveDocument {
public:
    // View update hints.
    static constexpr int kHintAll = 0;
    static constexpr int kHintPathChanged = 8456;

    // registerDoc: the application's document, which becomes the context's current
    // document and project. Temporary documents pass false.
    explicit CMainDoc(bool registerDoc);
    ~CMainDoc() override;

    // An untitled document of one group with one album; the undo history starts from it.
    bool OnNewDocument();
    // Reads the project file. On failure the document stays as it was and, unless the user
    // declined an old file, the failure is reported.
    bool OnOpenDocument(const QString& path);
    // Writes the project file; the old file is replaced only once the new one is complete.
    bool OnSaveDocument(const QString& path);
    // Saves to the path (asking for one when empty) and takes it as the document's path.
    // When the file there is the one the document read or last saved and another program
    // changed it since (size, time or bytes), the prompts are asked first whether to
    // overwrite it, save under another name or not save; without prompts nothing is saved.
    bool DoSave(const QString& path);
    // True when the document may be closed: unchanged, not modified, saved, or the user
    // chose not to save.
    bool SaveModified();

    void SetPathName(const QString& path);
    const QString& GetPathName() const { return m_pathName; }
    // File name of the path, or the untitled name.
    QString GetTitle() const;

    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool modified = true) { m_bModified = modified; }
    // No project change since the document was made new or opened.
    bool IsUnchanged() const { return m_bUnchanged; }

    // Empties the project. The views are told at once (hint 0), while the groups and albums
    // they showed still exist, so that none holds on to them.
    void DeleteContents();
    // A file or an undo snapshot is being read: the project is not whole, and nothing of the
    // user interface reads it (the windows of the read, such as the missing-media search,
    // may be up meanwhile).
    bool IsReading() const { return m_bLoading || m_bRestoring; }
    // Header and project; after a read of a file, the missing-media search and the album
    // choice (never after a snapshot restore).
    void Serialize(CArchive& ar);

    // Command 32938: a ".zip" package of the project; true when written. (This and the
    // import command are defined with the packages.)
    bool OnSavePackage();
    // Command 32936: albums of another project file imported into new groups; the views are
    // refreshed when albums were imported. The number imported.
    int OnImportAlbums();

    // Undo and Redo commands: restore silently, then mark modified and refresh the views.
    // The album that was current stays current when the restored state still holds it;
    // otherwise the state's own current album comes back.
    void OnEditUndo();
    void OnEditRedo();

    // IProjectListener: modified, and a new undo snapshot.
    void OnProjectChanged() override;

    CProject& GetProject() { return m_project; }
    const CProject& GetProject() const { return m_project; }
    // The application's document, or null.
    static CMainDoc* GetActiveDoc();

    void AddView(IDocumentView* view);
    void RemoveView(IDocumentView* view);
    // Tells every view but the sender, in the order they were added. A view removed while
    // the views are told is not told any more.
    void UpdateAllViews(IDocumentView* sender, int hint, void* hintObject = nullptr);
    // Not owned. Without prompts failures are not shown and a modified document that was
    // changed is not closed.
    void SetPrompts(IDocumentPrompts* prompts) { m_prompts = prompts; }

    // IArchiveDocument
    double GetLoadingVersion() const override { return m_version; }
    bool IsPackaged() const override { return m_bPackaged; }
    QString GetSavedFolder() const override { return m_savedFolder; }
    QString GetPackagedPath(const QString& path) override;
    bool LookupReplacement(const QString& path, QString& replacement) const override;
    void AddMissingMedia(const QString& path) override;

    void SetPackaged(bool packaged) { m_bPackaged = packaged; }
    const CReplaceMap& GetReplaceMap() const { return m_replaceMap; }
    // Media path -> entry name, while a package is written.
    QMap<QString, QString>& GetPackageMap() { return m_packageMap; }

    // Reads a project stream from bytes the caller keeps; null when it cannot be read.
    static std::unique_ptr<CMainDoc> LoadDocumentFromMemory(const void* bytes, std::size_t size);

protected:
    void SerializeState(CArchive& ar) override;
    void DeleteState() override { DeleteContents(); }

private:
    bool LoadProjectFile(const QString& path);
    // Writes the project file; the stamp of what was written when wanted.
    bool WriteProjectFile(const QString& path, std::optional<CFileStamp>* written);
    // Whether the file at the path is the one the document read or last saved, changed on
    // disk since.
    bool ChangedOnDisk(const QString& path) const;
    void ReadFrom(CArchiveFile& file);
    void ResolveMissingMedia();
    void ChooseCurrentAlbum();
    void Report(unsigned textId);
    // Undo or Redo through restore, keeping the current album where it can.
    void RestoreStep(bool (CExtUndo::*step)());
    // An album's name across snapshot restores: the serial it had when first seen; an album
    // read back from a snapshot takes the key of the album it was taken from.
    std::uint64_t AlbumKey(const CAlbum& album);
    CAlbum* FindAlbum(std::uint64_t key) const;
    // The keys of the project's albums in project order, after the project in a snapshot.
    void WriteAlbumKeys(CArchive& ar);
    void ReadAlbumKeys(CArchive& ar);

    bool m_bRegistered;
    bool m_bReread = false;
    CProject m_project;
    bool m_bUnchanged = true;
    bool m_bLoadAccepted = true;
    bool m_bPackaged = false;
    QString m_savedFolder;
    double m_version = kProjectVersion;
    CReplaceMap m_replaceMap;
    QMap<QString, QString> m_packageMap;

    bool m_bModified = false;
    QString m_pathName;
    // The file the document last read or saved (absolute path) and what it held then.
    QString m_diskPath;
    std::optional<CFileStamp> m_diskStamp;
    bool m_bLoading = false;   // a file is being read
    bool m_bRestoring = false; // a snapshot is being read
    std::vector<IDocumentView*> m_views;
    IDocumentPrompts* m_prompts = nullptr;
    std::map<std::uint64_t, std::uint64_t> m_albumKeys; // serial -> key
};
