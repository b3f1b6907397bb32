#pragma once
// The folder picker and the open and save helpers of the control library, over Qt's file
// dialogs. File types come as parallel lists of extension lists ("jpg;jpeg") and
// descriptions ("Pictures"); every extension also matches in upper case, so that
// HOLIDAY.JPG shows among the pictures where the dialog compares names case-sensitively.
// There is no limit on the length of a path or on the number of files chosen.
//
// Without an initial folder a dialog starts in the folder last chosen in a dialog of its
// kind (open, save or folder) in this session, else in the user's documents folder.
#include <QString>
#include <QStringList>

#include <functional>

class QFileDialog;
class QLabel;
class QWidget;

namespace controls {

// Qt name filters of the types ("Pictures (*.jpg *.jpeg *.JPG *.JPEG)"), with
// "All Files (*)" last when asked.
QStringList FileTypeFilters(const QStringList& extensions, const QStringList& descriptions, bool allFiles);
// The path with "." and the default extension appended when its extension differs (ignoring
// case) from it, a path without an extension included.
QString WithDefaultExtension(const QString& path, const QString& defaultExtension);

// Runs a configured dialog modally and returns its result (QDialog::Accepted or
// Rejected). Tests and callers' tests install one that inspects the dialog, selects
// files and accepts it without showing anything; an empty function restores exec().
// Returns the function that was installed before.
using FileDialogExec = std::function<int(QFileDialog&)>;
FileDialogExec SetFileDialogExec(FileDialogExec exec);
// Runs a file dialog built elsewhere the way the helpers here run theirs (through the
// installed function, with the previews paused).
int RunFileDialog(QFileDialog& dialog);

} // namespace controls

// Browse flags of the folder picker.
enum FolderBrowseFlag : unsigned {
    BIF_RETURNONLYFSDIRS = 0x1,
    BIF_STATUSTEXT = 0x4,
    BIF_EDITBOX = 0x10,
    BIF_NEWDIALOGSTYLE = 0x40,
};

class CDlgFolder {
public:
    CDlgFolder(const QString& title = QString(), const QString& initialFolder = QString(), QWidget* owner = nullptr,
               unsigned flags = BIF_RETURNONLYFSDIRS);
    virtual ~CDlgFolder() = default;
    CDlgFolder(const CDlgFolder&) = delete;
    CDlgFolder& operator=(const CDlgFolder&) = delete;

    // 1 when a folder was chosen, -1 when the user cancelled. (Every folder here has a
    // file-system path, so the result 2 of a folder without one never occurs.)
    virtual int DoModal();
    QString GetFolderPath() const { return m_path; }

    // The dialog while DoModal runs, else null.
    QFileDialog* Dialog() const { return m_dialog; }
    // The status line (with BIF_STATUSTEXT) while DoModal runs, else null.
    QLabel* StatusLine() const { return m_status; }

protected:
    // Selects the initial folder when it exists.
    virtual void OnInitialized();
    // Shows the selected folder as the status text (with BIF_STATUSTEXT).
    virtual void OnSelChanged(const QString& path);
    // The typed name is no folder: beeps and returns 1 to keep the picker open.
    virtual int OnValidateFailed(const QString& typed);

private:
    class FolderDialog;

    QString m_title;
    QString m_initial;
    QWidget* m_owner;
    unsigned m_flags;
    QString m_path;
    QFileDialog* m_dialog = nullptr;
    QLabel* m_status = nullptr;
};

// The chosen file, empty when cancelled. The file must exist.
QString AskOpenFile(const QStringList& extensions, const QStringList& descriptions, bool allFiles = true,
                    const QString& initialFolder = QString());
QString AskOpenFileOfType(const QString& extensions, const QString& description, bool allFiles = true,
                          const QString& initialFolder = QString());
// A program to run: the dialog lists folders and executable files whatever their names
// (programs here carry no extension). The program chosen, empty when cancelled or when the
// file chosen is no executable file.
QString AskOpenProgram(const QString& description, const QString& initialFolder = QString());
// The number of files chosen into paths (emptied first), 0 when cancelled.
int AskOpenFiles(const QStringList& extensions, const QStringList& descriptions, QStringList& paths,
                 bool allFiles = true, const QString& initialFolder = QString());
// The file to save, empty when cancelled; asks before overwriting. With default
// extensions (one per type), the chosen type's is appended when the name lacks it. A
// file name, when given, is suggested in the dialog.
QString AskSaveFile(const QStringList& extensions, const QStringList& descriptions,
                    const QStringList& defaultExtensions = QStringList(), const QString& initialFolder = QString(),
                    const QString& fileName = QString());
QString AskSaveFileOfType(const QString& extensions, const QString& description,
                          const QString& defaultExtension = QString(), const QString& initialFolder = QString());
