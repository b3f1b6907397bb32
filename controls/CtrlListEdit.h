#pragma once
// The editor over one cell of a report list: a multi-mask edit that behaves like a
// spreadsheet cell. Opened by a typed key it replaces the text and the arrow and page keys
// move on; opened on request it keeps the text and the arrow keys move the caret. It grows
// to the right while the text gets longer. When it loses the focus it reports the result
// once by EndLabelEdit (the ending key: 27 cancelled, 9, 13, a navigation key, or 0 when
// the focus left by other means) and deletes itself; what is reported at all is the rule of
// controls/InPlaceEditor.h.
#include "controls/CtrlEditMultiMasked.h"
#include "controls/InPlaceEditor.h"

class CListCtrl;

class CCtrlListEdit : public CCtrlEditMultiMasked, public CInPlaceEditor {
    Q_OBJECT
public:
    static constexpr int kOpenedOnRequest = 1;

    // Creates the editor over the rectangle (client coordinates of the list), with the
    // list's font and the text, takes the focus and places the caret by the opening key.
    CCtrlListEdit(CListCtrl* list, const QRect& rect, int id, int item, int column, const QString& text,
                  int openingKey);

    int Item() const { return m_item; }
    int Column() const { return m_column; }
    int EndingKey() const { return m_endKey; }
    bool IsTypedOpen() const { return m_typedOpen; }
    // The mask of the cell; the text then shown is the one the edit starts from.
    void SetCellMask(const QString& mask, const QString& text);

    // Reports the result and closes the editor (once).
    virtual void EndEdit();

signals:
    void EndLabelEdit(int item, int subItem, const QString& text, int endingKey);

protected:
    void OnCharMessage(QChar c) override;
    void OnKeyDownMessage(int vk) override;
    void OnKillFocusMessage() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FinishWith(int key);
    void Grow();

    CListCtrl* m_list;
    int m_item;
    int m_column;
    int m_endKey = 0;
    bool m_typedOpen;
    static bool s_ending; // the process-wide guard: one ending at a time
};
