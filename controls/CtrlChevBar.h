#pragma once
// A bar of bands, one a row, each holding a tool bar or another window. A tool bar band
// added with the chevron style shows a chevron button when the band is too narrow for all
// its buttons; pressing it opens a small pop-up with copies of exactly the buttons that do
// not fit. A copy sends its command to the bar's parent, as the band's own buttons do
// (every button of a band tool bar sends the command number of its action, QAction::data,
// with controls::SendCommand), and closes the pop-up.
#include <QFrame>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QAction;
class QLabel;
class QToolBar;
class QToolButton;

// The pop-up of a chevron.
class CCtrlChevDrop : public QFrame {
    Q_OBJECT
public:
    static constexpr int kButtonsPerRow = 4;

    explicit CCtrlChevDrop(QWidget* owner);

    // Replaces the buttons with copies of the actions (no separators), at most four a row;
    // their commands go to the target.
    void Fill(const std::vector<QAction*>& actions, QObject* target);
    int ButtonCount() const { return static_cast<int>(m_buttons.size()); }
    QToolButton* Button(int index) const { return m_buttons.at(std::size_t(index)); }
    int Rows() const { return (ButtonCount() + kButtonsPerRow - 1) / kButtonsPerRow; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnButton(int command);

    QPointer<QObject> m_target;
    std::vector<QToolButton*> m_buttons; // children
};

class CCtrlChevBar : public QWidget {
    Q_OBJECT
public:
    // Band style bit: show a chevron when the band's tool bar does not fit.
    static constexpr unsigned RBBS_USECHEVRON = 0x200;
    static constexpr int kChevronWidth = 14;

    explicit CCtrlChevBar(QWidget* parent = nullptr);
    ~CCtrlChevBar() override;

    // Adds a band holding the bar (the band takes it as a child). Only a QToolBar with an id
    // other than -1 keeps the chevron style. The size gives the band's ideal width and the
    // child's height; an empty size takes the tool bar's own (height plus 10). Returns 1,
    // or 0 when the band cannot be added.
    int AddBar(QWidget* bar, int id = -1, const QString& text = QString(), unsigned style = 0, QSize size = QSize());

    int BandCount() const { return static_cast<int>(m_bands.size()); }
    unsigned BandStyle(int band) const;
    int BandId(int band) const;
    bool IsChevronShown(int band) const;
    // The chevron's rectangle in the bar.
    QRect ChevronRect(int band) const;
    // The part of the band's tool bar that is shown, in the tool bar's coordinates.
    QRect VisiblePart(int band) const;

    // The chevron of the band was pressed: opens the pop-up with the hidden buttons below
    // it. False, showing nothing, when no button is hidden.
    bool OnChevronPushed(int band);
    // The pop-up, made at the first press.
    CCtrlChevDrop* Drop() const { return m_drop; }

    // The buttons (not separators) of the tool bar not entirely inside the visible part.
    static std::vector<QAction*> HiddenButtons(const QToolBar& bar, const QRect& visible);
    // The pop-up moved left and up by what passes the screen's right and bottom edges.
    static QRect PlaceOnScreen(const QRect& popup, const QRect& screen);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Band;
    void Layout();

    std::vector<std::unique_ptr<Band>> m_bands;
    CCtrlChevDrop* m_drop = nullptr; // child, made at the first press
};
