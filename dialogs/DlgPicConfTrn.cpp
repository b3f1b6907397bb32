/*
 * Moves the transform settings between the controls and the slide's main item. IsPageShown loads
 * the item into the controls under m_loading; a user's choice runs OnChanged, which commits
 * through ApplyToSlide(nullptr), passes the stored values to the preview and then signals the
 * sheet. ApplyToSlide with another slide bypasses the controls and copies from item to item. The
 * crop button works on the enclosing wizard sheet, which is looked up through the parent chain
 * when it is needed.
 */
#include "dialogs/DlgPicConfTrn.h"

#include "controls/CtrlComboBox.h"
#include "controls/CtrlLabel.h"
#include "controls/OwnerDrawButton.h"
#include "core/Slide.h"
#include "dialogs/DlgWizard.h"
#include "editors/CtrlSlidePreview.h"
#include "util/UiText.h"

#include <QPainter>

namespace {

constexpr unsigned kTextTitle = 10261;
constexpr unsigned kTextRotation = 10237;
constexpr unsigned kTextFit = 10239;
constexpr unsigned kTextNoRotation = 10214;
constexpr unsigned kTextClockwise = 10402;
constexpr unsigned kTextCounterClockwise = 10521;
constexpr unsigned kTextHalfTurn = 10522;
constexpr unsigned kTextMirrorH = 10365;
constexpr unsigned kTextMirrorV = 10366;
constexpr unsigned kTextFitWhole = 10364;
constexpr unsigned kTextFitStretch = 10372;
constexpr unsigned kTextCrop = 10183;

// Keeps a list entry readable when the language texts have nothing for the id.
QString TextOr(unsigned id, const char* fallback)
{
    const QString text = LoadUiText(id);
    return text.isEmpty() ? QString::fromUtf8(fallback) : text;
}

// The wizard sheet the page sits in (tab panel, main page, sheet).
CDlgWizard* SheetOf(QWidget* page)
{
    // The climb starts at the page itself and does not depend on how deeply it is nested; a page
    // built outside a wizard gets null.
    for (QWidget* w = page; w; w = w->parentWidget())
        if (auto* sheet = qobject_cast<CDlgWizard*>(w))
            return sheet;
    return nullptr;
}

} // namespace

CDlgPicConfPage_Trn::CDlgPicConfPage_Trn(QWidget* parent)
    : CDlgPicConfPage_subpg(parent)
{
    m_rotationLabel = new CCtrlLabel(this);
    m_rotationLabel->SetDlgCtrlID(4096);
    m_rotationLabel->SetStyle(SS_RIGHT);
    m_rotationLabel->SetBkColor(Qt::white);
    m_rotationLabel->SetText(LoadUiText(kTextRotation, UiTextColon));
    m_rotation = new CCtrlComboBox(this);
    // The order of these four entries is the index order of the tables in EntryToRotation and
    // RotationToEntry; change them together.
    m_rotation->addItem(LoadUiText(kTextNoRotation));
    m_rotation->addItem(TextOr(kTextClockwise, "90 CW"));
    m_rotation->addItem(TextOr(kTextCounterClockwise, "90 CCW"));
    m_rotation->addItem(TextOr(kTextHalfTurn, "180"));
    m_rotation->setCurrentIndex(0);
    m_mirrorH = new CCtrlCheckBoxMac(LoadUiText(kTextMirrorH), this);
    m_mirrorH->SetDlgCtrlID(kIdMirrorH);
    m_mirrorV = new CCtrlCheckBoxMac(LoadUiText(kTextMirrorV), this);
    m_mirrorV->SetDlgCtrlID(kIdMirrorV);
    m_fitLabel = new CCtrlLabel(this);
    m_fitLabel->SetDlgCtrlID(4097);
    m_fitLabel->SetStyle(SS_RIGHT);
    m_fitLabel->SetBkColor(Qt::white);
    m_fitLabel->SetText(LoadUiText(kTextFit, UiTextColon));
    m_fit = new CCtrlComboBox(this);
    m_fit->addItem(LoadUiText(kTextFitWhole));
    m_fit->addItem(LoadUiText(kTextFitStretch));
    m_fit->setCurrentIndex(0);
    m_crop = new CCtrlBtnMac(LoadUiText(kTextCrop, UiTextEllipsis), this);
    m_crop->SetDlgCtrlID(kIdCrop);

    // QComboBox emits activated for a choice by the user, not for setCurrentIndex, so filling the
    // lists from code does not come back as a change.
    connect(m_rotation, &QComboBox::activated, this, [this](int) { OnChanged(); });
    connect(m_fit, &QComboBox::activated, this, [this](int) { OnChanged(); });
    for (CCtrlCheckBoxMac* box : {m_mirrorH, m_mirrorV})
        connect(box, &CCtrlBtnMac::BnClicked, this, [this](int, CCtrlBtnMac*) { OnChanged(); });
    connect(m_crop, &CCtrlBtnMac::BnClicked, this, [this](int, CCtrlBtnMac*) {
        // Goes to the following page and wraps at the end: with 2 pages, page 0 leads to 1 and
        // page 1 to 0. A single page would only lead back to itself, so nothing happens then.
        if (CDlgWizard* sheet = SheetOf(this); sheet && sheet->GetPageCount() > 1)
            sheet->SetActivePage((sheet->GetActiveIndex() + 1) % sheet->GetPageCount());
    });
}

QString CDlgPicConfPage_Trn::GetTitle() const
{
    return LoadUiText(kTextTitle);
}

// Entry 2 (counter-clockwise) gives 3 quarter turns and entry 3 (half turn) gives 2. Swapping 2
// and 3 is its own inverse, which is why both tables hold the same numbers. An index out of range,
// such as -1 for no selection, counts as no rotation.
int CDlgPicConfPage_Trn::EntryToRotation(int entry)
{
    static constexpr int kRotation[4] = {0, 1, 3, 2};
    return entry >= 0 && entry < 4 ? kRotation[entry] : 0;
}

int CDlgPicConfPage_Trn::RotationToEntry(int rotation)
{
    static constexpr int kEntry[4] = {0, 1, 3, 2};
    return rotation >= 0 && rotation < 4 ? kEntry[rotation] : 0;
}

bool CDlgPicConfPage_Trn::IsPageShown()
{
    const CSlide* slide = GetSlide();
    const CAlbumItem* item = slide ? slide->GetMainItem() : nullptr;
    // Without a main item the tab hides and the controls keep their former contents.
    if (!item)
        return false;
    // While this is set OnChanged returns at once, so a half-loaded page cannot be written back to
    // the item.
    m_loading = true;
    // A mode other than 1 shows as the first entry, and the next commit from the controls stores
    // it as 0.
    m_fit->setCurrentIndex(item->m_fitMode == 1 ? 1 : 0);
    m_rotation->setCurrentIndex(RotationToEntry(item->m_rotation));
    bool leftRight = false;
    bool topBottom = false;
    // The boxes need the mirroring as seen after the turn, so they are not filled from m_flipH and
    // m_flipV directly.
    item->GetShownMirror(&leftRight, &topBottom);
    m_mirrorH->SetCheck(leftRight ? 1 : 0);
    m_mirrorV->SetCheck(topBottom ? 1 : 0);
    m_loading = false;
    return true;
}

// Null commits the controls to the own main item; another slide receives the own item's stored
// values. A missing main item on either side ends the call without a change.
void CDlgPicConfPage_Trn::ApplyToSlide(CSlide* slide)
{
    const CSlide* own = GetSlide();
    CSlide* target = slide ? slide : GetSlide();
    if (!own || !target)
        return;
    CAlbumItem* item = target->GetMainItem();
    if (!item)
        return;
    if (slide) {
        // Another slide takes the own slide's values.
        const CAlbumItem* source = own->GetMainItem();
        if (!source)
            return;
        // The stored flips can be copied as they are because the rotation they belong to is copied
        // with them.
        item->m_fitMode = source->m_fitMode;
        item->m_rotation = source->m_rotation;
        item->m_flipH = source->m_flipH;
        item->m_flipV = source->m_flipV;
    } else {
        item->m_fitMode = m_fit->currentIndex() == 1 ? 1 : 0;
        // The boxes mirror the picture as the user sees it, turned.
        item->m_rotation = EntryToRotation(m_rotation->currentIndex());
        // Set after the rotation, on which the shown mirroring depends: with a quarter turn, a
        // left-right mirror of the picture on screen is a top-bottom mirror of the unturned one.
        item->SetShownMirror(m_mirrorH->GetCheck() != 0, m_mirrorV->GetCheck() != 0);
    }
    item->NotifyChanged();
}

void CDlgPicConfPage_Trn::OnChanged()
{
    if (m_loading)
        return;
    // The commit comes first because the preview below is fed from the item, with the flips
    // already converted to the unturned picture.
    ApplyToSlide(nullptr);
    const CSlide* slide = GetSlide();
    const CAlbumItem* item = slide ? slide->GetMainItem() : nullptr;
    if (item && Preview()) {
        Preview()->SetOrientation(item->m_rotation, item->m_flipH != 0, item->m_flipV != 0);
        Preview()->SetOrientationMode(item->m_fitMode);
    }
    NotifySlideChanged();
}

void CDlgPicConfPage_Trn::showEvent(QShowEvent* event)
{
    CDlgPicConfPage_subpg::showEvent(event);
    // Cropping needs the crop page of the sheet.
    const CDlgWizard* sheet = SheetOf(this);
    // Checked at each showing, not in the constructor, because the page may be placed in its
    // sheet, and the sheet given its pages, later.
    m_crop->setEnabled(sheet && sheet->GetPageCount() > 1);
}

void CDlgPicConfPage_Trn::resizeEvent(QResizeEvent* event)
{
    CDlgPicConfPage_subpg::resizeEvent(event);
    const QRect r = rect().adjusted(10, 5, -10, -5);
    const int L = r.left();
    const int T = r.top();
    // QRect::right() and bottom() name the last pixel inside, so 1 is added to get the outer edge.
    // A page 600 wide gives L = 10, E = 590 and C = 300, and the crop button spans 510 to 590.
    const int E = r.right() + 1;
    const int B = r.bottom() + 1;
    const int C = (L + E) / 2;
    m_rotationLabel->setGeometry(L + 30, T + 25, 80, 24);
    m_rotation->setGeometry(L + 120, T + 25, 160, 24);
    m_mirrorH->setGeometry(L + 120, T + 49, 160, 22);
    m_mirrorV->setGeometry(L + 120, T + 71, 160, 22);
    m_fitLabel->setGeometry(C + 30, T + 25, 80, 24);
    m_fit->setGeometry(C + 120, T + 25, 160, 24);
    m_crop->setGeometry(E - 80, B - 24, 80, 24);
}

void CDlgPicConfPage_Trn::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // White matches the background set on the labels, which would otherwise stand out as boxes.
    painter.fillRect(rect(), Qt::white);
}
