#include "app/InPlaceList.h"

#include "controls/ImageList.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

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
        const int i = k % n;
        if (items[i].startsWith(text, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

CInPlaceList::CInPlaceList(QWidget* grid, const QRect& rect, int row, int column, const QStringList& items,
                           const QString& initialText, const Options& options)
    : CCtrlComboBox(grid), m_initialText(initialText), m_row(row), m_column(column), m_dropList(options.dropList)
{
    setObjectName(QStringLiteral("InPlaceList"));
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
    if (found < 0 && lineEdit())
        lineEdit()->setText(initialText);
    show();
    if (m_dropList) {
        setFocus(Qt::OtherFocusReason);
        showPopup();
        return;
    }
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
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QCoreApplication::sendEvent(this, &press);
    } else if (key >= kKeyPageUp && key <= kKeyDown) {
        edit->selectAll();
    } else {
        edit->selectAll();
        if (key > 0)
            edit->insert(QString(QChar(key)));
    }
}

void CInPlaceList::showPopup()
{
    view()->setMinimumWidth(std::min(kMaxDroppedWidth, DroppedWidth()));
    QComboBox::showPopup();
}

void CInPlaceList::hidePopup()
{
    CCtrlComboBox::hidePopup();
    // A list without typing ends when it closes, once the chosen item is taken.
    if (m_dropList && !m_ending) {
        QPointer<CInPlaceList> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->EndEdit();
        });
    }
}

bool CInPlaceList::HandleEndingKey(QKeyEvent* event)
{
    const int code = KeyCode(event->key());
    if (code == kKeyEscape) {
        // The initial text goes back before the end is reported.
        if (QLineEdit* edit = lineEdit())
            edit->setText(m_initialText);
        else
            setCurrentIndex(findText(m_initialText));
        EndWithKey(code);
        return true;
    }
    if (code == kKeyTab || code == kKeyEnter) {
        EndWithKey(code);
        return true;
    }
    if (IsCtrlNavigation(code) && (event->modifiers() & Qt::ControlModifier)) {
        EndWithKey(code);
        return true;
    }
    return false;
}

void CInPlaceList::EndWithKey(int key)
{
    m_lastKey = key;
    if (QWidget* grid = parentWidget())
        grid->setFocus(Qt::OtherFocusReason);
    // The focus loss ends the edit; one that did not happen (inactive window) ends it here.
    EndEdit();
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
    return CCtrlComboBox::eventFilter(watched, event);
}

void CInPlaceList::OnKillFocus()
{
    CCtrlComboBox::OnKillFocus();
    EndEdit();
}

void CInPlaceList::EndEdit()
{
    if (m_ending)
        return;
    m_ending = true;
    const QString text = currentText();
    QPointer<CInPlaceList> self(this);
    emit EditEnded(m_row, m_column, text, m_lastKey);
    if (self) {
        hide();
        deleteLater();
    }
}
