/*
 * Stacks child bands vertically, each clipped by its own viewport, and gives a tool bar that does
 * not fit a chevron button opening a popup with the buttons cut off. Layout works out the shown
 * part of each band and whether its chevron appears; OnChevronPushed compares the tool bar's
 * action geometry with that part and fills the popup with copies of the hidden actions. A popup
 * button sends the action's command number to the bar's parent, the same receiver that a click on
 * the tool bar itself reaches.
 */
#include "controls/CtrlChevBar.h"

#include "controls/CtrlCommand.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace {

int CommandOf(const QAction* action)
{
    return action ? action->data().toInt() : 0;
}

// The chevron: two small right-pointing arrows.
class ChevronButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QToolButton::paintEvent(event);
        QPainter p(this);
        p.setPen(palette().color(isEnabled() ? QPalette::ButtonText : QPalette::Mid));
        const int x = (width() - 7) / 2;
        const int y = (height() - 5) / 2;
        for (int arrow = 0; arrow < 2; ++arrow)
            for (int row = 0; row < 5; ++row) {
                // The offsets 0, 1, 2, 1, 0 over the five rows form one arrow head with its tip in
                // the middle row; the second arrow starts 4 pixels further right.
                const int dx = row <= 2 ? row : 4 - row;
                p.drawLine(x + arrow * 4 + dx, y + row, x + arrow * 4 + dx + 1, y + row);
            }
    }
};

} // namespace

// ---- CCtrlChevDrop ----

CCtrlChevDrop::CCtrlChevDrop(QWidget* owner) : QFrame(owner, Qt::Popup | Qt::FramelessWindowHint)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
}

// Rebuilds the popup from the actions as they are now: the buttons copy icon, text and state
// without being linked to the actions, so a later change shows only after the next call.
void CCtrlChevDrop::Fill(const std::vector<QAction*>& actions, QObject* target)
{
    m_target = target;
    for (QToolButton* button : m_buttons)
        delete button;
    m_buttons.clear();
    QSize cell(0, 0);
    for (QAction* action : actions) {
        if (!action || action->isSeparator())
            continue;
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setIcon(action->icon());
        button->setText(action->iconText());
        button->setToolTip(action->toolTip());
        button->setEnabled(action->isEnabled());
        button->setCheckable(action->isCheckable());
        button->setChecked(action->isChecked());
        if (auto* bar = qobject_cast<QToolBar*>(action->parent())) {
            button->setIconSize(bar->iconSize());
            button->setToolButtonStyle(bar->toolButtonStyle());
        }
        const int command = CommandOf(action);
        // The number is captured by value, so a click does not depend on the action still
        // existing.
        connect(button, &QToolButton::clicked, this, [this, command] { OnButton(command); });
        // The largest size hint becomes the size of every cell, so placement has to wait until all
        // buttons exist.
        cell = cell.expandedTo(button->sizeHint());
        m_buttons.push_back(button);
    }
    // at most four a row, the rows' box plus one button all round it
    const int count = ButtonCount();
    const int columns = std::min(count, kButtonsPerRow);
    const int frame = frameWidth();
    const QSize grid(columns * cell.width(), Rows() * cell.height());
    // Half a cell of margin on each side adds up to the extra cell in resize. With six 24 x 22
    // cells and a frame of 2, the origin is 14, 13, button 5 lands at 38, 35 and the popup is 96 +
    // 24 + 4 = 124 wide.
    const QPoint origin(frame + cell.width() / 2, frame + cell.height() / 2);
    for (int i = 0; i < count; ++i)
        m_buttons[std::size_t(i)]->setGeometry(QRect(origin + QPoint(i % kButtonsPerRow * cell.width(), i / kButtonsPerRow * cell.height()), cell));
    resize(grid + cell + QSize(2 * frame, 2 * frame));
}

void CCtrlChevDrop::OnButton(int command)
{
    controls::SendCommand(m_target, command);
    hide();
}

void CCtrlChevDrop::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QFrame::keyPressEvent(event);
}

// ---- CCtrlChevBar ----

struct CCtrlChevBar::Band {
    // Becomes null when the child is destroyed elsewhere; Layout then keeps the band's space but
    // places no child.
    QPointer<QWidget> child;
    QToolBar* toolBar = nullptr; // the child when it is a tool bar
    int id = -1;
    unsigned style = 0;
    int idealWidth = 0;
    int height = 0;
    QLabel* label = nullptr;       // child of the bar, for a band text
    QWidget* viewport = nullptr;   // child of the bar; clips the band's child
    ChevronButton* chevron = nullptr;
    QRect visible;                 // shown part of the child, in its coordinates
};

CCtrlChevBar::CCtrlChevBar(QWidget* parent) : QWidget(parent) {}

CCtrlChevBar::~CCtrlChevBar() = default;

int CCtrlChevBar::AddBar(QWidget* bar, int id, const QString& text, unsigned style, QSize size)
{
    if (!bar)
        return 0;
    auto band = std::make_unique<Band>();
    band->child = bar;
    band->toolBar = qobject_cast<QToolBar*>(bar);
    band->id = id;
    // The chevron style is forced on for a tool bar with an id other than -1 and removed from any
    // other band, whatever the caller passed.
    band->style = band->toolBar && id != -1 ? style | RBBS_USECHEVRON : style & ~RBBS_USECHEVRON;
    if (!text.isEmpty()) {
        band->label = new QLabel(text, this);
        band->label->show();
    }
    band->viewport = new QWidget(this);
    bar->setParent(band->viewport);
    // setParent hides a widget, so it has to be shown again.
    bar->show();
    band->viewport->show();
    const QSize natural = bar->sizeHint();
    // The 10 extra pixels leave 5 above and 5 below when Layout centres the tool bar.
    band->height = size.height() > 0 ? size.height() : band->toolBar ? natural.height() + 10 : natural.height();
    band->idealWidth = size.width() > 0 ? size.width() : natural.width();
    if (band->style & RBBS_USECHEVRON) {
        band->chevron = new ChevronButton(this);
        band->chevron->setAutoRaise(true);
        band->chevron->hide();
        // Taken before push_back, the count is the index this band will get. The captured number
        // stays right only while bands are neither removed nor reordered.
        const int index = BandCount();
        connect(band->chevron, &QToolButton::clicked, this, [this, index] { OnChevronPushed(index); });
    }
    if (band->toolBar) {
        connect(band->toolBar, &QToolBar::actionTriggered, this, [this](QAction* action) {
            // Actions without a command number send nothing.
            if (const int command = CommandOf(action))
                controls::SendCommand(parentWidget(), command);
        });
    }
    m_bands.push_back(std::move(band));
    updateGeometry();
    Layout();
    return 1;
}

unsigned CCtrlChevBar::BandStyle(int band) const
{
    return band >= 0 && band < BandCount() ? m_bands[std::size_t(band)]->style : 0;
}

int CCtrlChevBar::BandId(int band) const
{
    return band >= 0 && band < BandCount() ? m_bands[std::size_t(band)]->id : -1;
}

bool CCtrlChevBar::IsChevronShown(int band) const
{
    // isHidden reports the state set by Layout even while the bar itself is not on screen, which
    // isVisible would not.
    return band >= 0 && band < BandCount() && m_bands[std::size_t(band)]->chevron &&
           !m_bands[std::size_t(band)]->chevron->isHidden();
}

QRect CCtrlChevBar::ChevronRect(int band) const
{
    if (band < 0 || band >= BandCount() || !m_bands[std::size_t(band)]->chevron)
        return {};
    return m_bands[std::size_t(band)]->chevron->geometry();
}

QRect CCtrlChevBar::VisiblePart(int band) const
{
    return band >= 0 && band < BandCount() ? m_bands[std::size_t(band)]->visible : QRect();
}

QSize CCtrlChevBar::sizeHint() const
{
    QSize hint(0, 0);
    for (const auto& band : m_bands) {
        const int label = band->label ? band->label->sizeHint().width() + 4 : 0;
        hint.setWidth(std::max(hint.width(), label + band->idealWidth));
        hint.rheight() += band->height;
    }
    return hint;
}

void CCtrlChevBar::Layout()
{
    int y = 0;
    for (const auto& band : m_bands) {
        const int h = band->height;
        const int label = band->label ? band->label->sizeHint().width() + 4 : 0;
        if (band->label)
            band->label->setGeometry(0, y, label, h);
        const int available = std::max(0, width() - label);
        QWidget* child = band->child;
        const QSize natural = child ? child->sizeHint() : QSize();
        // a tool bar keeps its full width inside the band, so that none of its buttons
        // move to an overflow menu of its own; the band shows what fits
        const int childWidth = band->toolBar ? std::max(natural.width(), band->idealWidth) : available;
        // With a width of 200 and a label taking 40, 160 are available; a tool bar 220 wide then
        // gets the chevron and shows 160 - kChevronWidth. Other children are made as wide as the
        // space and need none.
        const bool chevron = band->chevron && childWidth > available;
        const int shown = std::max(0, chevron ? available - kChevronWidth : available);
        band->viewport->setGeometry(label, y, shown, h);
        const int childHeight = band->toolBar ? std::min(h, natural.height()) : h;
        if (child)
            child->setGeometry(0, (h - childHeight) / 2, childWidth, childHeight);
        band->visible = QRect(0, 0, shown, h);
        if (band->chevron) {
            band->chevron->setGeometry(width() - kChevronWidth, y, kChevronWidth, h);
            band->chevron->setVisible(chevron);
        }
        y += h;
    }
}

void CCtrlChevBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

std::vector<QAction*> CCtrlChevBar::HiddenButtons(const QToolBar& bar, const QRect& visible)
{
    std::vector<QAction*> hidden;
    for (QAction* action : bar.actions()) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        const QRect geometry = bar.actionGeometry(action);
        // A button cut only in part counts as hidden: with 100 pixels shown, one from 90 to 113
        // goes into the popup.
        if (!visible.contains(geometry))
            hidden.push_back(action);
    }
    return hidden;
}

QRect CCtrlChevBar::PlaceOnScreen(const QRect& popup, const QRect& screen)
{
    QRect placed = popup;
    // Computed from x and width because QRect::right() is one less than their sum. A popup at
    // 1900, 100 wide, on a screen 1920 wide is 80 over and moves to 1820.
    const int overRight = placed.x() + placed.width() - (screen.x() + screen.width());
    if (overRight > 0)
        placed.translate(-overRight, 0);
    const int overBottom = placed.y() + placed.height() - (screen.y() + screen.height());
    if (overBottom > 0)
        placed.translate(0, -overBottom);
    return placed;
}

// Returns false without opening anything when the band is out of range, is not a tool bar or has
// no hidden buttons.
bool CCtrlChevBar::OnChevronPushed(int band)
{
    if (band < 0 || band >= BandCount() || !m_bands[std::size_t(band)]->toolBar)
        return false;
    const Band& b = *m_bands[std::size_t(band)];
    // Applies a pending layout first so that actionGeometry gives current positions.
    if (b.toolBar->layout())
        b.toolBar->layout()->activate();
    const std::vector<QAction*> hidden = HiddenButtons(*b.toolBar, b.visible);
    if (hidden.empty())
        return false;
    if (!m_drop)
        m_drop = new CCtrlChevDrop(this);
    // Fill also resizes the popup, so it must come before size() is read for the placement.
    m_drop->Fill(hidden, parentWidget());
    const QRect chevron = ChevronRect(band);
    QRect place(mapToGlobal(QPoint(chevron.left(), chevron.top() + chevron.height())), m_drop->size());
    if (const QScreen* s = screen())
        place = PlaceOnScreen(place, s->geometry());
    m_drop->move(place.topLeft());
    m_drop->show();
    return true;
}
