#pragma once
// The captions tab of the slide settings: the slide's captions in a list (text, start,
// duration, text effect and its length, the last four edited in their cells), reordered by
// dragging, added and deleted; in edit mode the selected caption's text and style in the
// caption editor and its place in two boxes or by dragging it in the preview. Menu commands
// give random text effects, time presets and copy a caption's style within the slide and to
// other slides. Every change goes into the slide's captions and the preview at once; the
// editor warns while the preview finds the selected caption cut off by the frame.
#include "controls/CtrlBtnMenu.h"
#include "controls/CtrlList.h"
#include "dialogs/DlgPicConfSubpg.h"
#include "platform/PostMessage.h"

#include <map>
#include <vector>

class CCtrlBtnMac;
class CCtrlEditNumeric;
class CCtrlLabel;
class CCtrlTxtEdit;
class CEffectMgr;
class CStyledString;
class CTextCaption;

class CDlgPicConfPage_Txt : public platform::MessageHandler<CDlgPicConfPage_subpg>, public IPicConfCaptions {
    Q_OBJECT
public:
    static constexpr int kIdList = 4096;
    static constexpr int kIdAdd = 4097;
    static constexpr int kIdDelete = 4098;
    static constexpr int kIdEdit = 4099;
    static constexpr int kIdMenu = 4100;
    static constexpr int kIdEditor = 4101;
    static constexpr int kIdX = 4102;
    static constexpr int kIdY = 4103;
    static constexpr int kMenu = 218;
    static constexpr int kInsertMenu = 217;
    static constexpr unsigned kMsgEditorChanged = 1025;
    enum Command : int {
        kCmdRandomEffect = 32995,
        kCmdTimeVisible = 32996,
        kCmdTimeWhole = 32997,
        kCmdTVSafe = 33019,
        kCmdStyleToSlide = 33047,
        kCmdStyleToSelected = 33048,
        kCmdStyleToContainer = 33051,
        kCmdStyleToProject = 33052,
    };

    class CCaptList : public CCtrlList, public ICtrlBtnMenuModify {
    public:
        CCaptList(CDlgPicConfPage_Txt& page, CEffectMgr* manager);
        // Text effects: reference name to display name.
        const std::map<QString, QString>& EffectNames() const { return m_effects; }
        // The texts of a caption's cells.
        QStringList RowTexts(const CTextCaption& caption) const;
        void OnModifyMenu(int menuId, CCtrlMenu* popup) override;
        std::vector<int> m_editRows; // the rows selected when a cell edit started

    protected:
        void mousePressEvent(QMouseEvent* event) override;
        void keyPressEvent(QKeyEvent* event) override;
        void paintEvent(QPaintEvent* event) override;

    private:
        CDlgPicConfPage_Txt& m_page;
        std::map<QString, QString> m_effects;
    };

    // Text effects of the manager (null: the application's).
    explicit CDlgPicConfPage_Txt(QWidget* parent = nullptr, CEffectMgr* manager = nullptr);
    ~CDlgPicConfPage_Txt() override;

    QString GetTitle() const override;
    bool IsPageShown() override;
    void ApplyToSlide(CSlide* slide) override;
    // Another slide: a cell editor still open closes first, its result thrown away.
    void SetSlide(CSlide* slide) override;
    bool WantsTVSafe() const override;
    bool IsEditMode() const override { return m_editMode; }
    bool MoveSelectedCaption(double dx, double dy, bool relative) override;

    // The process-wide TV-safe toggle.
    static bool IsTVSafeOn() { return s_tvSafe; }
    static void SetTVSafeOn(bool on) { s_tvSafe = on; }

    void AddCaption();
    void DeleteSelected();
    void SetEditMode(bool on);
    // The edit button: leaving edit mode remembers the caption's style for new captions.
    void ToggleEditMode();
    void OnMenuCommand(int command);
    // Starts a cell edit as a click on the cell would; the editor made, or null.
    QWidget* StartCellEdit(int row, int column);
    void CommitCellEdit(int column, const QString& text);
    // The rows were reordered in the list.
    void OnRowsMoved();

    CCaptList* List() const { return m_list; }
    CCtrlTxtEdit* Editor() const { return m_editor; }
    CCtrlEditNumeric* XBox() const { return m_x; }
    CCtrlEditNumeric* YBox() const { return m_y; }
    CCtrlBtnMac* AddButton() const { return m_add; }
    CCtrlBtnMac* DeleteButton() const { return m_delete; }
    CCtrlBtnMac* EditButton() const { return m_edit; }
    CCtrlBtnMenu* MenuButton() const { return m_menu; }
    CTextCaption* SelectedCaption() const;
    int SelectedRow() const;

protected:
    void OnMessage(const platform::MessageEvent& message) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void DropCellEdit();
    void OnSelectionChanged(int row);
    void RefreshRow(int row);
    void SelectOnly(int row);
    void PositionFromBoxes(int id);
    void ShowPosition(const CTextCaption* caption);
    // The editor warns when the preview finds the selected caption cut off by the frame.
    void ShowCaptionFit();
    // The style of the selected caption given to the slide's other captions.
    void CopyStyleWithinSlide();
    // The rows and the preview show the captions' new times and effects.
    void ShowCaptionsChanged(const std::vector<int>& rows);
    std::vector<int> SelectedRows() const;

    CCaptList* m_list;
    CCtrlBtnMac* m_add;
    CCtrlBtnMac* m_delete;
    CCtrlBtnMac* m_edit;
    CCtrlBtnMenu* m_menu;
    CCtrlTxtEdit* m_editor;
    CCtrlEditNumeric* m_x;
    CCtrlEditNumeric* m_y;
    CCtrlLabel* m_xLabel;
    CCtrlLabel* m_yLabel;
    bool m_editMode = false;
    bool m_loading = false;
    const CStyledString* m_styleTemplate = nullptr; // set during a style-only copy
    static bool s_tvSafe;
};
