#pragma once
// A list whose items stand for files: the Edit commands Copy, Cut, Paste and Select All
// with their enable rules, exchanging file lists with the desktop's clipboard (file URLs,
// as file managers put them there), and a prompt in the middle while the list is empty.
// Subclasses give the items' paths, take pasted files and delete cut items.
#include "controls/CtrlList.h"

#include <QStringList>

class QMimeData;

class CCtrlListFile : public CCtrlList {
    Q_OBJECT
public:
    // The Edit command numbers.
    static constexpr int kCopy = 57634;
    static constexpr int kCut = 57635;
    static constexpr int kPaste = 57637;
    static constexpr int kSelectAll = 57642;

    explicit CCtrlListFile(QWidget* parent = nullptr);

    // The text shown while the list is empty (none: nothing).
    void SetPrompt(const QString& prompt);
    const QString& GetPrompt() const { return m_prompt; }

    virtual void CopyToClipboard();
    virtual void Paste();
    virtual void CutToClipboard();
    virtual void SelectAll();
    virtual bool OnUpdateCopy() const;
    virtual bool OnUpdatePaste() const;
    virtual bool OnUpdateSelectAll() const;
    // Pasted files, as full paths; the base does nothing.
    virtual void AddFiles(const QStringList& paths);
    // Removes the selected items after a cut; the base does nothing.
    virtual void DeleteSelected();
    // The item's full path; the base gives the item's text. False when there is none.
    virtual bool GetItemPath(int item, QString& path) const;

    // Runs an Edit command when its rule enables it; false for other numbers or when
    // disabled.
    bool RunEditCommand(int command);
    bool IsCommandEnabled(int command) const;

    // The clipboard form of a file list, and the local files of one (other addresses are
    // left out).
    static QMimeData* MakeFileListData(const QStringList& paths);
    static QStringList LocalFiles(const QMimeData* data);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_prompt;
};
