#pragma once
// The program's combo boxes.
//
// CCtrlComboBox paints itself flat and comes alive (raised, pressed) while the mouse is
// over it or it has the focus; an editable one completes typed text from its items, its
// drop-down list is as wide as the longest item, items may show pictures from an image
// list, and every focus loss is reported by FocusLost with whether the text was edited.
//
// CCtrlComboInPlace is the base of the combo boxes opened over one cell to edit it in place
// (controls/InPlaceEditor.h). CCtrlComboInList is a drop-down list placed over one cell of a
// list: it reports the chosen text (or a cancel) once by EndLabelEdit and then deletes
// itself.
#include "controls/InPlaceEditor.h"

#include <QColor>
#include <QComboBox>
#include <QHash>
#include <QStringList>

class CImageList;
class QPainter;

class CCtrlComboBox : public QComboBox {
    Q_OBJECT
public:
    enum Look { LookFlat, LookRaised, LookPressed };

    explicit CCtrlComboBox(QWidget* parent = nullptr);

    // Pictures drawn left of the item texts (not owned; null for none).
    void SetImageList(const CImageList* images);
    // The picture of an item; items without one show the picture of their own index.
    void SetItemImage(int item, int image);
    // The picture an item shows: its entry, else its own index; 0 for an index outside
    // the image list; -1 without pictures.
    int ImageIndexFor(int item) const;

    bool IsAutoComplete() const { return m_autoComplete; }
    bool IsEdited() const { return m_edited; }
    QString RememberedText() const { return m_remembered; }
    // The look the frame is painted in now.
    Look CurrentLook() const;
    // Width of the open list: the widest item text plus a scroll bar, plus one "0".
    int DroppedWidth() const;

    // Paints one item of the list (or the selection field) into the rectangle; a text wider
    // than its room ends in an ellipsis.
    void DrawItem(QPainter& p, const QRect& rect, int item, bool selected) const;
    // The room the selection field paints the current item's text in.
    QRect FieldTextRect() const;
    // The item's text as painted in a room that wide: whole, or cut with an ellipsis.
    QString FittedText(int item, int width) const;
    // The width at which the closed box shows every item's text whole.
    int WidthForItems() const;
    // Height of a list item.
    int MeasureItemHeight() const;

    void showPopup() override;
    void hidePopup() override;

signals:
    // The combo lost the focus; edited is 1 when its text changed since the previous loss.
    void FocusLost(CCtrlComboBox* combo, int edited);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void changeEvent(QEvent* event) override;

    // A focus loss that is not the combo's own list opening.
    virtual void OnKillFocus();

private:
    void HookEdit();
    void OnEditUpdate();
    void ReadColours();
    void DrawFrame(QPainter& p, Look look) const;
    QRect ButtonRect() const;
    QRect FieldRect() const;
    // The part of an item's rectangle its text is painted in (right of its picture).
    QRect TextRect(const QRect& itemRect, int item) const;

    int m_buttonWidth;
    bool m_pressed = false;
    bool m_focused = false;
    bool m_autoComplete = true;
    bool m_completing = true; // off while a key deletes text
    QColor m_highlight;
    QColor m_shadow;
    QColor m_face;
    const CImageList* m_images = nullptr;
    QHash<int, int> m_itemImages;
    QString m_remembered;
    bool m_edited = false;
};

// A combo box over one cell, edited in place. An ending key gives the focus back to the host
// (the combo's parent), and the focus loss ends the edit; Escape first puts the initial text
// back. A list without typing also ends when its drop-down list closes: after the item picked
// there has been taken, since the list closes first; Escape in the open list ends it as
// Escape on the combo does. In an editable combo the drop-down list only fills the text, and
// Escape there only closes it.
class CCtrlComboInPlace : public CCtrlComboBox, public CInPlaceEditor {
    Q_OBJECT
public:
    int LastKey() const { return m_lastKey; }
    bool IsCancelled() const { return m_lastKey == kKeyEscape; }
    // Reports the end once (when it is reported at all) and closes the combo.
    void EndEdit();

    void hidePopup() override;

protected:
    CCtrlComboInPlace(QWidget* host, bool endsWithList);

    // Ends the edit with the key that ended it.
    void EndWithKey(int key);
    // The end, for the owner: the combo's text (the initial one after Escape) and the key.
    virtual void Report(const QString& text, int key) = 0;

    void OnKillFocus() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void OnDropped() override;

private:
    void RestoreInitial();

    int m_lastKey = 0;
    bool m_endsWithList;
};

class CCtrlComboInList : public CCtrlComboInPlace {
    Q_OBJECT
public:
    // Placed over a cell of the list (its parent): takes the list's font, offers the
    // strings with the initial one selected and takes the focus.
    CCtrlComboInList(int item, int subItem, const QStringList& strings, int initial, QWidget* list);

    int Item() const { return m_item; }
    int SubItem() const { return m_subItem; }

signals:
    // The edit ended: the chosen text, or a null text when it was cancelled.
    void EndLabelEdit(int item, int subItem, const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void Report(const QString& text, int key) override;

private:
    int m_item;
    int m_subItem;
};
