#pragma once
// The program's menu: a QMenu whose items inside pop-ups are drawn by the owner-drawn
// menu painter, with the command's toolbar picture in a left column, built from the
// language pack's menu definitions (see MenuDefinition.h). Every item carries its command
// number in QAction::data(); a pop-up item's command is its pop-up's QMenu handle.
//
// UI thread only: the image size, the shared image store and the menu registry are
// process-wide state of the GUI thread.
#include "controls/MenuDefinition.h"

#include <QImage>
#include <QMenu>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CCtrlMenu;
class QMenuBar;

namespace platform {
class LangPack;
}

// One item's record.
struct CCtrlMenuData {
    QString text;
    int imageIndex = -1;  // first image of the command's group in the shared store
    unsigned flags = 0;   // MF_* as last set
    int command = 0;      // 0 for separators and pop-ups
    QMenu* popup = nullptr; // the pop-up's handle for a pop-up item
    bool matched = false; // scratch flag of SyncItems
    QAction* action = nullptr;
};

// The QMenu of a CCtrlMenu: finds its records for painting and answers menu characters.
class CCtrlPopupMenu : public QMenu {
    Q_OBJECT
public:
    explicit CCtrlPopupMenu(CCtrlMenu* owner);
    CCtrlMenu* Owner() const { return m_owner; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    CCtrlMenu* m_owner;
};

class CCtrlMenu {
public:
    CCtrlMenu();
    virtual ~CCtrlMenu();
    CCtrlMenu(const CCtrlMenu&) = delete;
    CCtrlMenu& operator=(const CCtrlMenu&) = delete;

    // Image size of every menu built afterwards (16 x 15 at first).
    static void SetIconSize(int width, int height);
    static QSize IconSize();

    // Builds the menu from the language pack's menu definition menus/<id>.txt; without a
    // pack, from the process's pack.
    virtual bool LoadMenuId(int id);
    bool LoadMenuId(int id, const platform::LangPack& pack);
    // Same, by the definition's name (its number as text); false when the pack lacks it or
    // it is malformed (the menu is then left as it was).
    virtual bool LoadMenu(const QString& name);
    bool LoadMenu(const QString& name, const platform::LangPack& pack);
    // Builds from definition text or from a template.
    bool LoadMenuText(const QByteArray& definition);
    bool LoadMenuTemplate(const std::vector<MenuTemplateItem>& items);

    // Gives every item whose command has a button on the toolbar the button's picture:
    // definition toolbars/<id>.txt, strip pictures/<id>.png.
    bool LoadToolBar(int toolbarId);
    bool LoadToolBar(int toolbarId, const platform::LangPack& pack);
    // Same from a definition's buttons (0 separators) and its picture strip.
    bool LoadToolBar(const std::vector<int>& buttons, const QImage& strip);

    // Appends an item (command 0: a separator) with the command's registered picture or,
    // with toolbarId >= 0, the picture of that toolbar's button for the command.
    bool AppendItem(unsigned flags, int command, const QString& text, int toolbarId = -1);
    // Appends a pop-up item; the menu takes the pop-up. Returns it.
    CCtrlMenu* AppendPopup(std::unique_ptr<CCtrlMenu> popup, const QString& text, unsigned flags = 0);

    virtual void DestroyMenu();
    bool RemoveItem(int positionOrCommand, bool byPosition);
    bool GetItemText(int positionOrCommand, bool byPosition, QString& text) const;
    // The menu and position holding the command (pop-ups searched first), or (null, -1).
    std::pair<CCtrlMenu*, int> FindItem(int command);

    // Takes over entries that others inserted, removed or renamed in the QMenu.
    void SyncItems();
    // Pads every label with an accelerator with spaces to the widest label plus a space.
    void PadAccelerators(const std::function<int(const QString&)>& textWidth = {});

    // Puts the picture on every item of the tree with the command.
    void SetItemImage(int command, const QImage& image);

    // Pop-up initialisation: syncs a registered CCtrlMenu pop-up.
    static void OnInitMenuPopup(QMenu* menu);
    // Menu character: (2 << 16) | position of the first item whose text holds "&c"
    // (ignoring case), or 0. Only for pop-ups (menuFlags holds MF_POPUP) of this class.
    static int OnMenuChar(QChar typed, unsigned menuFlags, QMenu* menu);
    static bool IsOwnMenu(const CCtrlMenu* menu);
    static bool IsOwnMenuHandle(const QMenu* menu);
    static CCtrlMenu* FromHandle(const QMenu* menu);

    // The shared image store: a group of four images (normal, faded, shadow, disabled)
    // per command. Returns the group's first index; -1 for a null image.
    static int AddSharedImage(const QImage& image, int command);
    static const QImage* SharedImage(int index);
    static int SharedImageCount();
    // The pictures of a strip, each as wide as the image size; light grey 0xC0C0C0 becomes
    // transparent.
    static std::vector<QImage> AddBitmapResource(const QImage& strip);

    QMenu* Menu() const { return m_menu.get(); }
    bool IsBar() const { return m_bar; }
    const std::vector<std::unique_ptr<CCtrlMenuData>>& Records() const { return m_records; }
    const CCtrlMenuData* RecordOf(const QAction* action) const;
    CCtrlMenu* PopupAt(int position) const;
    int ItemCount() const;
    // Puts the bar's top-level entries into a menu bar.
    void FillMenuBar(QMenuBar* bar) const;
    // The command of an item.
    static int CommandOf(const QAction* action);

private:
    QMenu* Handle();
    bool Append(unsigned flags, int command, QMenu* popup, const QString& text, int imageIndex);
    void ApplyRecord(CCtrlMenuData& record);
    void CollectItems(int command, std::vector<std::pair<CCtrlMenu*, CCtrlMenuData*>>& out);
    bool HasCommand(int command) const;
    int ImageFromToolbar(int toolbarId, int command);
    void KeepBarEntriesPlain();

    std::unique_ptr<CCtrlPopupMenu> m_menu;
    std::vector<std::unique_ptr<CCtrlMenuData>> m_records;
    std::vector<std::unique_ptr<CCtrlMenu>> m_popups;
    bool m_bar = false;
};
