#pragma once
// The clip-show open dialog: the open dialog for clip-show packages with a Library button
// under Cancel. The button lists the clip shows installed for this user (section
// "ClipShows" of the settings: display name -> package path) in a menu; choosing one opens
// its file as if it had been typed and confirmed.
#include <QString>
#include <QStringList>

#include <memory>

class QFileDialog;
class QMenu;
class QPushButton;
class QWidget;

class CFileDialogTmpl {
public:
    static constexpr int kIdLibrary = 4711;
    static constexpr int kFirstCommand = 1024;

    // filter: "Description (*.ovk)|*.ovk||" pairs of description and patterns.
    explicit CFileDialogTmpl(const QString& filter, QWidget* parent = nullptr);
    ~CFileDialogTmpl();
    CFileDialogTmpl(const CFileDialogTmpl&) = delete;
    CFileDialogTmpl& operator=(const CFileDialogTmpl&) = delete;

    // Runs the dialog (through the control library's dialog hook); QDialog::Accepted when a
    // file was chosen.
    int DoModal();
    QString GetPathName() const { return m_path; }

    // The installed clip shows in the settings' order, and the file of one.
    const QStringList& Names() const { return m_names; }
    QString FileOf(const QString& name) const;
    // The library menu: one entry per clip show (commands from 1024), or one greyed entry.
    std::unique_ptr<QMenu> BuildMenu() const;
    // Opens the clip show of that entry; false (the dialog stays) when its file is gone.
    bool ChooseEntry(int index);

    QFileDialog& Dialog() const { return *m_dialog; }
    QPushButton* LibraryButton() const { return m_library; }

private:
    std::unique_ptr<QFileDialog> m_dialog;
    QPushButton* m_library = nullptr;
    QStringList m_names;
    QStringList m_files;
    QString m_path;
};
