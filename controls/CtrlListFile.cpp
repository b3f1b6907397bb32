/*
 * Moves file paths between a list's items and the desktop clipboard, and paints a prompt while the
 * list is empty. A key press is mapped to a command number, RunEditCommand checks it against the
 * matching OnUpdate rule, and the command then works through GetItemPath, AddFiles and
 * DeleteSelected, which subclasses can override. Both directions meet in two static helpers:
 * MakeFileListData builds the clipboard form and LocalFiles reads it back, so enabling Paste and
 * pasting apply the same test.
 */
#include "controls/CtrlListFile.h"

#include "util/FontMgr.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTimer>
#include <QUrl>

namespace {

constexpr int kPromptFamily = 5;
constexpr int kPromptPoints = 8;

} // namespace

CCtrlListFile::CCtrlListFile(QWidget* parent) : CCtrlList(parent) {}

void CCtrlListFile::SetPrompt(const QString& prompt)
{
    m_prompt = prompt;
    viewport()->update();
}

QMimeData* CCtrlListFile::MakeFileListData(const QStringList& paths)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    QByteArray copied("copy");
    for (const QString& path : paths) {
        const QUrl url = QUrl::fromLocalFile(path);
        urls << url;
        copied += '\n' + url.toEncoded();
    }
    data->setUrls(urls);
    // File managers of the GNOME family read this form; it says the files were copied.
    data->setData(QStringLiteral("x-special/gnome-copied-files"), copied);
    data->setText(paths.join(QLatin1Char('\n')));
    return data;
}

QStringList CCtrlListFile::LocalFiles(const QMimeData* data)
{
    QStringList files;
    // A null pointer or data without URLs gives an empty list, so callers can pass on whatever the
    // clipboard returns.
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files << url.toLocalFile();
    return files;
}

bool CCtrlListFile::GetItemPath(int item, QString& path) const
{
    path = GetItemText(item, 0);
    return !path.isEmpty();
}

void CCtrlListFile::CopyToClipboard()
{
    QStringList paths;
    // The search starts before the first item and goes on from the last hit, so the paths keep the
    // list's order.
    for (int item = GetNextItem(-1, NextSelected); item >= 0; item = GetNextItem(item, NextSelected)) {
        QString path;
        if (GetItemPath(item, path))
            paths << path;
    }
    if (paths.isEmpty())
        return;
    // The clipboard takes ownership of the data. With no paths this point is not reached and the
    // earlier clipboard content stays.
    QApplication::clipboard()->setMimeData(MakeFileListData(paths));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Override cursors form a stack, so the one pushed above needs exactly one restore. The timer
    // hangs on the application, not on this list, so the restore still comes if the list is
    // destroyed within the 100 ms.
    QTimer::singleShot(100, qApp, [] { QApplication::restoreOverrideCursor(); });
}

void CCtrlListFile::Paste()
{
    const QStringList files = LocalFiles(QApplication::clipboard()->mimeData());
    if (!files.isEmpty())
        AddFiles(files);
}

void CCtrlListFile::CutToClipboard()
{
    // The copy has to come first, because it reads the selection that DeleteSelected is there to
    // remove.
    CopyToClipboard();
    DeleteSelected();
}

void CCtrlListFile::SelectAll()
{
    SetItemState(-1, StateSelected, StateSelected);
}

bool CCtrlListFile::OnUpdateCopy() const
{
    return GetSelectedCount() > 0;
}

bool CCtrlListFile::OnUpdatePaste() const
{
    return !LocalFiles(QApplication::clipboard()->mimeData()).isEmpty();
}

bool CCtrlListFile::OnUpdateSelectAll() const
{
    return GetItemCount() > 0;
}

void CCtrlListFile::AddFiles(const QStringList&) {}

void CCtrlListFile::DeleteSelected() {}

bool CCtrlListFile::IsCommandEnabled(int command) const
{
    switch (command) {
    case kCopy:
    case kCut: return OnUpdateCopy();
    case kPaste: return OnUpdatePaste();
    case kSelectAll: return OnUpdateSelectAll();
    default: return false;
    }
}

bool CCtrlListFile::RunEditCommand(int command)
{
    // The rule is checked again here because keyPressEvent calls this without asking whether the
    // command is enabled.
    if (!IsCommandEnabled(command))
        return false;
    switch (command) {
    case kCopy: CopyToClipboard(); break;
    case kCut: CutToClipboard(); break;
    case kPaste: Paste(); break;
    case kSelectAll: SelectAll(); break;
    default: return false;
    }
    return true;
}

void CCtrlListFile::keyPressEvent(QKeyEvent* event)
{
    int command = 0;
    if (event->matches(QKeySequence::Copy))
        command = kCopy;
    else if (event->matches(QKeySequence::Cut))
        command = kCut;
    else if (event->matches(QKeySequence::Paste))
        command = kPaste;
    else if (event->matches(QKeySequence::SelectAll))
        command = kSelectAll;
    if (command) {
        RunEditCommand(command);
        // The key counts as handled even when the command was disabled, so the base list does not
        // see these four shortcuts.
        event->accept();
        return;
    }
    CCtrlList::keyPressEvent(event);
}

void CCtrlListFile::paintEvent(QPaintEvent* event)
{
    if (GetItemCount() > 0 || m_prompt.isEmpty()) {
        CCtrlList::paintEvent(event);
        return;
    }
    QPainter p(viewport());
    const QRect client = viewport()->rect();
    p.fillRect(client, palette().color(QPalette::Base));
    p.setFont(GetFontMgr().GetFont(kPromptFamily, kPromptPoints, false, false));
    p.setPen(palette().color(QPalette::Text));
    // Measures the prompt wrapped to the client width. Only the size of the result is used; the
    // block is then centred in both directions and drawn with the same flags, so that it wraps as
    // measured.
    const QRect block = p.fontMetrics().boundingRect(client, Qt::TextWordWrap | Qt::AlignHCenter, m_prompt);
    QRect placed(QPoint(0, 0), block.size());
    placed.moveCenter(client.center());
    p.drawText(placed, Qt::TextWordWrap | Qt::AlignHCenter, m_prompt);
}
