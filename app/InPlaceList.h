#pragma once
// The chooser the timeline opens over one part of a cell: a combo box (editable, or a plain
// drop-down list) showing up to 10 lines, optionally with item pictures. The edit ends on
// focus loss, Enter, Tab, Escape or Ctrl with Page Up, Page Down or an arrow key, and is
// reported once by EndEdit with the key that ended it (0 when the focus went elsewhere or
// the list closed); Escape first puts the initial text back. The chooser then deletes
// itself. What is reported at all, and when the list without typing ends, is the in-place
// combo's rule (controls/CtrlComboBox.h).
#include "controls/CtrlComboBox.h"

#include <QStringList>

#include <vector>

class CImageList;

// Key codes reported as the key that ended an edit.
enum InPlaceKey : int {
    kKeyNone = 0,
    kKeyBackspace = 8,
    kKeyTab = 9,
    kKeyEnter = 13,
    kKeyEscape = 27,
    kKeyPageUp = 33,
    kKeyPageDown = 34,
    kKeyEnd = 35,
    kKeyHome = 36,
    kKeyLeft = 37,
    kKeyUp = 38,
    kKeyRight = 39,
    kKeyDown = 40,
    kKeyMouse = 1,
};

class CInPlaceList : public CCtrlComboInPlace {
    Q_OBJECT
public:
    static constexpr int kVisibleLines = 10;
    static constexpr int kMaxDroppedWidth = 200;

    struct Options {
        bool dropList = false;                 // a list without typing
        int firstKey = kKeyMouse;              // what started the edit (a key code or a character)
        const CImageList* images = nullptr;    // item pictures (not owned)
        std::vector<int> imageIndices;         // picture of item i
    };

    // Placed over the rectangle of the grid (its parent), with the items; the first item
    // that begins with the initial text (ignoring case, from the second item on, wrapping)
    // is selected, else an editable chooser shows the initial text. Takes the focus.
    CInPlaceList(QWidget* grid, const QRect& rect, int row, int column, const QStringList& items,
                 const QString& initialText, const Options& options);
    ~CInPlaceList() override;

    int Row() const { return m_row; }
    int Column() const { return m_column; }
    bool IsDropList() const { return m_dropList; }

    // The index the initial text selects (-1: none).
    static int FindPrefix(const QStringList& items, const QString& text);

    void showPopup() override;

signals:
    void EditEnded(int row, int column, const QString& text, int lastKey);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void Report(const QString& text, int key) override;

private:
    // True when the key ends the edit (then handled).
    bool HandleEndingKey(QKeyEvent* event);
    void ApplyFirstKey(int key);

    int m_row;
    int m_column;
    bool m_dropList;
};
