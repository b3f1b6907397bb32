/*
 * Edits a slide's captions in a list, in list cells, in a text editor and by dragging in the
 * preview. A row's number is also the caption's index in the slide and in the preview, so adding,
 * deleting and reordering must change the three together. Changes go straight into the slide's
 * captions, then to the preview, the row texts and the slide's change notice. The preview's
 * setters act on its selected caption, so updates of several rows select them in turn and restore
 * the selection. m_loading mutes the list's selection signals during rebuilds, and edit mode swaps
 * the list for the text editor.
 */
#include "dialogs/DlgPicConfTxt.h"

#include "editors/CtrlSlidePreview.h"
#include "editors/CtrlTxtEdit.h"
#include "controls/CtrlCommand.h"
#include "controls/CtrlComboBox.h"
#include "controls/CtrlEditNumeric.h"
#include "controls/CtrlLabel.h"
#include "controls/CtrlListEdit.h"
#include "controls/CtrlMenu.h"
#include "controls/MsgBox.h"
#include "controls/OwnerDrawButton.h"
#include "core/EffectMgr.h"
#include "core/Slide.h"
#include "core/TextCaption.h"
#include "dialogs/DlgPicConfPage.h"
#include "dialogs/DlgPicConfTimeline.h"
#include "platform/LangPack.h"
#include "platform/Random.h"
#include "util/AppContext.h"
#include "util/FontMgr.h"
#include "util/NumberRange.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QAction>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace {

constexpr unsigned kTextTitle = 10596;
constexpr unsigned kTextStart = 10248;
constexpr unsigned kTextDuration = 10192;
constexpr unsigned kTextEffect = 10595; // its own text: the transition tab's title names transitions
constexpr unsigned kTextEffectLength = 10361;
constexpr unsigned kTextEmpty = 10461;
constexpr unsigned kTextNoEffect = 10468;
constexpr unsigned kTextNoCaptions = 10375;
constexpr unsigned kTextMore = 10257;
constexpr unsigned kTextEdit = 10194;
constexpr unsigned kTextDone = 10191;
constexpr unsigned kTextTVSafeFit = 10374;
constexpr unsigned kTextTVSafeCaption = 10406;
constexpr int kIconAdd = 209;
constexpr int kIconDelete = 212;
// The first width is just a start value: resizeEvent gives that column the space the other four
// leave.
constexpr int kColumnWidths[5] = {160, 80, 80, 120, 100};
constexpr int kMaxShownChars = 30;

// QString::asprintf writes a point whatever the user's locale, which is the separator
// LeadingNumber reads back.
QString Seconds(double value)
{
    return QString::asprintf("%.2f", value);
}

// The leading decimal number of a text (a point as the separator), 0 without one.
double LeadingNumber(const QString& text)
{
    // Trailing text is ignored: "2.5 s" gives 2.5 and ".5" gives 0.5. A comma ends the number, so
    // "2,5" gives 2.
    static const QRegularExpression number(QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+))"));
    const QRegularExpressionMatch match = number.match(text);
    return match.hasMatch() ? QLocale::c().toDouble(match.captured(0).trimmed()) : 0.0;
}

// Reads percent cells: "25%" gives 25. Text without leading digits, or a number too large for int,
// gives 0.
int LeadingInteger(const QString& text)
{
    static const QRegularExpression number(QStringLiteral(R"(^\s*[+-]?\d+)"));
    const QRegularExpressionMatch match = number.match(text);
    return match.hasMatch() ? match.captured(0).trimmed().toInt() : 0;
}

// What an edit in the list's cells may change in a caption.
struct CellValues {
    double start = 0.0;
    double duration = 0.0;
    double length = 0.0;
    QString effect;
    friend bool operator==(const CellValues&, const CellValues&) = default;
};

// Taken before and after a cell edit, so that CommitCellEdit can tell a real change from a value
// entered again.
CellValues CellValuesOf(const CTextCaption& caption)
{
    CellValues values;
    caption.GetTimes(&values.start, &values.duration);
    values.effect = caption.GetEffect(&values.length);
    return values;
}

// Face, size, style bits, colours and outline of the template; the text stays.
void CopyStyle(CStyledString& target, const CStyledString& style)
{
    // Saved first, because CopyFrom replaces the text along with the style.
    const QString text = target.GetText();
    target.CopyFrom(style);
    target.SetText(text);
}

} // namespace

// Shared by the pages of this class, so the switch survives a page being rebuilt; nothing here
// writes it to the settings.
bool CDlgPicConfPage_Txt::s_tvSafe = false;

// ---- the list ------------------------------------------------------------------------------

CDlgPicConfPage_Txt::CCaptList::CCaptList(CDlgPicConfPage_Txt& page, CEffectMgr* manager)
    : CCtrlList(&page)
    , m_page(page)
{
    SetDlgCtrlID(kIdList);
    SetView(ViewReport);
    SetFullRowSelect(true);
    // The selection stays visible while the focus is elsewhere, for instance on one of the
    // buttons.
    SetShowSelAlways(true);
    const unsigned headers[5] = {kTextTitle, kTextStart, kTextDuration, kTextEffect, kTextEffectLength};
    for (int c = 0; c < 5; ++c)
        InsertColumn(c, LoadUiText(headers[c]), FormatLeft, kColumnWidths[c]);
    // A caller may pass its own manager; otherwise the application's is used. Without either the
    // count is 0 and the list works with no effects to offer.
    if (!manager)
        manager = GetAppContext().GetEffectMgr();
    const int count = manager ? manager->GetEffectCount(kEffectText, true) : 0;
    // Maps the name stored in captions to the name shown to the user; RowTexts looks up in this
    // direction, CommitCellEdit searches the other way.
    for (int i = 0; i < count; ++i)
        if (CEffect* effect = manager->GetEffectByKind(kEffectText, i))
            m_effects[effect->GetName()] = effect->GetDisplayName();
}

// Builds the five cells in column order. Line breaks become spaces so that the text fits one row,
// and a text of 31 characters is cut to 30 plus dots. The caption itself is not touched.
QStringList CDlgPicConfPage_Txt::CCaptList::RowTexts(const CTextCaption& caption) const
{
    QString text = caption.GetStyledText().GetText();
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    text = text.trimmed();
    if (text.size() > kMaxShownChars)
        text = text.left(kMaxShownChars) + QStringLiteral("...");
    if (text.isEmpty())
        text = LoadUiText(kTextEmpty, UiTextParens);
    double start = 0.0, duration = 0.0, length = 0.0;
    caption.GetTimes(&start, &duration);
    const QString name = caption.GetEffect(&length);
    const auto effect = m_effects.find(name);
    // A negative length is not a usable fraction and is shown as 33%.
    const int percent = length < 0.0 ? 33 : static_cast<int>(length * 100.0);
    // An effect name missing from the map shows as no effect, though the caption keeps the name.
    return {text, Seconds(start), Seconds(duration),
            effect == m_effects.end() ? LoadUiText(kTextNoEffect, UiTextParens) : effect->second,
            QString::asprintf("%d%%", percent)};
}

// Adjusts the popup to the current state: the commands that work on captions need a selected row,
// while the TV-safe switch stays available and shows its check mark.
void CDlgPicConfPage_Txt::CCaptList::OnModifyMenu(int menuId, CCtrlMenu* popup)
{
    if (menuId != kMenu || !popup)
        return;
    const bool selected = GetSelectedCount() > 0;
    for (QAction* action : popup->Menu()->actions()) {
        const int command = CCtrlMenu::CommandOf(action);
        switch (command) {
        case kCmdRandomEffect:
        case kCmdTimeVisible:
        case kCmdTimeWhole:
        case kCmdStyleToSlide:
        case kCmdStyleToSelected:
        case kCmdStyleToContainer:
        case kCmdStyleToProject: action->setEnabled(selected); break;
        case kCmdTVSafe:
            action->setCheckable(true);
            action->setChecked(s_tvSafe);
            break;
        default: break;
        }
        // No text effect to choose from: the random one has nothing to pick.
        if (command == kCmdRandomEffect && m_effects.empty())
            action->setEnabled(false);
    }
}

void CDlgPicConfPage_Txt::CCaptList::mousePressEvent(QMouseEvent* event)
{
    int column = -1;
    const int row = HitTestCell(event->position().toPoint(), &column);
    // Column 0 and clicks beside the rows keep the normal list behaviour, such as selecting;
    // columns 1 to 4 open a cell editor.
    if (event->button() != Qt::LeftButton || row < 0 || column < 1 || column > 4) {
        CCtrlList::mousePressEvent(event);
        return;
    }
    // A row that is already selected is not passed to the base, which could reduce a multiple
    // selection to this row. StartCellEdit then applies the edit to the whole selection.
    if (!(GetItemState(row, StateSelected) & StateSelected))
        CCtrlList::mousePressEvent(event);
    m_page.StartCellEdit(row, column);
}

void CDlgPicConfPage_Txt::CCaptList::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete) {
        m_page.DeleteSelected();
        return;
    }
    CCtrlList::keyPressEvent(event);
}

void CDlgPicConfPage_Txt::CCaptList::paintEvent(QPaintEvent* event)
{
    CCtrlList::paintEvent(event);
    // The hint is painted over the finished list, and only while there are no rows.
    if (GetItemCount() > 0)
        return;
    QPainter p(viewport());
    p.setFont(GetFontMgr().GetFont(5, 8, false, false));
    p.setPen(palette().color(QPalette::Text));
    p.drawText(viewport()->rect().adjusted(10, 10, -10, -10), Qt::AlignCenter | Qt::TextWordWrap,
               LoadUiText(kTextNoCaptions));
}

// ---- the page ------------------------------------------------------------------------------

CDlgPicConfPage_Txt::CDlgPicConfPage_Txt(QWidget* parent, CEffectMgr* manager)
    : MessageHandler(parent)
{
    const platform::LangPack& pack = platform::LangPack::Instance();
    m_list = new CCaptList(*this, manager);
    m_add = new CCtrlBtnMac(this);
    m_add->SetDlgCtrlID(kIdAdd);
    m_add->SetIcon(QPixmap::fromImage(pack.Picture(kIconAdd)));
    m_delete = new CCtrlBtnMac(this);
    m_delete->SetDlgCtrlID(kIdDelete);
    m_delete->SetIcon(QPixmap::fromImage(pack.Picture(kIconDelete)));
    m_menu = new CCtrlBtnMenu(kMenu, LoadUiText(kTextMore), this);
    m_menu->SetDlgCtrlID(kIdMenu);
    // The list adjusts the menu before it shows, since it knows the selection and the effects; the
    // page is the owner and handles the commands in OnMessage.
    m_menu->SetModifyCallback(m_list);
    m_menu->SetOwner(this);
    m_edit = new CCtrlBtnMac(LoadUiText(kTextEdit), this);
    m_edit->SetDlgCtrlID(kIdEdit);
    m_editor = new CCtrlTxtEdit(this);
    m_editor->SetInsertMenuId(kInsertMenu);
    // The change message comes back to OnMessage, which updates the preview and the row after
    // typing.
    m_editor->Create(CCtrlTxtEdit::kFeatureTextColour | CCtrlTxtEdit::kFeatureVertical | CCtrlTxtEdit::kFeatureInsert,
                     kMsgEditorChanged);
    m_editor->hide();
    m_xLabel = new CCtrlLabel(this);
    m_xLabel->SetStyle(SS_RIGHT);
    m_xLabel->SetBkColor(Qt::white);
    m_xLabel->SetText(QStringLiteral("X:"));
    m_yLabel = new CCtrlLabel(this);
    m_yLabel->SetStyle(SS_RIGHT);
    m_yLabel->SetBkColor(Qt::white);
    m_yLabel->SetText(QStringLiteral("Y:"));
    m_x = new CCtrlEditNumeric(this, 9, 2);
    m_x->SetDlgCtrlID(kIdX);
    m_y = new CCtrlEditNumeric(this, 9, 2);
    m_y->SetDlgCtrlID(kIdY);
    for (QWidget* w : {static_cast<QWidget*>(m_xLabel), static_cast<QWidget*>(m_yLabel),
                       static_cast<QWidget*>(m_x), static_cast<QWidget*>(m_y)})
        w->hide();

    connect(m_add, &CCtrlBtnMac::BnClicked, this, [this](int, CCtrlBtnMac*) { AddCaption(); });
    connect(m_delete, &CCtrlBtnMac::BnClicked, this, [this](int, CCtrlBtnMac*) { DeleteSelected(); });
    connect(m_edit, &CCtrlBtnMac::BnClicked, this, [this](int, CCtrlBtnMac*) { ToggleEditMode(); });
    // The XOR leaves the state bits that changed, so a mere focus change is ignored. The first
    // selected row is looked up again because the signal may concern a row that was just
    // deselected.
    connect(m_list, &CListCtrl::ItemChanged, this, [this](int, unsigned oldState, unsigned newState) {
        if (!m_loading && ((oldState ^ newState) & CListCtrl::StateSelected))
            OnSelectionChanged(m_list->GetNextItem(-1, CListCtrl::NextSelected));
    });
    connect(m_list, &CListCtrl::DoubleClicked, this, [this](int item, const QPoint&) {
        if (item >= 0)
            SetEditMode(true);
    });
    // An edit ended with key 27 or without a text is dropped; m_editRows still names the rows a
    // commit would apply to.
    connect(m_list, &CCtrlList::EndLabelEdit, this, [this](int, int column, const QString& text, int key) {
        if (key != 27 && !text.isNull())
            CommitCellEdit(column, text);
    });
    for (CCtrlEditNumeric* box : {m_x, m_y})
        connect(box, &CCtrlEdit::EditNotify, this, [this](int, int id) { PositionFromBoxes(id); });
}

CDlgPicConfPage_Txt::~CDlgPicConfPage_Txt() = default;

void CDlgPicConfPage_Txt::SetSlide(CSlide* slide)
{
    // An open cell editor would otherwise commit its text to the captions of the new slide, using
    // row numbers taken from the old one. Setting the same slide again leaves the editor open.
    if (slide != GetSlide())
        DropCellEdit();
    CDlgPicConfPage_subpg::SetSlide(slide);
}

void CDlgPicConfPage_Txt::DropCellEdit()
{
    // The cell editor edits the captions of the slide shown: it closes without a result.
    m_list->m_editRows.clear();
    for (QWidget* editor : m_list->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The viewport may have other child widgets, so just the two kinds of cell editor are
        // closed.
        if (!qobject_cast<CCtrlListEdit*>(editor) && !qobject_cast<CCtrlComboInList*>(editor))
            continue;
        // Hiding can take the focus from the editor; with its signals blocked it cannot report
        // that as a finished edit.
        const QSignalBlocker quiet(editor);
        editor->hide();
        // Deferred, because this may run while the editor is still handling an event of its own.
        editor->deleteLater();
    }
}

QString CDlgPicConfPage_Txt::GetTitle() const
{
    return LoadUiText(kTextTitle);
}

bool CDlgPicConfPage_Txt::WantsTVSafe() const
{
    // The switch counts only while the TVSafeFit setting is 0; OnMenuCommand refuses to toggle it
    // otherwise.
    return GetSettingInt(QStringLiteral("TVSafeFit"), 0) == 0 && s_tvSafe;
}

// Rows come in ascending order, because each search starts after the previous hit; DeleteSelected
// relies on this.
std::vector<int> CDlgPicConfPage_Txt::SelectedRows() const
{
    std::vector<int> rows;
    for (int i = m_list->GetNextItem(-1, CListCtrl::NextSelected); i >= 0;
         i = m_list->GetNextItem(i, CListCtrl::NextSelected))
        rows.push_back(i);
    return rows;
}

int CDlgPicConfPage_Txt::SelectedRow() const
{
    return m_list->GetNextItem(-1, CListCtrl::NextSelected);
}

// With several rows selected this is the caption of the first one. Null without a slide or a
// selection.
CTextCaption* CDlgPicConfPage_Txt::SelectedCaption() const
{
    const CSlide* slide = GetSlide();
    const int row = SelectedRow();
    return slide && row >= 0 ? slide->GetCaption(row) : nullptr;
}

bool CDlgPicConfPage_Txt::IsPageShown()
{
    // A reload starts from the list view, so the editor is closed before the rows it refers to are
    // replaced.
    SetEditMode(false);
    m_loading = true;
    // Done under m_loading, so clearing the old rows does not trigger selection handling for
    // captions that may be gone.
    for (int i = 0; i < m_list->GetItemCount(); ++i)
        m_list->SetItemState(i, 0, CListCtrl::StateSelected);
    m_list->DeleteAllItems();
    if (const CSlide* slide = GetSlide()) {
        for (int i = 0; i < slide->GetCaptionCount(); ++i) {
            const QStringList texts = m_list->RowTexts(*slide->GetCaption(i));
            const int row = m_list->InsertItem(i, texts[0]);
            if (row < 0)
                break;
            // The pointer identifies the caption after rows are dragged, when the row number no
            // longer does; OnRowsMoved reads it back.
            m_list->SetItemData(row, reinterpret_cast<quintptr>(slide->GetCaption(i)));
            for (int c = 1; c < texts.size(); ++c)
                m_list->SetItemText(row, c, texts[c]);
        }
    }
    m_loading = false;
    if (m_list->GetItemCount() > 0)
        SelectOnly(0);
    else
        OnSelectionChanged(-1);
    return true;
}

// Changes the row states silently and then reports once, instead of once for each row touched. A
// row of -1 clears the selection.
void CDlgPicConfPage_Txt::SelectOnly(int row)
{
    m_loading = true;
    for (int i = 0; i < m_list->GetItemCount(); ++i)
        m_list->SetItemState(i, i == row ? CListCtrl::StateSelected | CListCtrl::StateFocused : 0,
                             CListCtrl::StateSelected | CListCtrl::StateFocused);
    m_loading = false;
    if (row >= 0)
        m_list->SetSelectionMark(row);
    OnSelectionChanged(row);
}

void CDlgPicConfPage_Txt::ShowPosition(const CTextCaption* caption)
{
    double x = 0.0, y = 0.0;
    if (caption)
        caption->GetPosition(&x, &y);
    // Fractions of the frame are shown as percent with two decimals: 0.12346 becomes 1234.6,
    // rounds to 1235 and shows as 12.35. The caption keeps its full precision.
    m_x->SetValue(std::round(x * 10000.0) / 100.0);
    m_y->SetValue(std::round(y * 10000.0) / 100.0);
}

// The single place that brings the buttons, the preview, the text editor and the position boxes in
// line with the selected row; -1 empties them.
void CDlgPicConfPage_Txt::OnSelectionChanged(int row)
{
    m_delete->setEnabled(row >= 0);
    m_edit->setEnabled(row >= 0);
    // The preview is told -2, not -1, when no caption is selected.
    if (Preview())
        Preview()->SelectCaption(row >= 0 ? row : -2);
    CSlide* slide = GetSlide();
    CTextCaption* caption = slide && row >= 0 ? slide->GetCaption(row) : nullptr;
    // The editor gets the caption's own styled text and changes it in place, so it must be pointed
    // elsewhere when the selection moves.
    m_editor->SetStyledString(caption ? &caption->GetStyledText() : nullptr);
    ShowPosition(caption);
    ShowCaptionFit();
}

// Asks the preview about its selected caption, so call it after the preview has the new text or
// position. Without a preview the text counts as fitting.
void CDlgPicConfPage_Txt::ShowCaptionFit()
{
    m_editor->ShowFits(!Preview() || Preview()->SelectedCaptionFits());
}

void CDlgPicConfPage_Txt::RefreshRow(int row)
{
    const CSlide* slide = GetSlide();
    const CTextCaption* caption = slide ? slide->GetCaption(row) : nullptr;
    if (!caption)
        return;
    const QStringList texts = m_list->RowTexts(*caption);
    for (int c = 0; c < texts.size(); ++c)
        m_list->SetItemText(row, c, texts[c]);
}

void CDlgPicConfPage_Txt::AddCaption()
{
    CSlide* slide = GetSlide();
    if (!slide)
        return;
    double display = 0.0, transition = 0.0;
    slide->GetDurations(&display, &transition, nullptr);
    // By default the caption covers the time after the incoming transition: transition 2 and
    // display 5 give a start of 2 and a duration of 5.
    double start = transition, duration = display;
    // Without a main item or display time that span is of no use, so the caption runs from 0 for
    // the whole slide.
    if (!slide->GetMainItem() || display <= 0.0) {
        start = 0.0;
        duration = slide->GetTotalDuration();
    }
    CTextCaption caption; // style and effect length from the settings
    caption.SetPosition(0.0, 0.0);
    caption.SetTimes(start, duration);
    CTextCaption* added = slide->AddCaption(caption, -1);
    if (!added)
        return;
    // The preview must have the caption before SelectOnly runs, since that selects it there by its
    // row number.
    if (Preview()) {
        Preview()->SelectCaption(-2);
        double length = 0.0;
        const QString effect = added->GetEffect(&length);
        Preview()->AddCaption(added->GetStyledText(), 0.0, 0.0, start, duration, length, effect);
    }
    const QStringList texts = m_list->RowTexts(*added);
    const int row = m_list->InsertItem(m_list->GetItemCount(), texts[0]);
    // Holds the caption returned by the slide, not the local one, which ends with this method.
    m_list->SetItemData(row, reinterpret_cast<quintptr>(added));
    for (int c = 1; c < texts.size(); ++c)
        m_list->SetItemText(row, c, texts[c]);
    SelectOnly(row);
    m_list->setFocus();
    slide->NotifyChanged();
}

void CDlgPicConfPage_Txt::DeleteSelected()
{
    CSlide* slide = GetSlide();
    if (!slide)
        return;
    std::vector<int> rows = SelectedRows();
    int next = -1;
    // Deletes from the last row up, so the numbers still to come stay valid: for rows 1 and 3,
    // removing 1 first would turn 3 into 2.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const int row = *it;
        if (!slide->RemoveCaption(row))
            continue;
        if (Preview()) {
            // DeleteCaption works on the preview's selection, so the row is selected there first.
            Preview()->SelectCaption(row);
            Preview()->DeleteCaption();
        }
        m_loading = true;
        m_list->DeleteItem(row);
        m_loading = false;
        // Ends up at the lowest deleted row, or the last one left: deleting rows 1 and 3 of 5
        // selects row 1. An emptied list gives -1, which SelectOnly takes as no selection.
        next = std::min(row, m_list->GetItemCount() - 1);
    }
    if (!rows.empty()) {
        SelectOnly(next);
        slide->NotifyChanged();
    }
}

// Switches between the list view and the caption editor, which share the same area. Entering needs
// a selected row; leaving does not, so the page can be reset at any time.
void CDlgPicConfPage_Txt::SetEditMode(bool on)
{
    if (on == m_editMode)
        return;
    if (on && SelectedRow() < 0)
        return;
    m_editMode = on;
    if (Preview()) {
        // Playback is stopped before dragging is switched on, so the caption is moved in a still
        // picture.
        if (on)
            Preview()->Stop(true);
        Preview()->SetCaptionEditMode(on);
        Preview()->SetDragMode(on ? 1 : 0);
    }
    // The timeline and the play button belong to the sheet, so they must be enabled again when
    // edit mode ends or other tabs would find them disabled.
    if (CDlgPicConfTimeline* timeline = Timeline())
        timeline->setEnabled(!on);
    if (CCtrlBtnMac* play = PlayButton())
        play->setEnabled(!on);
    for (QWidget* w : {static_cast<QWidget*>(m_list), static_cast<QWidget*>(m_add),
                       static_cast<QWidget*>(m_delete), static_cast<QWidget*>(m_menu)})
        w->setVisible(!on);
    for (QWidget* w : {static_cast<QWidget*>(m_editor), static_cast<QWidget*>(m_xLabel),
                       static_cast<QWidget*>(m_yLabel), static_cast<QWidget*>(m_x), static_cast<QWidget*>(m_y)})
        w->setVisible(on);
    m_edit->setText(LoadUiText(on ? kTextDone : kTextEdit));
    if (on)
        m_editor->SetFocusToEdit();
    else
        m_list->setFocus();
}

void CDlgPicConfPage_Txt::ToggleEditMode()
{
    if (m_editMode) {
        const int row = SelectedRow();
        // The list was hidden while the text was edited, so its row is brought up to date before
        // it shows again.
        RefreshRow(row);
        // Saving the style key is tied to this route; a direct SetEditMode(false), as in
        // IsPageShown, leaves the setting alone.
        if (const CTextCaption* caption = SelectedCaption())
            WriteSettingString(QStringLiteral("TextStlye"), caption->GetStyledText().GetStyleKey());
        SetEditMode(false);
    } else {
        SetEditMode(true);
    }
}

bool CDlgPicConfPage_Txt::MoveSelectedCaption(double dx, double dy, bool relative)
{
    CTextCaption* caption = SelectedCaption();
    if (!m_editMode || !caption)
        return false;
    double x = dx, y = dy;
    // A relative move adds to the stored position: 0.10 moved by 0.05 gives 0.15. Otherwise the
    // arguments are the new position.
    if (relative) {
        double cx = 0.0, cy = 0.0;
        caption->GetPosition(&cx, &cy);
        x += cx;
        y += cy;
    }
    caption->SetPosition(x, y);
    if (Preview())
        Preview()->SetCaptionPos(x, y);
    ShowPosition(caption);
    ShowCaptionFit();
    // GetSlide() cannot be null here, because SelectedCaption found a caption through it.
    GetSlide()->NotifyChanged();
    return true;
}

void CDlgPicConfPage_Txt::PositionFromBoxes(int id)
{
    CTextCaption* caption = SelectedCaption();
    if (!caption)
        return;
    // The boxes hold percent and the caption holds fractions: 12.5 becomes 0.125. Both are read,
    // even though one of them changed.
    const double x = m_x->GetValue() / 100.0;
    const double y = m_y->GetValue() / 100.0;
    if (Preview())
        Preview()->SetCaptionPos(x, y);
    caption->SetPosition(x, y);
    CCtrlEditNumeric* box = id == kIdX ? m_x : m_y;
    // Writes the parsed number back into the box that was edited, so it shows the value in use.
    box->SetValue(box->GetValue());
    ShowCaptionFit();
    GetSlide()->NotifyChanged();
}

// Opens an editor over the cell and returns it, or null for a row without a caption or a column
// that cannot be edited. The result arrives later through EndLabelEdit and CommitCellEdit.
QWidget* CDlgPicConfPage_Txt::StartCellEdit(int row, int column)
{
    const CSlide* slide = GetSlide();
    const CTextCaption* caption = slide ? slide->GetCaption(row) : nullptr;
    if (!caption || column < 1 || column > 4)
        return nullptr;
    // Remembered now, because the selection may change before the edit ends. A cell outside the
    // selection is edited alone: with rows 1 and 2 selected, a cell in row 4 gives {4}.
    m_list->m_editRows = SelectedRows();
    if (std::find(m_list->m_editRows.begin(), m_list->m_editRows.end(), row) == m_list->m_editRows.end())
        m_list->m_editRows = {row};
    double start = 0.0, duration = 0.0;
    caption->GetTimes(&start, &duration);
    if (column == 1 || column == 2)
        return m_list->EditCell(row, column, Seconds(column == 1 ? start : duration), QStringLiteral("#########.##"));
    if (column == 3) {
        QStringList names;
        for (const auto& [reference, display] : m_list->EffectNames())
            names << display;
        names.sort();
        // Added after sorting, so that the entry for no effect stays on top.
        names.prepend(LoadUiText(kTextNoEffect, UiTextParens));
        // A cell text missing from the list gives -1, which is raised to 0, the entry for no
        // effect.
        const int current = std::max(0, static_cast<int>(names.indexOf(m_list->GetItemText(row, 3))));
        return m_list->EditCellWithComboArray(row, 3, names, current, 10);
    }
    QStringList percents;
    for (int p = 0; p <= 50; ++p)
        percents << QString::asprintf("%d%%", p);
    const int value = LeadingInteger(m_list->GetItemText(row, 4));
    // The list starts at 0%, so a percentage is also its index; a cell showing 75% opens at the
    // last entry, 50%.
    return m_list->EditCellWithComboArray(row, 4, percents, std::clamp(value, 0, 50), 10);
}

void CDlgPicConfPage_Txt::CommitCellEdit(int column, const QString& text)
{
    CSlide* slide = GetSlide();
    if (!slide)
        return;
    // Only the captions the edit really changes are refreshed and reported.
    std::vector<int> rows;
    for (int row : m_list->m_editRows) {
        CTextCaption* caption = slide->GetCaption(row);
        if (!caption)
            continue;
        // The copy serves two purposes: it supplies the time that the edited column does not
        // change, and it shows afterwards whether anything changed.
        const CellValues before = CellValuesOf(*caption);
        switch (column) {
        // each keeps its own duration; no time longer than a duration box shows
        case 1: caption->SetTimes(kSecondsRange.Clamp(LeadingNumber(text), before.start), before.duration); break;
        case 2: caption->SetTimes(before.start, kSecondsRange.Clamp(LeadingNumber(text), before.duration)); break;
        // The combo box returns the display name, so the stored name is searched for by value. A
        // text that matches none, such as the entry for no effect, leaves the reference empty and
        // so clears the effect.
        case 3: {
            QString reference;
            for (const auto& [name, display] : m_list->EffectNames())
                if (display == text)
                    reference = name;
            caption->SetEffect(reference); // the length stays
            break;
        }
        // The cell shows percent and the caption keeps a fraction: "25%" is stored as 0.25.
        case 4: caption->SetEffectDuration(LeadingInteger(text) / 100.0); break;
        default: return;
        }
        if (CellValuesOf(*caption) == before)
            continue;
        rows.push_back(row);
        RefreshRow(row);
    }
    if (rows.empty())
        return;
    // Each changed caption is selected in the preview before its values are set, and the earlier
    // selection is restored afterwards. Columns 1 and 2 concern the times, 3 and 4 the effect.
    if (Preview()) {
        const int before = Preview()->GetSelectedCaption();
        for (int row : rows) {
            const CTextCaption* caption = slide->GetCaption(row);
            Preview()->SelectCaption(row);
            double start = 0.0, duration = 0.0, length = 0.0;
            caption->GetTimes(&start, &duration);
            const QString effect = caption->GetEffect(&length);
            if (column <= 2)
                Preview()->SetCaptionTimes(start, duration);
            else
                Preview()->SetCaptionEffect(effect, length);
        }
        Preview()->SelectCaption(before >= 0 ? before : -2);
    }
    slide->NotifyChanged();
}

// Carries a new row order over to the slide and the preview after rows were dragged. order[row] is
// the caption's old index: if C of A, B, C is dragged to the top, the order is {2, 0, 1}.
void CDlgPicConfPage_Txt::OnRowsMoved()
{
    CSlide* slide = GetSlide();
    if (!slide)
        return;
    std::vector<int> order;
    for (int row = 0; row < m_list->GetItemCount(); ++row) {
        const auto* caption = reinterpret_cast<const CTextCaption*>(m_list->GetItemData(row));
        int index = -1;
        for (int i = 0; i < slide->GetCaptionCount() && index < 0; ++i)
            if (slide->GetCaption(i) == caption)
                index = i;
        if (index < 0)
            return; // the rows no longer match the slide: leave both as they are
        order.push_back(index);
    }
    // The indices describe the old order, so both receivers get the same finished list; it must
    // not be computed again between the two calls.
    if (Preview())
        Preview()->SetCaptionOrder(order.data(), static_cast<int>(order.size()));
    slide->MoveCaptionsFirst(order.data(), static_cast<int>(order.size()));
    // The selected caption may have a new index now, so the preview and the editor are pointed at
    // it again.
    OnSelectionChanged(SelectedRow());
    slide->NotifyChanged();
}

void CDlgPicConfPage_Txt::CopyStyleWithinSlide()
{
    CSlide* slide = GetSlide();
    const CTextCaption* source = SelectedCaption();
    if (!slide || !source)
        return;
    // With several rows selected the first one is the source; the other selected captions receive
    // its style too.
    const int selected = SelectedRow();
    for (int i = 0; i < slide->GetCaptionCount(); ++i) {
        if (i == selected)
            continue;
        CTextCaption* caption = slide->GetCaption(i);
        CopyStyle(caption->GetStyledText(), source->GetStyledText());
        if (Preview()) {
            Preview()->SelectCaption(i);
            Preview()->SetCaptionStyle(caption->GetStyledText());
        }
    }
    // The loop left another caption selected in the preview, while the list still shows this one.
    if (Preview())
        Preview()->SelectCaption(selected);
    slide->NotifyChanged();
}

// Shows effects and times that a menu command has already stored in the slide. Callers must have a
// slide, because it is used here without a check.
void CDlgPicConfPage_Txt::ShowCaptionsChanged(const std::vector<int>& rows)
{
    CSlide* slide = GetSlide();
    for (int row : rows)
        RefreshRow(row);
    if (Preview()) {
        const int before = Preview()->GetSelectedCaption();
        for (int row : rows) {
            const CTextCaption* caption = slide->GetCaption(row);
            if (!caption)
                continue;
            double length = 0.0, start = 0.0, duration = 0.0;
            const QString effect = caption->GetEffect(&length);
            caption->GetTimes(&start, &duration);
            Preview()->SelectCaption(row);
            Preview()->SetCaptionEffect(effect, length);
            Preview()->SetCaptionTimes(start, duration);
        }
        Preview()->SelectCaption(before >= 0 ? before : -2);
    }
    slide->NotifyChanged();
}

void CDlgPicConfPage_Txt::OnMenuCommand(int command)
{
    CSlide* slide = GetSlide();
    // Handled before the check for a slide and a selection, since the TV-safe frame needs neither.
    if (command == kCmdTVSafe) {
        if (GetSettingInt(QStringLiteral("TVSafeFit"), 0) != 0) {
            MsgBox(this, LoadUiText(kTextTVSafeFit), LoadUiText(kTextTVSafeCaption), MB_OK | MB_ICONWARNING);
            return;
        }
        s_tvSafe = !s_tvSafe;
        if (Preview())
            Preview()->SetTVSafe(s_tvSafe);
        return;
    }
    if (!slide || SelectedRow() < 0)
        return;
    // Copied before any change, so the loops below run over a fixed set of rows.
    const std::vector<int> rows = SelectedRows();
    double display = 0.0, transition = 0.0;
    slide->GetDurations(&display, &transition, nullptr);
    switch (command) {
    case kCmdRandomEffect: {
        const auto& effects = m_list->EffectNames();
        if (effects.empty())
            return; // no text effect installed: nothing to choose from
        for (int row : rows) {
            auto it = effects.begin();
            // Drawn again for each row, so the captions may get different effects. The check above
            // keeps the divisor from being 0.
            std::advance(it, platform::Rand() % static_cast<int>(effects.size()));
            slide->GetCaption(row)->SetEffect(it->first);
        }
        ShowCaptionsChanged(rows);
        return;
    }
    case kCmdTimeVisible:
    case kCmdTimeWhole: {
        for (int row : rows) {
            // The visible time begins after the transition: transition 2 and display 5 of a total
            // of 7 give 2 and 5, while the whole time gives 0 and 7.
            if (command == kCmdTimeVisible)
                slide->GetCaption(row)->SetTimes(transition, display);
            else
                slide->GetCaption(row)->SetTimes(0.0, slide->GetTotalDuration());
        }
        ShowCaptionsChanged(rows);
        return;
    }
    case kCmdStyleToSlide: CopyStyleWithinSlide(); return;
    case kCmdStyleToSelected:
    case kCmdStyleToContainer:
    case kCmdStyleToProject: {
        // The own slide is done here because ApplyToSlide returns at once when it is given the own
        // slide.
        CopyStyleWithinSlide();
        const int apply = command == kCmdStyleToSelected    ? CDlgPicConfPage::kApplyPageSelected
                          : command == kCmdStyleToContainer ? CDlgPicConfPage::kApplyPageContainer
                                                            : CDlgPicConfPage::kApplyPageProject;
        // The preview's parent is the receiver of the apply commands; without a preview the style
        // stays within this slide.
        QObject* main = Preview() ? Preview()->parent() : nullptr;
        if (!main)
            return;
        // Makes ApplyToSlide copy the style alone while the main page handles the command. It
        // points into a caption of this slide and is cleared right after the call, so that a later
        // apply copies whole captions again.
        m_styleTemplate = &SelectedCaption()->GetStyledText();
        controls::SendCommand(main, apply);
        m_styleTemplate = nullptr;
        return;
    }
    default: return;
    }
}

void CDlgPicConfPage_Txt::ApplyToSlide(CSlide* slide)
{
    CSlide* own = GetSlide();
    if (!slide || !own || slide == own)
        return; // captions are edited in place
    // With a template the other slide's captions keep their texts, times, effects and positions
    // and take the style. Without one they are replaced by the own slide's captions, in the same
    // order.
    if (m_styleTemplate) {
        for (int i = 0; i < slide->GetCaptionCount(); ++i)
            CopyStyle(slide->GetCaption(i)->GetStyledText(), *m_styleTemplate);
    } else {
        slide->RemoveAllCaptions();
        for (int i = 0; i < own->GetCaptionCount(); ++i)
            slide->AddCaption(*own->GetCaption(i), -1);
    }
    slide->NotifyChanged();
}

void CDlgPicConfPage_Txt::OnMessage(const platform::MessageEvent& message)
{
    switch (message.Message()) {
    // The editor has already changed the caption's text in place; what remains is to show it in
    // the preview and the row and to report the slide as changed.
    case kMsgEditorChanged:
        if (const CTextCaption* caption = SelectedCaption()) {
            if (Preview())
                Preview()->SetCaptionStyle(caption->GetStyledText());
            ShowCaptionFit();
            RefreshRow(SelectedRow());
            GetSlide()->NotifyChanged();
        }
        break;
    case CCtrlList::kItemsMovedMessage: OnRowsMoved(); break;
    case controls::kWmCommand: OnMenuCommand(static_cast<int>(message.WParam())); break;
    default: break;
    }
}

void CDlgPicConfPage_Txt::showEvent(QShowEvent* event)
{
    MessageHandler::showEvent(event);
    // Showing starts in the list view, even if edit mode was switched on while the page was
    // hidden.
    if (m_editMode)
        ToggleEditMode();
}

void CDlgPicConfPage_Txt::hideEvent(QHideEvent* event)
{
    MessageHandler::hideEvent(event);
    // Leaving the tab ends the edit in the same way as the button does: the style key is saved and
    // the sheet's timeline and play button are enabled again.
    if (m_editMode)
        ToggleEditMode();
}

void CDlgPicConfPage_Txt::resizeEvent(QResizeEvent* event)
{
    MessageHandler::resizeEvent(event);
    const QRect r = rect().adjusted(5, 5, -5, -5);
    // E and B are the edges just past the last pixel, so widths and heights are plain differences.
    const int L = r.left(), T = r.top(), E = r.right() + 1, B = r.bottom() + 1;
    const int rowY = B - 20;
    const int listBottom = rowY - 5;
    const int M = (T + listBottom) / 2;
    m_list->setGeometry(L, T, E - L, listBottom - T);
    int others = 0;
    for (int c = 1; c < 5; ++c)
        others += m_list->GetColumnWidth(c);
    // The text column takes the rest: a list 700 wide with other columns of 380 leaves 700 - 380 -
    // 4 = 316. It never gets narrower than 60, after which the columns exceed the list.
    m_list->SetColumnWidth(0, std::max(60, E - L - others - 4));
    m_add->setGeometry(L + 5, rowY, 30, 20);
    m_delete->setGeometry(L + 40, rowY, 30, 20);
    m_menu->setGeometry(L + 75, rowY, 80, 20);
    m_edit->setGeometry(E - 85, rowY, 80, 20);
    // The editor covers the area of the list and its buttons, which are hidden in edit mode. The
    // 140 pixels kept free on the right hold the position boxes and the edit button, which stays
    // visible in both modes.
    m_editor->setGeometry(L, T, E - 140 - L, B - T);
    m_xLabel->setGeometry(E - 110, M - 28, 20, 22);
    m_x->setGeometry(E - 85, M - 30, 50, 22);
    m_yLabel->setGeometry(E - 110, M + 2, 20, 22);
    m_y->setGeometry(E - 85, M, 50, 22);
}

void CDlgPicConfPage_Txt::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The same white as the backgrounds of the X and Y labels.
    painter.fillRect(rect(), Qt::white);
}
