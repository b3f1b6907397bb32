/*
 * Runs an edit over one part of a grid cell: the constructor fills and shows the combo box,
 * selects the matching item, takes the focus and, where typing is possible, applies the key that
 * started the edit. Later keys arrive through the event filter on the line edit or the combo's own
 * keyPressEvent, and both hand them to HandleEndingKey. The base class calls Report, which adds
 * the row and column and emits the signal.
 */
#include "app/InPlaceList.h"

#include "controls/ImageList.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

namespace {

// The code of a key that may end the edit or start it; 0 for others.
int KeyCode(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Escape: return kKeyEscape;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return kKeyTab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return kKeyEnter;
    case Qt::Key_PageUp: return kKeyPageUp;
    case Qt::Key_PageDown: return kKeyPageDown;
    case Qt::Key_Left: return kKeyLeft;
    case Qt::Key_Up: return kKeyUp;
    case Qt::Key_Right: return kKeyRight;
    case Qt::Key_Down: return kKeyDown;
    default: return kKeyNone;
    }
}

bool IsCtrlNavigation(int code)
{
    return code == kKeyPageUp || code == kKeyPageDown || (code >= kKeyLeft && code <= kKeyDown);
}

} // namespace

int CInPlaceList::FindPrefix(const QStringList& items, const QString& text)
{
    const int n = int(items.size());
    for (int k = 1; k <= n; ++k) {
        // Item 0 is tried last: three items are tested in the order 1, 2, 0. An empty list skips
        // the loop, so the modulo never divides by zero.
        const int i = k % n;
        if (items[i].startsWith(text, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

CInPlaceList::CInPlaceList(QWidget* grid, const QRect& rect, int row, int column, const QStringList& items,
                           const QString& initialText, const Options& options)
    : CCtrlComboInPlace(grid, options.dropList), m_row(row), m_column(column), m_dropList(options.dropList)
{
    setObjectName(QStringLiteral("InPlaceList"));
    SetInitialText(initialText);
    setEditable(!m_dropList);
    setMaxVisibleItems(kVisibleLines);
    if (grid)
        setFont(grid->font());
    addItems(items);
    if (options.images) {
        SetImageList(options.images);
        for (int i = 0; i < int(options.imageIndices.size()); ++i)
            SetItemImage(i, options.imageIndices[std::size_t(i)]);
    }
    setGeometry(rect.x(), rect.y(), rect.width(), rect.height());
    const int found = FindPrefix(items, initialText);
    setCurrentIndex(found);
    // A drop-down list has no line edit, so without a match it simply stays at index -1.
    if (found < 0 && lineEdit())
        lineEdit()->setText(initialText);
    show();
    if (m_dropList) {
        setFocus(Qt::OtherFocusReason);
        showPopup();
        return;
    }
    // The line edit gets the keys while the user types, so they must be caught there before it
    // acts on them. A drop-down list has returned above, because its line edit is null.
    lineEdit()->installEventFilter(this);
    setFocus(Qt::OtherFocusReason);
    ApplyFirstKey(options.firstKey);
}

CInPlaceList::~CInPlaceList() = default;

void CInPlaceList::ApplyFirstKey(int key)
{
    QLineEdit* edit = lineEdit();
    if (key == kKeyMouse || key == kKeyEnter) {
        edit->deselect();
        edit->end(false);
    } else if (key == kKeyBackspace) {
        edit->deselect();
        edit->end(false);
        // The opening Backspace must also delete: with the caret at the end and nothing selected,
        // it takes off the last character.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QCoreApplication::sendEvent(this, &press);
    } else if (key >= kKeyPageUp && key <= kKeyDown) {
        edit->selectAll();
    } else {
        edit->selectAll();
        // The inserted character replaces the selected text, as if the user had typed over it; 0
        // leaves the text selected.
        if (key > 0)
            edit->insert(QString(QChar(key)));
    }
}

void CInPlaceList::showPopup()
{
    view()->setMinimumWidth(std::min(kMaxDroppedWidth, DroppedWidth()));
    QComboBox::showPopup();
}

bool CInPlaceList::HandleEndingKey(QKeyEvent* event)
{
    const int code = KeyCode(event->key());
    // Without Ctrl, the arrow and page keys stay with the combo box and its line edit.
    const bool ends = code == kKeyEscape || code == kKeyTab || code == kKeyEnter ||
                      (IsCtrlNavigation(code) && (event->modifiers() & Qt::ControlModifier));
    if (ends)
        EndWithKey(code);
    return ends;
}

void CInPlaceList::keyPressEvent(QKeyEvent* event)
{
    if (HandleEndingKey(event)) {
        event->accept();
        return;
    }
    CCtrlComboBox::keyPressEvent(event);
}

bool CInPlaceList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit() && event->type() == QEvent::KeyPress) {
        if (HandleEndingKey(static_cast<QKeyEvent*>(event)))
            return true;
    }
    return CCtrlComboInPlace::eventFilter(watched, event);
}

void CInPlaceList::Report(const QString& text, int key)
{
    emit EditEnded(m_row, m_column, text, key);
}
