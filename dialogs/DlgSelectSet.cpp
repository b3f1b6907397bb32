/*
 * Builds and runs a list dialog over the items kept by CSelectSetBase, row i of the list standing
 * for item i. Create makes the controls once from the items' chosen flags, DoModal runs the dialog
 * and turns its result into a button id, and accept copies the selection or the ticks back into
 * the flags. Until then the user's choice lives only in the list widget, which is why a cancelled
 * run changes no item.
 */
#include "dialogs/DlgSelectSet.h"

#include "controls/CtrlLabel.h"
#include "controls/DefaultButton.h"
#include "controls/OwnerDrawButton.h"
#include "dialogs/WhiteBackground.h"
#include "util/AppContext.h"
#include "util/FontMgr.h"
#include "util/UiText.h"

#include <QListWidget>
#include <QResizeEvent>

namespace {

constexpr unsigned kTextSelectAll = 10150;
constexpr unsigned kTextOk = 10217;
constexpr unsigned kTextCancel = 10177;

constexpr int kFamilyArial = 2;
constexpr int kFamilyVerdana = 0;
constexpr int kMarginX = 20;
constexpr int kMarginY = 15;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 24;

} // namespace

CDlgSelectSet::CDlgSelectSet(const QString& title, const QString& prompt, QWidget* parent, bool singleChoice)
    : QDialog(parent)
    , CSelectSetBase(title, prompt, parent, singleChoice)
{
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);
    OnCtlColorWhite(*this);
}

CDlgSelectSet::~CDlgSelectSet() = default;

void CDlgSelectSet::Create()
{
    // The list doubles as the mark that the controls exist, so items added after the first call
    // get no row.
    if (m_list)
        return;
    CFontMgr& fonts = GetFontMgr();
    const QFont& small = fonts.GetFont(kFamilyVerdana, 8, false, false);

    m_prompt = new CCtrlLabel(this);
    m_prompt->SetDlgCtrlID(kIdPrompt);
    m_prompt->SetFont(fonts.GetFont(kFamilyArial, 10, true, false));
    m_prompt->SetBkColor(Qt::white);
    m_prompt->SetText(Prompt());

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("list"));
    m_list->setFont(small);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // In a single-choice list the last item flagged as chosen wins; with none flagged the first
    // row is selected.
    int current = 0;
    // Starting from false for an empty list keeps the select-all box unticked when there is
    // nothing to tick.
    bool allChosen = !Items().empty();
    for (std::size_t i = 0; i < Items().size(); ++i) {
        const Item& item = Items()[i];
        auto* row = new QListWidgetItem(item.text, m_list);
        if (IsSingleChoice()) {
            if (item.chosen)
                current = static_cast<int>(i);
        } else {
            row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
            row->setCheckState(item.chosen ? Qt::Checked : Qt::Unchecked);
        }
        allChosen = allChosen && item.chosen;
    }
    if (IsSingleChoice() && m_list->count() > 0)
        m_list->setCurrentRow(current);

    m_selectAll = new CCtrlCheckBoxMac(LoadUiText(kTextSelectAll), this);
    m_selectAll->SetDlgCtrlID(kIdSelectAll);
    m_selectAll->setFont(small);
    m_selectAll->setVisible(!IsSingleChoice());
    m_selectAll->SetCheck(allChosen ? 1 : 0);
    connect(m_selectAll, &QAbstractButton::clicked, this, &CDlgSelectSet::OnSelectAll);

    m_ok = new CCtrlBtnMac(LoadUiText(kTextOk), this);
    m_ok->SetDlgCtrlID(kIdOk);
    m_ok->setFont(small);
    connect(m_ok, &QAbstractButton::clicked, this, &CDlgSelectSet::accept);
    SetDefaultButton(*this, m_ok);
    m_cancel = new CCtrlBtnMac(LoadUiText(kTextCancel), this);
    m_cancel->SetDlgCtrlID(kIdCancel);
    m_cancel->setFont(small);
    connect(m_cancel, &QAbstractButton::clicked, this, &CDlgSelectSet::reject);

    resize(400, 300);
    setWindowTitle(Title());
    // Qt holds back the resize event of a hidden widget until it is shown, so the controls are
    // placed here directly.
    Layout();
}

int CDlgSelectSet::DoModal()
{
    Create();
    return GetAppContext().RunModalPaused(*this) == QDialog::Accepted ? kIdOk : kIdCancel;
}

void CDlgSelectSet::OnSelectAll()
{
    // Any state but 0 ticks the rows, the undecided 2 included. The state has to be read before
    // the loop, since each changed row emits itemChanged and a handler, such as the one in
    // CDlgRndCustom, may set the box meanwhile.
    const Qt::CheckState state = m_selectAll->GetCheck() ? Qt::Checked : Qt::Unchecked;
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setCheckState(state);
}

void CDlgSelectSet::accept()
{
    const int selected = m_list->currentRow();
    // Both bounds are needed: an item added after Create has no row and keeps its flag.
    for (std::size_t i = 0; i < Items().size() && static_cast<int>(i) < m_list->count(); ++i) {
        const int row = static_cast<int>(i);
        // With no current row, selected is -1 and a single-choice run clears every flag that has a
        // row.
        Items()[i].chosen = IsSingleChoice() ? row == selected : m_list->item(row)->checkState() == Qt::Checked;
    }
    QDialog::accept();
}

void CDlgSelectSet::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    Layout();
}

void CDlgSelectSet::Layout()
{
    // A resize event can arrive before Create has made the controls.
    if (!m_list)
        return;
    const int l = kMarginX;
    const int t = kMarginY;
    const int r = width() - kMarginX;
    const int b = height() - kMarginY;
    m_prompt->setGeometry(l, t, r - l, 20);
    m_cancel->setGeometry(r - kButtonWidth, b - kButtonHeight, kButtonWidth, kButtonHeight);
    m_ok->setGeometry(r - 180, b - kButtonHeight, kButtonWidth, kButtonHeight);
    m_selectAll->setGeometry(l, b - 54, r - l, 24);
    // At 400 x 300 the list runs from y 40 for 190 pixels to 230, the select-all box starts at 231
    // and the buttons at 261. CDlgRndCustom reads this rectangle back to split it.
    m_list->setGeometry(l, t + 25, r - l, b - 55 - (t + 25));
}

