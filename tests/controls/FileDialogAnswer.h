#pragma once
// Answers the file and folder dialogs a window opens while it lives.
#include "controls/FileDialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QString>

namespace filedialogtest {

// Every file or folder dialog opened meanwhile is answered with the path, whatever is there
// (the dialog's own checks of a choice are not run: they would stop at a message box).
class FileDialogAnswer {
public:
    explicit FileDialogAnswer(const QString& path)
    {
        m_previous = controls::SetFileDialogExec([path](QFileDialog& dialog) {
            dialog.selectFile(path);
            return int(QDialog::Accepted);
        });
    }
    ~FileDialogAnswer() { controls::SetFileDialogExec(m_previous); }
    FileDialogAnswer(const FileDialogAnswer&) = delete;
    FileDialogAnswer& operator=(const FileDialogAnswer&) = delete;

private:
    controls::FileDialogExec m_previous;
};

} // namespace filedialogtest
