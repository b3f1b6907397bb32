/*
 * Draws a combo box entirely by hand and builds on it a cell editor that must end exactly once
 * however the user leaves it. A private proxy style fixes where field and button lie, and
 * painting, hit testing and width measuring all take their rectangles from it. Closed field and
 * open list share DrawItem, the list through a delegate. Mouse and focus handlers only set flags
 * and repaint; CurrentLook turns the flags into a look. For the in-place editors, keys, list
 * closing and focus loss all lead to EndEdit, which reads the key stored beforehand, reports and
 * closes.
 */
#include "controls/CtrlComboBox.h"

#include "controls/Draw3d.h"
#include "controls/ImageList.h"
#include "controls/SysColors.h"
#include "controls/SysMetrics.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionComboBox>
#include <QTimer>

#include <algorithm>

using controls::Draw3dRect;
using controls::SysColor;

namespace {

// Places the edit field and the button of CCtrlComboBox inside its own frame and opens the
// list below the combo.
class CtrlComboStyle : public QProxyStyle {
public:
    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* option, SubControl sc,
                         const QWidget* widget) const override
    {
        const auto* combo = qobject_cast<const CCtrlComboBox*>(widget);
        if (cc == CC_ComboBox && combo) {
            const QRect r = option->rect;
            const int button = controls::kCxHThumb;
            switch (sc) {
            // right() is the last pixel inside, hence the + 1. In a box 100 wide with a button 16
            // wide, the button covers 82 to 97 and leaves two pixels for the frame. The edit field
            // then gets 3 to 80.
            case SC_ComboBoxArrow: return QRect(r.right() - 2 - button + 1, r.top() + 2, button, r.height() - 4);
            case SC_ComboBoxEditField:
                return QRect(r.left() + 3, r.top() + 3, std::max(0, r.width() - button - 6), std::max(0, r.height() - 6));
            case SC_ComboBoxFrame: return r;
            default: break;
            }
        }
        return QProxyStyle::subControlRect(cc, option, sc, widget);
    }

    SubControl hitTestComplexControl(ComplexControl cc, const QStyleOptionComplex* option, const QPoint& pos,
                                     const QWidget* widget) const override
    {
        // Everything outside the arrow, the frame included, counts as the edit field, so a press
        // on the border of an editable combo does not open the list.
        if (cc == CC_ComboBox && qobject_cast<const CCtrlComboBox*>(widget))
            return subControlRect(cc, option, SC_ComboBoxArrow, widget).contains(pos) ? SC_ComboBoxArrow
                                                                                      : SC_ComboBoxEditField;
        return QProxyStyle::hitTestComplexControl(cc, option, pos, widget);
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override
    {
        if (hint == SH_ComboBox_Popup)
            return 0; // a list below the combo, not a menu over it
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

QStyle* SharedComboStyle()
{
    // One style serves all combos, because QWidget::setStyle does not take ownership. The
    // application owns it, and the QPointer turns null when it is destroyed, so a later call makes
    // a new one instead of returning a dangling pointer.
    static QPointer<QStyle> style;
    if (!style) {
        style = new CtrlComboStyle;
        style->setParent(qApp);
    }
    return style;
}

// Paints and measures the list's items as the combo does.
class CtrlComboDelegate : public QAbstractItemDelegate {
public:
    explicit CtrlComboDelegate(CCtrlComboBox* combo) : QAbstractItemDelegate(combo), m_combo(combo) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        m_combo->DrawItem(*painter, option.rect, index.row(), option.state & QStyle::State_Selected);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(option.rect.width(), m_combo->MeasureItemHeight());
    }

private:
    // Also the delegate's parent, so the pointer stays valid as long as the delegate lives.
    CCtrlComboBox* m_combo;
};

} // namespace

// ---- CCtrlComboBox ----

CCtrlComboBox::CCtrlComboBox(QWidget* parent) : QComboBox(parent), m_buttonWidth(controls::kCxHThumb)
{
    setStyle(SharedComboStyle());
    setItemDelegate(new CtrlComboDelegate(this));
    setInsertPolicy(QComboBox::NoInsert);
    setAttribute(Qt::WA_Hover);
    ReadColours();
    // the deleted items' pictures go with them
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex&, int first, int last) {
        for (int i = first; i <= last; ++i)
            m_itemImages.remove(i);
    });
}

void CCtrlComboBox::ReadColours()
{
    m_highlight = SysColor(controls::ColorBtnHighlight);
    m_shadow = SysColor(controls::ColorBtnShadow);
    m_face = SysColor(controls::ColorBtnFace);
}

void CCtrlComboBox::SetImageList(const CImageList* images)
{
    // Only the pointer is kept and painting reads through it, so the list must outlive its use
    // here, or be replaced by null first.
    m_images = images;
    update();
}

void CCtrlComboBox::SetItemImage(int item, int image)
{
    m_itemImages.insert(item, image);
    update();
}

int CCtrlComboBox::ImageIndexFor(int item) const
{
    if (!m_images || m_images->GetImageCount() < 1)
        return -1;
    // Falls back to the item's own index when it has no entry. With three pictures, item 1 without
    // an entry shows picture 1, while item 5 gives 5, which is out of range, and shows picture 0.
    // Item -1 ends at picture 0 too.
    const int image = m_itemImages.value(item, item);
    return image >= 0 && image < m_images->GetImageCount() ? image : 0;
}

CCtrlComboBox::Look CCtrlComboBox::CurrentLook() const
{
    // Pressed wins over hover and focus. The hover state is not stored but asked from Qt, which is
    // why enterEvent and leaveEvent need to do no more than repaint.
    if (m_pressed)
        return LookPressed;
    if (underMouse() || m_focused)
        return LookRaised;
    return LookFlat;
}

int CCtrlComboBox::DroppedWidth() const
{
    const QFontMetrics fm(font());
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    int widest = 0;
    // The scroll bar's width is added to each text, so an empty combo yields just the width of the
    // "0".
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, fm.horizontalAdvance(itemText(i)) + scrollBar);
    return widest + fm.horizontalAdvance(QLatin1Char('0'));
}

void CCtrlComboBox::showPopup()
{
    // Measured anew at every opening, since items and font may have changed. It is a minimum only:
    // the list may still come out wider.
    view()->setMinimumWidth(DroppedWidth());
    QComboBox::showPopup();
}

void CCtrlComboBox::hidePopup()
{
    QComboBox::hidePopup();
    // The release of the press that opened the list can go to the list instead of the combo, so
    // mouseReleaseEvent alone would leave the button looking pressed.
    m_pressed = false;
    update();
}

int CCtrlComboBox::MeasureItemHeight() const
{
    int height = QFontMetrics(font()).height();
    // One pixel more than the picture: a font height of 15 with pictures 16 high gives rows of 17.
    if (m_images && m_images->GetImageCount() > 0)
        height = std::max(height, m_images->ImageSize().height() + 1);
    return height;
}

void CCtrlComboBox::DrawItem(QPainter& p, const QRect& rect, int item, bool selected) const
{
    if (count() == 0)
        return;
    const QPalette pal = QApplication::palette();
    const bool enabled = isEnabled();
    p.fillRect(rect, selected ? SysColor(controls::ColorHighlight) : enabled ? pal.color(QPalette::Base) : m_face);
    const int image = ImageIndexFor(item);
    if (image >= 0)
        m_images->Draw(p, image, rect.adjusted(1, 0, -1, 0).topLeft());
    // Item -1 (nothing selected) still gets its background, and picture 0 if there are pictures,
    // but no text.
    if (item >= 0) {
        const QRect text = TextRect(rect, item);
        p.setPen(selected ? SysColor(controls::ColorHighlightText)
                 : enabled ? pal.color(QPalette::Text)
                           : SysColor(controls::ColorGrayText));
        p.setFont(font());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, FittedText(item, text.width()));
    }
}

QRect CCtrlComboBox::TextRect(const QRect& itemRect, int item) const
{
    QRect text = itemRect.adjusted(1, 0, -1, 0);
    // The picture starts at the same one-pixel inset. For an item from 0 to 99 and pictures 16
    // wide, the text starts at 1 + 16 + 3 = 20 and ends at 98.
    if (ImageIndexFor(item) >= 0)
        text.setLeft(text.left() + m_images->ImageSize().width() + 3);
    return text;
}

QString CCtrlComboBox::FittedText(int item, int width) const
{
    // A narrow box can leave the text rectangle with a negative width, which is taken as no room
    // at all.
    return QFontMetrics(font()).elidedText(itemText(item), Qt::ElideRight, std::max(0, width));
}

QRect CCtrlComboBox::FieldRect() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
}

QRect CCtrlComboBox::FieldTextRect() const
{
    return TextRect(FieldRect(), currentIndex());
}

int CCtrlComboBox::WidthForItems() const
{
    const QFontMetrics fm(font());
    // What the box spends around the text at its present width.
    int widest = 0;
    // The box's width less the text room is the overhead of frame, button and picture. In a box
    // 100 wide with a button of 16 and no pictures, the field is 78 and the text room 76, so the
    // overhead is 24 and a text of 90 needs 114. An empty combo gives 0.
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, fm.horizontalAdvance(itemText(i)) + width() - TextRect(FieldRect(), i).width());
    return widest;
}

QRect CCtrlComboBox::ButtonRect() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
}

void CCtrlComboBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool enabled = isEnabled();
    p.fillRect(rect(), enabled ? QApplication::palette().color(QPalette::Base) : m_face);

    const QRect button = ButtonRect();
    p.fillRect(button, m_face);
    // the drop-down arrow: rows of 7, 5, 3 and 1 pixels
    p.setPen(enabled ? SysColor(controls::ColorBtnText) : SysColor(controls::ColorGrayText));
    // Centres an arrow 7 wide and 4 high, moved one pixel right and down while pressed. A button
    // 16 wide starting at 82 puts the top row at 86 to 92.
    const int ax = button.left() + (button.width() - 7) / 2 + (m_pressed ? 1 : 0);
    const int ay = button.top() + (button.height() - 4) / 2 + (m_pressed ? 1 : 0);
    for (int row = 0; row < 4; ++row)
        p.drawLine(ax + row, ay + row, ax + 6 - row, ay + row);

    // An editable combo's line edit paints its own text. The selection colours need focus and a
    // closed list, because while the list is open the highlight belongs there.
    if (!isEditable() && currentIndex() >= 0)
        DrawItem(p, FieldRect(), currentIndex(), m_focused && enabled && !view()->isVisible());
    // Must come last: it draws along the edges of the button filled above, and an earlier call
    // would be painted over.
    DrawFrame(p, CurrentLook());
}

void CCtrlComboBox::DrawFrame(QPainter& p, Look look) const
{
    const bool enabled = isEnabled();
    QRect r = rect();
    if (look == LookFlat)
        Draw3dRect(p, r, m_face, m_face);
    else
        Draw3dRect(p, r, m_shadow, m_highlight);
    r.adjust(1, 1, -1, -1);
    Draw3dRect(p, r, enabled ? m_face : m_highlight, enabled ? m_face : m_highlight);
    r.adjust(1, 1, -1, -1);
    // After two insets of one pixel this is the rectangle ButtonRect returns. m_buttonWidth
    // therefore has to equal the button width used in CtrlComboStyle, or the bevel no longer meets
    // the button.
    r.setLeft(r.right() - m_buttonWidth + 1);
    Draw3dRect(p, r, m_face, m_face);
    r.adjust(1, 1, -1, -1);
    Draw3dRect(p, r, m_face, m_face);
    if (!enabled)
        return;
    // Takes back the vertical part of the last inset: the bevel spans the button's full height but
    // stays one pixel in from its left and right.
    r.adjust(0, -1, 0, 1);
    switch (look) {
    case LookFlat:
        Draw3dRect(p, r, m_highlight, m_highlight);
        r.setLeft(r.left() - 1);
        Draw3dRect(p, r, m_highlight, m_highlight);
        break;
    case LookRaised: Draw3dRect(p, r, m_highlight, m_shadow); break;
    // The raised bevel with its two colours exchanged, shifted like the arrow.
    case LookPressed: Draw3dRect(p, r.translated(1, 1), m_shadow, m_highlight); break;
    }
}

bool CCtrlComboBox::event(QEvent* event)
{
    // Alt with a character is swallowed: no mnemonic of the dialog fires from the combo.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Control is excluded because AltGr arrives as Control plus Alt on Windows, and its
        // characters must still be typed. Alt+Down carries no text, so it passes on and can open
        // the list. Accepting the ShortcutOverride is what stops a shortcut; the KeyPress that
        // follows is then swallowed as well.
        if ((key->modifiers() & Qt::AltModifier) && !(key->modifiers() & Qt::ControlModifier) &&
            !key->text().isEmpty() && key->text().at(0).isPrint()) {
            event->accept();
            return true;
        }
    }
    return QComboBox::event(event);
}

void CCtrlComboBox::enterEvent(QEnterEvent* event)
{
    QComboBox::enterEvent(event);
    update();
}

void CCtrlComboBox::leaveEvent(QEvent* event)
{
    QComboBox::leaveEvent(event);
    update();
}

void CCtrlComboBox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
    update();
    QComboBox::mousePressEvent(event);
}

void CCtrlComboBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = false;
    update();
    QComboBox::mouseReleaseEvent(event);
}

void CCtrlComboBox::focusInEvent(QFocusEvent* event)
{
    HookEdit();
    QComboBox::focusInEvent(event);
    m_focused = true;
    update();
}

void CCtrlComboBox::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    if (view()->isVisible())
        return; // the combo's own list has the focus while it is open
    // Virtual, so an in-place editor ends its edit from here. The early return above keeps it from
    // ending as soon as its list opens.
    OnKillFocus();
}

void CCtrlComboBox::OnKillFocus()
{
    m_focused = false;
    update();
    const bool edited = m_edited;
    // Emitted before the state is reset, so a slot still sees the old values of IsEdited and
    // RememberedText. Afterwards the present text becomes the one later typing is compared with.
    emit FocusLost(this, edited ? 1 : 0);
    m_remembered = currentText();
    m_edited = false;
}

void CCtrlComboBox::keyPressEvent(QKeyEvent* event)
{
    HookEdit();
    // Moving the focus runs focusOutEvent, and with it FocusLost, before the key reaches QComboBox
    // below.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && parentWidget())
        parentWidget()->setFocus(Qt::OtherFocusReason);
    // Deleting keys do not complete, so that a completion can be taken back.
    const bool deleting = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    // The base handler passes the key to the line edit, whose textEdited calls OnEditUpdate before
    // it returns. The flag therefore has to be set before that call, and it is turned on again for
    // input that does not come through a key press.
    m_completing = !deleting;
    QComboBox::keyPressEvent(event);
    m_completing = true;
}

void CCtrlComboBox::inputMethodEvent(QInputMethodEvent* event)
{
    HookEdit();
    QComboBox::inputMethodEvent(event);
}

void CCtrlComboBox::changeEvent(QEvent* event)
{
    QComboBox::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        ReadColours();
        update();
    }
    if (event->type() == QEvent::EnabledChange)
        update();
}

void CCtrlComboBox::HookEdit()
{
    // The line edit exists only while the combo is editable and can be replaced, so this runs at
    // each focus gain, key and input method event. The unique connection keeps repeated calls from
    // stacking up. Qt's own completer is removed because it would compete with OnEditUpdate.
    if (QLineEdit* edit = lineEdit()) {
        setCompleter(nullptr);
        connect(edit, &QLineEdit::textEdited, this, &CCtrlComboBox::OnEditUpdate, Qt::UniqueConnection);
    }
}

void CCtrlComboBox::OnEditUpdate()
{
    QLineEdit* edit = lineEdit();
    if (!m_autoComplete || !edit)
        return;
    const QString text = edit->text();
    // Differences in case alone do not count as an edit. Once the text differs, the remembered
    // text is dropped, so typing the old text again does not clear the mark. Picking from the list
    // sends no textEdited and does not set it.
    if (text.compare(m_remembered, Qt::CaseInsensitive) != 0) {
        m_remembered.clear();
        m_edited = true;
    }
    if (!m_completing)
        return;
    // Read before the text is replaced, since that moves the cursor.
    const int selStart = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    const int selEnd = edit->hasSelectedText() ? edit->selectionEnd() : edit->cursorPosition();
    const int length = int(text.size());
    auto restoreSelection = [&] {
        if (selStart == selEnd)
            edit->setCursorPosition(selStart);
        else
            edit->setSelection(selStart, selEnd - selStart);
    };

    int match = -1;
    for (int i = 0; i < count(); ++i) {
        // The first match in list order wins. With "Red", "Green" and "Grey", typing "gr" takes
        // "Green" and selects "een" from position 2, so the next character replaces the completed
        // part. The item's spelling also replaces the typed case.
        if (itemText(i).startsWith(text, Qt::CaseInsensitive)) {
            match = i;
            break;
        }
    }
    if (match < 0) {
        // the typed text stays as it is
        if (edit->text() != text)
            edit->setText(text);
        restoreSelection();
        return;
    }
    // Emits currentIndexChanged when the index changes, so listeners hear of completions while the
    // user is still typing.
    setCurrentIndex(match);
    edit->setText(itemText(match));
    // With the cursor inside the text the user is editing the middle, so cursor and selection go
    // back where they were instead of marking the tail.
    if (selEnd < length)
        restoreSelection();
    else
        edit->setSelection(length, int(edit->text().size()) - length);
}

// ---- CCtrlComboInPlace ----

CCtrlComboInPlace::CCtrlComboInPlace(QWidget* host, bool endsWithList)
    : CCtrlComboBox(host), CInPlaceEditor(static_cast<QWidget&>(*this)), m_endsWithList(endsWithList)
{
    // Escape in the open list is seen before the list closes on it.
    view()->installEventFilter(this);
    connect(this, qOverload<int>(&QComboBox::activated), this, [this] { SetPicked(); });
}

void CCtrlComboInPlace::RestoreInitial()
{
    if (QLineEdit* edit = lineEdit())
        edit->setText(InitialText());
    else
        setCurrentIndex(findText(InitialText()));
}

void CCtrlComboInPlace::EndWithKey(int key)
{
    // Key and restored text must be in place before the focus moves, because the focus loss runs
    // OnKillFocus and EndEdit at once, and EndEdit reads both.
    m_lastKey = key;
    if (key == kKeyEscape)
        RestoreInitial();
    if (QWidget* host = parentWidget())
        host->setFocus(Qt::OtherFocusReason);
    // The focus loss ends the edit; one that did not happen (an inactive window) ends it here.
    EndEdit();
}

void CCtrlComboInPlace::EndEdit()
{
    if (!TakeEnd())
        return;
    const QString text = currentText();
    // Report runs the owner's code, which may delete the combo; CloseWindow is called only if it
    // still exists.
    QPointer<CCtrlComboInPlace> self(this);
    if (IsReported(m_lastKey, text))
        Report(text, m_lastKey);
    if (self)
        CloseWindow();
}

void CCtrlComboInPlace::hidePopup()
{
    CCtrlComboBox::hidePopup();
    if (HasEnded() || !m_endsWithList)
        return;
    // Set by eventFilter when Escape was pressed in the open list. Nothing will be picked then, so
    // there is no need to wait.
    if (m_lastKey == kKeyEscape) {
        EndWithKey(kKeyEscape);
        return;
    }
    // The list closes before the item picked in it is taken: the end waits for the pick.
    QPointer<CCtrlComboInPlace> self(this);
    // A zero timer runs after the current event, by when the activated signal has called
    // SetPicked. Key 0 stands for an end without a key. The edit may have ended by another way
    // meanwhile, hence the second test.
    QTimer::singleShot(0, this, [self] {
        if (self && !self->HasEnded())
            self->EndWithKey(0);
    });
}

void CCtrlComboInPlace::OnKillFocus()
{
    // FocusLost goes out before the edit's own report, and EndEdit comes last because it may close
    // the combo.
    CCtrlComboBox::OnKillFocus();
    EndEdit();
}

bool CCtrlComboInPlace::eventFilter(QObject* watched, QEvent* event)
{
    // Only notes the key and lets the event through: the list still closes on it, and hidePopup
    // then finds the cancel. The type test must precede the cast, which is valid for key events
    // only.
    if (watched == view() && m_endsWithList &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        m_lastKey = kKeyEscape;
    return CCtrlComboBox::eventFilter(watched, event);
}

void CCtrlComboInPlace::OnDropped()
{
    if (view()->isVisible())
        hidePopup();
}

// ---- CCtrlComboInList ----

CCtrlComboInList::CCtrlComboInList(int item, int subItem, const QStringList& strings, int initial, QWidget* list)
    : CCtrlComboInPlace(list, true), m_item(item), m_subItem(subItem)
{
    if (list)
        setFont(list->font());
    addItems(strings);
    // Adding items to an empty combo selects the first one, so an initial index out of range has
    // to be reset to -1 explicitly; the initial text is then empty.
    setCurrentIndex(initial >= 0 && initial < count() ? initial : -1);
    SetInitialText(currentText());
    // A child made after its parent was shown starts hidden, and a hidden widget cannot take the
    // focus, so show comes first.
    show();
    setFocus(Qt::OtherFocusReason);
}

void CCtrlComboInList::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        EndWithKey(kKeyEscape);
        // Accepted so that the key does not go on to the parent, where a dialog could close on it.
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        EndWithKey(13);
        event->accept();
        return;
    default: CCtrlComboBox::keyPressEvent(event);
    }
}

void CCtrlComboInList::Report(const QString& text, int key)
{
    // A cancel sends a null string, so a receiver must test isNull: an empty string can also be a
    // chosen item.
    emit EndLabelEdit(m_item, m_subItem, key == kKeyEscape ? QString() : text);
}
