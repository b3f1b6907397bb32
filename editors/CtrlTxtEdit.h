#pragma once
// The caption text editor: tool-bar buttons for bold, italic, underline, outline, the
// horizontal and vertical alignment, the text and outline colours and an insert-text menu,
// a font-face list, a size list and the multi-line text. Every change goes at once into the
// attached styled string (never owned, never copied); the owner gets one message once the
// user has paused for 200 ms. Line ends are stored as CR LF. Escape inside the editor never
// closes the dialog around it; Ctrl+B, Ctrl+I and Ctrl+U toggle bold, italic and underline.
// The face list names each family once and shows the face the string is drawn in; the owner
// may have a line shown when the caption will not fit the frame.
#include "platform/PostMessage.h"

#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <map>
#include <optional>

class CCtrlBtnMenu;
class CCtrlChevBar;
class CCtrlComboBox;
class CCtrlToolBar;
class CStyledString;
class QAction;
class QLabel;
class QPlainTextEdit;

class CCtrlTxtEdit : public platform::MessageHandler<QWidget> {
    Q_OBJECT
public:
    // Feature bits.
    static constexpr unsigned kFeatureTextColour = 1;
    static constexpr unsigned kFeatureVertical = 2;
    static constexpr unsigned kFeatureInsert = 4;
    // Commands of the tool bar.
    enum Command : int {
        kCmdBold = 32831,
        kCmdItalic = 32838,
        kCmdUnderline = 32852,
        kCmdOutline = 32931,
        kCmdLeft = 32841,
        kCmdCenter = 32840,
        kCmdRight = 32843,
        kCmdTop = 32844,
        kCmdMiddle = 32842,
        kCmdBottom = 32839,
        kCmdTextColour = 32834,
        kCmdOutlineColour = 32933,
        kCmdInsert = 32891,
        kCmdSpacer = 32850,
    };
    static constexpr int kToolBar = 134;
    static constexpr int kIdEdit = 4096;
    static constexpr int kIdFace = 4097;
    static constexpr int kIdSize = 4098;
    static constexpr unsigned kTextInsert = 10520;
    static constexpr unsigned kTextSizeTip = 10920;
    static constexpr unsigned kTextDoesNotFit = 10921;
    static constexpr int kChangeDelayMs = 200;

    explicit CCtrlTxtEdit(QWidget* parent = nullptr);
    ~CCtrlTxtEdit() override;

    // The insert button's menu (0: none); set before Create.
    void SetInsertMenuId(int menuId) { m_insertMenuId = menuId; }
    // Builds the controls; changeMessage (0: none) goes to the owner (the window given by
    // SetOwner, else the parent) after changes.
    bool Create(unsigned features, unsigned changeMessage);
    void SetOwner(QObject* owner) { m_owner = owner; }
    // Delivers now the change message of an edit that is still waiting for its delay, so
    // that a window closing at once loses no change.
    void FlushChange();

    // Attaches the string (null: none) and shows it.
    void SetStyledString(CStyledString* string);
    CStyledString* GetStyledString() const { return m_string; }
    void SetFocusToEdit();
    // The owner's verdict on the attached caption: false shows a warning line under the text.
    void ShowFits(bool fits);

    // The model's text (CR LF line ends) shown with LF line ends, and back.
    static QString ToEditText(const QString& text);
    static QString FromEditText(const QString& text);

    QPlainTextEdit* Edit() const { return m_edit; }
    CCtrlComboBox* FaceBox() const { return m_face; }
    CCtrlComboBox* SizeBox() const { return m_size; }
    CCtrlToolBar* ToolBar() const { return m_toolBar; }
    CCtrlBtnMenu* InsertButton() const { return m_insert; }
    QLabel* FitWarning() const { return m_fitWarning; }
    // The button of a command; null when the tool bar does not have it.
    QAction* Action(int command) const;
    const std::map<int, QString>& InsertTexts() const { return m_insertTexts; }
    // Carries out a tool-bar or insert command as if clicked.
    void OnCommand(int command);
    // The buttons' states, asked of the editor after every change: all enabled; with a
    // string, bold, italic, underline and the six alignments pressed from its style bits,
    // and the colour buttons' bars in its text and outline colours.
    void UpdateButtons();

protected:
    void OnMessage(const platform::MessageEvent& message) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Refresh();
    // The colour buttons' bars in the string's colours (the pictures' own without a string).
    void ShowColours();
    void SelectSize(std::uint32_t size);
    // The face's own entry, else the entry of the family the font is drawn in.
    void SelectFace(const QString& face, const QFont& font);
    void Layout();
    void OnTextEdited();
    void OnToggle(int command, bool pressed);
    void ArmChangeTimer();
    void PostChange();

    CCtrlToolBar* m_toolBar = nullptr;
    CCtrlChevBar* m_chevBar = nullptr;
    QPlainTextEdit* m_edit = nullptr;
    CCtrlComboBox* m_face = nullptr;
    CCtrlComboBox* m_size = nullptr;
    CCtrlBtnMenu* m_insert = nullptr;
    QLabel* m_fitWarning = nullptr;
    CStyledString* m_string = nullptr;
    unsigned m_features = 0;
    int m_insertMenuId = 0;
    std::map<int, QString> m_insertTexts;
    std::map<int, QAction*> m_actions;
    // The colour buttons' pictures as the tool bar's strip holds them, and the colour each
    // button's bar shows now (none: the picture's own).
    std::map<int, QImage> m_colourPictures;
    std::map<int, std::optional<std::uint32_t>> m_shownColours;
    unsigned m_changeMsg = 0;
    QObject* m_owner = nullptr;
    QTimer m_changeTimer;
    bool m_refreshing = false;
};
