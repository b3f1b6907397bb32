#pragma once
// A push button with a small grey arrow that drops a menu from the language pack below
// itself and sends the chosen command to its owner (the window set as owner, else its
// parent). Each click loads the menu afresh; its owner may adjust it first.
#include "controls/OwnerDrawButton.h"

#include <QPointer>

class CCtrlMenu;

namespace platform {
class LangPack;
}

class ICtrlBtnMenuModify {
public:
    virtual ~ICtrlBtnMenuModify() = default;
    // Called before the pop-up shows: enable, grey, check or remove its items by command.
    virtual void OnModifyMenu(int menuId, CCtrlMenu* popup) = 0;
};

class CCtrlBtnMenu : public CCtrlBtnMac {
    Q_OBJECT
public:
    CCtrlBtnMenu(int menuId, const QString& caption, QWidget* parent = nullptr);

    int MenuId() const { return m_menuId; }
    void SetModifyCallback(ICtrlBtnMenuModify* callback) { m_callback = callback; }
    void SetOwner(QObject* owner) { m_owner = owner; }
    QObject* OwnerOrParent() const;
    // The pack the menu comes from; the process's pack until one is given (not owned).
    void SetLangPack(const platform::LangPack* pack) { m_pack = pack; }

    // Builds the menu, lets the callback adjust it, drops its first pop-up at the
    // button's bottom-left corner and sends the chosen command. False when the pack has no
    // such menu or it has no pop-up.
    bool ShowMenu();

    // Where the drop-down arrow is drawn, right of the centred caption.
    QRect ArrowRect() const;
    // Wide enough for the caption to clear the arrow.
    QSize sizeHint() const override;

protected:
    void DrawButton(QPainter& p) override;

private:
    int m_menuId;
    ICtrlBtnMenuModify* m_callback = nullptr;
    QPointer<QObject> m_owner;
    const platform::LangPack* m_pack = nullptr;
};
