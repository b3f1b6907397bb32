#pragma once
// The items of a DVD menu page on the page editor's canvas: each object draws its item,
// writes moves and resizes back into it, and on activation opens the item's property
// dialog (a text tab for the label, a picture tab for a link's picture and caption
// position). Every change goes straight into the model and repaints the canvas.
#include "controls/CtrlCanvas.h"
#include "controls/CtrlPrevNext.h"
#include "controls/CtrlTabPanel.h"
#include "core/StyledString.h"
#include "platform/PostMessage.h"

#include <QDialog>

#include <map>
#include <memory>

class CCtrlBtnMac;
class CCtrlBtnMacRadio;
class CCtrlTxtEdit;
class CCtrlCheckBoxMac;
class CCtrlComboBox;
class CCtrlEdit;
class CCtrlLabel;
class CProjMenuPageItem;

class CPanelMenuObj : public CCtrlCanvasObj {
public:
    CPanelMenuObj(CCtrlCanvas* canvas, CProjMenuPageItem* item);

    CProjMenuPageItem* GetItem() const { return m_item; }
    // A link button whose album is not set or no longer there.
    bool LeadsNowhere() const;

    // False while the item's picture is not ready at this scale.
    bool Draw(QPainter& painter, bool selected, double scaleX, double scaleY) override;
    // Stores the rectangle in the item, in design units.
    void OnRectChanged() override;
    // Opens the property dialog; false without an item, for a link that leads nowhere, or
    // when the dialog changed nothing in the project.
    bool Activate() override;
    // Prepares the item's picture at the scale of the last drawing.
    void Refresh() override;

private:
    CProjMenuPageItem* m_item; // not owned
    double m_scaleX = 1.0;
    double m_scaleY = 1.0;
};

// A label style with the item's label layout value, kept to undo an apply-to-group.
class CStyledString2 : public CStyledString {
public:
    CStyledString2(const CStyledString& style, int layout) : CStyledString(style), m_layout(layout) {}
    int GetLayout() const { return m_layout; }

private:
    int m_layout;
};

class CPanelMenuObjEdit : public QDialog {
    Q_OBJECT
public:
    // Message the label editor sends when it changed the label.
    static constexpr unsigned kLabelChanged = 0x0400;

    class XTabTxt;
    class XTabPic;

    explicit CPanelMenuObjEdit(QWidget* parent = nullptr);
    ~CPanelMenuObjEdit() override;

    void SetObject(CPanelMenuObj* object);
    CCtrlTabPanel* TabPanel() const { return m_tabs; }
    CCtrlBtnMac* OkButton() const { return m_ok; }
    XTabTxt* TextTab() const { return m_text; }
    XTabPic* PictureTab() const { return m_picture; }
    // The tab that is active when the next dialog opens.
    static int RememberedTab();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void done(int result) override;

private:
    CPanelMenuObj* m_object = nullptr;
    CCtrlTabPanel* m_tabs = nullptr; // children
    CCtrlBtnMac* m_ok = nullptr;
    XTabTxt* m_text = nullptr;
    XTabPic* m_picture = nullptr;
};

class CPanelMenuObjEdit::XTabTxt : public platform::MessageHandler<CCtrlTabPanelPg> {
    Q_OBJECT
public:
    explicit XTabTxt(QWidget* panel);
    ~XTabTxt() override;

    void SetItem(CProjMenuPageItem* item, CCtrlCanvasObj* object);
    QString GetTitle() const override;
    bool IsPageShown() override;

    // A: number the buttons (links, play all) or show the page number (title).
    CCtrlCheckBoxMac* NumberingBox() const { return m_numbering; }
    // B: the look applies to every item of the same group on the page.
    CCtrlCheckBoxMac* GroupBox() const { return m_group; }
    // The label's text and look, edited in place.
    CCtrlTxtEdit* Editor() const { return m_editor; }

    // The label was edited: the item takes the text, the group the look when B is checked.
    void OnLabelEdited();
    void ApplyToGroup();

protected:
    void OnMessage(const platform::MessageEvent& message) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnNumberingClicked();
    void Invalidate();

    CProjMenuPageItem* m_item = nullptr;
    CCtrlCanvasObj* m_object = nullptr;
    std::map<CProjMenuPageItem*, std::unique_ptr<CStyledString2>> m_backups;
    CCtrlTxtEdit* m_editor = nullptr; // children
    CCtrlCheckBoxMac* m_numbering = nullptr;
    CCtrlCheckBoxMac* m_group = nullptr;
};

class CPanelMenuObjEdit::XTabPic : public CCtrlTabPanelPg {
    Q_OBJECT
public:
    explicit XTabPic(QWidget* panel);

    void SetItem(CProjMenuPageItem* item, CCtrlCanvasObj* object);
    QString GetTitle() const override;
    bool IsPageShown() override;

    // The link target's own picture; empty restores the automatic one.
    void SetPicture(const QString& path);
    void Browse();

    CCtrlBtnMacRadio* AutomaticRadio() const { return m_automatic; }
    CCtrlBtnMacRadio* OwnRadio() const { return m_own; }
    CCtrlEdit* PathEdit() const { return m_path; }
    CCtrlComboBox* ShapeCombo() const { return m_shape; }
    CCtrlCheckBoxMac* AllLinksBox() const { return m_allLinks; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnAutomatic();
    void OnOwn();
    void OnShapeChanged();
    void OnAllLinks();
    void ShapeToAllLinks(int shape);
    void Invalidate();

    CProjMenuPageItem* m_item = nullptr;
    CCtrlCanvasObj* m_object = nullptr;
    CCtrlLabel* m_heading = nullptr; // children
    CCtrlLabel* m_shapeLabel = nullptr;
    CCtrlBtnMacRadio* m_automatic = nullptr;
    CCtrlBtnMacRadio* m_own = nullptr;
    CCtrlEdit* m_path = nullptr;
    CCtrlBtnMac* m_browse = nullptr;
    CCtrlComboBox* m_shape = nullptr;
    CCtrlCheckBoxMac* m_allLinks = nullptr;
};

// The page navigator of the editor: the page name in a white centred label.
class CCtrlPrevNext : public CCtrlPrevNextBase {
    Q_OBJECT
public:
    explicit CCtrlPrevNext(unsigned navigationMessage) : CCtrlPrevNextBase(navigationMessage) {}
    CCtrlLabel* Label() const { return m_label; }

protected:
    QWidget* CreateItemWnd(QWidget* parent, int id) override;
    void ShowItem(const QString& name) override;

private:
    CCtrlLabel* m_label = nullptr;
};

// The link's target: the album group (main page) or the album (chapter page) with its
// menu picture; false when the link leads nowhere.
struct MenuLinkTarget {
    class CAlbumGrp* group = nullptr;
    class CAlbum* album = nullptr;
};
bool FindMenuLinkTarget(const class CProject* project, const CProjMenuPageItem& item, MenuLinkTarget& target);
