#pragma once
// Steps through an ordered list of named items with a "<" and a ">" button; a derived class
// supplies the window between them that shows the current item's name. Each step tells
// the owner (the window set as owner, else the parent) with the navigation message chosen
// at construction: wParam the new index, lParam 0.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class CCtrlBtnMac;

class CCtrlPrevNextBase : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPreviousId = 4096;
    static constexpr int kNextId = 4097;
    static constexpr int kItemWindowId = 4098;

    // navigationMessage 0 sends nothing.
    explicit CCtrlPrevNextBase(unsigned navigationMessage);

    // Places the control in the parent and creates the buttons (both disabled) and the
    // item window.
    bool Create(const QRect& rect, QWidget* parent, int id);

    void SetDlgCtrlID(int id) { m_id = id; }
    int GetDlgCtrlID() const { return m_id; }
    void SetOwner(QObject* owner) { m_owner = owner; }
    QObject* OwnerOrParent() const;

    // Appends an item with no data; the display does not change.
    int AddItem(const QString& name);
    void SetItemData(int index, void* data);
    void* GetItemData(int index) const;
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    // Removes every item; nothing is selected afterwards and both buttons are disabled.
    void RemoveAllItems();
    // Selects and shows an item; an index outside the list selects nothing (-1) and shows
    // an empty name. Enables "<" above the first item and ">" below the last. No message.
    int SetCurSel(int index);
    int GetCurSel() const { return m_current; }

    CCtrlBtnMac* PreviousButton() const { return m_previous; }
    CCtrlBtnMac* NextButton() const { return m_next; }
    QWidget* ItemWindow() const { return m_itemWindow; }

protected:
    // The window showing the current name, a child of parent with the given id.
    virtual QWidget* CreateItemWnd(QWidget* parent, int id) = 0;
    // Shows a name (empty when nothing is selected).
    virtual void ShowItem(const QString& name) = 0;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Item {
        QString name;
        void* data = nullptr; // not owned
    };
    void Step(int delta);
    void Layout();

    unsigned m_message;
    int m_id = 0;
    QPointer<QObject> m_owner;
    std::vector<Item> m_items;
    int m_current = -1;
    CCtrlBtnMac* m_previous = nullptr; // children
    CCtrlBtnMac* m_next = nullptr;
    QWidget* m_itemWindow = nullptr;
};
