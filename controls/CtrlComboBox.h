#pragma once
// The program's combo boxes.
//
// CCtrlComboBox paints itself flat and comes alive (raised, pressed) while the mouse is
// over it or it has the focus; an editable one completes typed text from its items, its
// drop-down list is as wide as the longest item, items may show pictures from an image
// list, and every focus loss is reported by FocusLost with whether the text was edited.
//
// CCtrlComboInList is a drop-down list placed over one cell of a list for editing in
// place: it reports the chosen text (or a cancel) once by EndLabelEdit and then deletes
// itself.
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

    // Paints one item of the list (or the selection field) into the rectangle.
    void DrawItem(QPainter& p, const QRect& rect, int item, bool selected) const;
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

class CCtrlComboInList : public CCtrlComboBox {
    Q_OBJECT
public:
    // Placed over a cell of the list (its parent): takes the list's font, offers the
    // strings with the initial one selected and takes the focus.
    CCtrlComboInList(int item, int subItem, const QStringList& strings, int initial, QWidget* list);

    int Item() const { return m_item; }
    int SubItem() const { return m_subItem; }
    bool IsCancelled() const { return m_cancelled; }

    void hidePopup() override;

signals:
    // The edit ended: the chosen text, or a null text when it was cancelled.
    void EndLabelEdit(int item, int subItem, const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void OnKillFocus() override;

private:
    void GiveFocusToList();

    int m_item;
    int m_subItem;
    bool m_cancelled = false;
    bool m_ended = false;
};
