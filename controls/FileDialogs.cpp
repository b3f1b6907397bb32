/*
 * Runs the open, save and folder dialogs and returns the chosen paths. The Ask helpers turn lists
 * of types into name filters and call the local RunFileDialog, which sets up a QFileDialog, picks
 * its start folder, runs it and remembers where the choice was made. CDlgFolder does the like for
 * folders, with virtual steps that a subclass can replace. Both ways end in Run, which shows the
 * dialog or passes it to an installed function. That function and the remembered folders are
 * statics, shared between dialogs for the life of the process.
 */
#include "controls/FileDialogs.h"

#include "platform/Shell.h"
#include "util/AppContext.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QLabel>
#include <QSortFilterProxyModel>

namespace {

// The values index the array in Remembered, so a further kind needs another slot there.
enum class Kind { Open, Save, Folder };

controls::FileDialogExec& ExecHook()
{
    static controls::FileDialogExec hook;
    return hook;
}

// The folder last chosen in a dialog of the kind in this session.
QString& Remembered(Kind kind)
{
    static QString folders[3];
    return folders[static_cast<int>(kind)];
}

// Takes the first that is not empty: the folder given, the remembered one, the documents folder,
// the home folder. Whether it exists is not tested here.
QString StartFolder(Kind kind, const QString& initial)
{
    if (!initial.isEmpty())
        return initial;
    if (!Remembered(kind).isEmpty())
        return Remembered(kind);
    const QString documents = platform::GetSpecialFolder(platform::SpecialFolder::Documents);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

void Remember(Kind kind, const QString& folder)
{
    if (!folder.isEmpty())
        Remembered(kind) = folder;
}

int Run(QFileDialog& dialog)
{
    const controls::FileDialogExec& hook = ExecHook();
    if (!hook)
        return GetAppContext().RunModalPaused(dialog);
    // Has to be a named object: a temporary would be destroyed before the hook runs.
    CModalPause paused;
    return hook(dialog);
}

// "jpg; 001" gives *.jpg *.001 *.JPG: blanks are trimmed, empty parts skipped, and an extension
// that upper case does not change is listed once.
QStringList Patterns(const QString& extensions)
{
    QStringList lower;
    QStringList upper;
    for (const QString& ext : extensions.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString e = ext.trimmed();
        lower << QStringLiteral("*.") + e;
        if (e.toUpper() != e)
            upper << QStringLiteral("*.") + e.toUpper();
    }
    return lower + upper;
}

// Runs a file dialog; the chosen files and the index of the chosen type, or nothing.
struct Choice {
    QStringList files;
    // Index into the filters the dialog was given; -1 when cancelled or when the dialog reports a
    // filter that is not among them.
    int type = -1;
};

// Folders and the files that can be run.
class ProgramFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        // Without a file system model as the source a row cannot be judged, so it is let through.
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files)
            return true;
        const QFileInfo info(files->filePath(files->index(row, 0, parent)));
        // Folders have to pass too, or the user could not browse into them.
        return info.isDir() || info.isExecutable();
    }
};

Choice RunFileDialog(Kind kind, QFileDialog::FileMode mode, const QStringList& filters, const QString& initial,
                     const QString& fileName = QString(), bool programsOnly = false)
{
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setFileMode(mode);
    dialog.setAcceptMode(kind == Kind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setNameFilters(filters);
    // QFileDialog does not take ownership of a proxy model, so the dialog is made its parent and
    // deletes it.
    if (programsOnly)
        dialog.setProxyModel(new ProgramFilter(&dialog));
    dialog.setDirectory(StartFolder(kind, initial));
    if (!fileName.isEmpty())
        dialog.selectFile(fileName);
    // A cancelled dialog returns before Remember, which leaves the remembered folder as it was.
    if (Run(dialog) != QDialog::Accepted)
        return {};
    Choice choice{dialog.selectedFiles(), int(filters.indexOf(dialog.selectedNameFilter()))};
    if (!choice.files.isEmpty())
        Remember(kind, QFileInfo(choice.files.first()).absolutePath());
    return choice;
}

} // namespace

namespace controls {

QStringList FileTypeFilters(const QStringList& extensions, const QStringList& descriptions, bool allFiles)
{
    // Filter i belongs to type i, and "All Files" comes after them, so the index of the chosen
    // filter can be used on the caller's lists. A missing description becomes empty through
    // value(). Both texts go into one arg call, so a "%2" inside a description is not replaced.
    QStringList filters;
    for (qsizetype i = 0; i < extensions.size(); ++i)
        filters << QStringLiteral("%1 (%2)").arg(descriptions.value(i), Patterns(extensions[i]).join(QLatin1Char(' ')));
    if (allFiles)
        filters << QStringLiteral("All Files (*)");
    return filters;
}

QString WithDefaultExtension(const QString& path, const QString& defaultExtension)
{
    // suffix() is the part after the last dot: with "gz", "a.tar.gz" stays as it is; with "jpg",
    // "photo.png" becomes "photo.png.jpg".
    if (defaultExtension.isEmpty() || QFileInfo(path).suffix().compare(defaultExtension, Qt::CaseInsensitive) == 0)
        return path;
    return path + QLatin1Char('.') + defaultExtension;
}

int RunFileDialog(QFileDialog& dialog)
{
    return Run(dialog);
}

FileDialogExec SetFileDialogExec(FileDialogExec exec)
{
    // Moving leaves the stored function in an unspecified state; the assignment that follows
    // settles it.
    FileDialogExec previous = std::move(ExecHook());
    ExecHook() = std::move(exec);
    return previous;
}

} // namespace controls

// ---- CDlgFolder ----

// The folder dialog: asks the picker before accepting a name that is no folder.
class CDlgFolder::FolderDialog : public QFileDialog {
public:
    FolderDialog(CDlgFolder& picker, QWidget* parent) : QFileDialog(parent), m_picker(picker) {}

    void accept() override
    {
        const QStringList files = selectedFiles();
        const QString typed = files.value(0);
        if (!QFileInfo(typed).isDir()) {
            // Non-zero keeps the dialog open for another try; 0 closes it as cancelled.
            if (m_picker.OnValidateFailed(typed))
                return;
            reject();
            return;
        }
        QFileDialog::accept();
    }

private:
    CDlgFolder& m_picker;
};

CDlgFolder::CDlgFolder(const QString& title, const QString& initialFolder, QWidget* owner, unsigned flags)
    : m_title(title), m_initial(initialFolder), m_owner(owner), m_flags(flags)
{
}

int CDlgFolder::DoModal()
{
    FolderDialog dialog(*this, m_owner ? m_owner : QApplication::activeWindow());
    dialog.setWindowTitle(m_title);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // The caller's initial folder is left to OnInitialized; when that does not apply it, the
    // folder set here stands.
    dialog.setDirectory(StartFolder(Kind::Folder, QString()));
    // Set before OnInitialized, which works through this pointer.
    m_dialog = &dialog;
    if (m_flags & BIF_STATUSTEXT) {
        // a status line of our own needs Qt's own dialog
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        m_status = new QLabel(&dialog);
        // Puts the label in a new row below the others, across the full width: in a grid of 4 rows
        // it becomes row 4, counted from 0.
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(m_status, grid->rowCount(), 0, 1, grid->columnCount());
        QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog, [this](const QString& path) { OnSelChanged(path); });
    }
    OnInitialized();
    const int result = Run(dialog);
    // The dialog and its label are destroyed on return, so both pointers are cleared on either
    // outcome.
    m_dialog = nullptr;
    m_status = nullptr;
    // After a cancel m_path still holds the result of an earlier run, so callers should go by the
    // return value.
    if (result != QDialog::Accepted)
        return -1;
    m_path = QDir::cleanPath(dialog.selectedFiles().value(0));
    // Remembers the chosen folder itself, where the file dialogs remember the folder that holds
    // the file.
    Remember(Kind::Folder, m_path);
    return 1;
}

void CDlgFolder::OnInitialized()
{
    if (m_dialog && !m_initial.isEmpty() && QFileInfo(m_initial).isDir())
        m_dialog->setDirectory(m_initial);
}

void CDlgFolder::OnSelChanged(const QString& path)
{
    if (m_status && (m_flags & BIF_STATUSTEXT) && !path.isEmpty())
        m_status->setText(QDir::toNativeSeparators(path));
}

int CDlgFolder::OnValidateFailed(const QString&)
{
    QApplication::beep();
    return 1;
}

// ---- open and save helpers ----

QString AskOpenFile(const QStringList& extensions, const QStringList& descriptions, bool allFiles,
                    const QString& initialFolder)
{
    // value(0) of an empty list is an empty string, which is how a cancel reaches the caller.
    return RunFileDialog(Kind::Open, QFileDialog::ExistingFile,
                         controls::FileTypeFilters(extensions, descriptions, allFiles), initialFolder)
        .files.value(0);
}

QString AskOpenFileOfType(const QString& extensions, const QString& description, bool allFiles,
                          const QString& initialFolder)
{
    return AskOpenFile(QStringList{extensions}, QStringList{description}, allFiles, initialFolder);
}

QString AskOpenProgram(const QString& description, const QString& initialFolder)
{
    const QString path = RunFileDialog(Kind::Open, QFileDialog::ExistingFile, {description + QStringLiteral(" (*)")},
                                       initialFolder, QString(), true)
                             .files.value(0);
    const QFileInfo info(path);
    // The proxy only narrows what is listed, so the result is tested again. A cancel gives an
    // empty path, which is no file and so also ends as empty.
    return info.isFile() && info.isExecutable() ? path : QString();
}

int AskOpenFiles(const QStringList& extensions, const QStringList& descriptions, QStringList& paths, bool allFiles,
                 const QString& initialFolder)
{
    paths.clear();
    paths = RunFileDialog(Kind::Open, QFileDialog::ExistingFiles,
                          controls::FileTypeFilters(extensions, descriptions, allFiles), initialFolder)
                .files;
    return int(paths.size());
}

QString AskSaveFile(const QStringList& extensions, const QStringList& descriptions,
                    const QStringList& defaultExtensions, const QString& initialFolder, const QString& fileName)
{
    const Choice choice = RunFileDialog(Kind::Save, QFileDialog::AnyFile,
                                        controls::FileTypeFilters(extensions, descriptions, false), initialFolder,
                                        fileName);
    const QString path = choice.files.value(0);
    // Without a known type there is no extension to look up. With types jpg and png, type 1 chosen
    // and "scan" typed, the result is "scan.png"; when the list of defaults is too short, value()
    // is empty and the path stays unchanged.
    if (path.isEmpty() || choice.type < 0)
        return path;
    return controls::WithDefaultExtension(path, defaultExtensions.value(choice.type));
}

QString AskSaveFileOfType(const QString& extensions, const QString& description, const QString& defaultExtension,
                          const QString& initialFolder)
{
    return AskSaveFile(QStringList{extensions}, QStringList{description},
                       defaultExtension.isEmpty() ? QStringList() : QStringList{defaultExtension}, initialFolder);
}
