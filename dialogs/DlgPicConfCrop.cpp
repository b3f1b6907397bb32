/*
 * Moves a crop rectangle between a slide's main item and an interactive view. DataToControls
 * brings in picture, orientation and rectangle, and ControlsToData takes the rectangle back. The
 * two directions use opposite conversions, both relying on the turn and mirroring held by the
 * view, so the orientation has to be set before a rectangle goes in or out. Accepting also passes
 * the stored fractions to the preview and switches the sheet to its next page.
 */
#include "dialogs/DlgPicConfCrop.h"

#include "controls/OwnerDrawButton.h"
#include "core/AlbumItem.h"
#include "core/Slide.h"
#include "editors/CtrlPicView.h"
#include "editors/CropGeometry.h"
#include "editors/CtrlSlidePreview.h"
#include "media/ClipPlacement.h"
#include "render/RenderModelBuilder.h"
#include "util/FontMgr.h"
#include "util/PathUtil.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QResizeEvent>

namespace {

constexpr unsigned kTextOk = 10198;
constexpr unsigned kTextReset = 10234;
constexpr unsigned kTextAspect = 10354;
constexpr unsigned kTextNoPicture = 10469;

constexpr double kAspectWide = 16.0 / 9.0;
constexpr double kAspectNormal = 4.0 / 3.0;

} // namespace

CDlgPicConfCrop::CDlgPicConfCrop(QWidget* parent)
    : CDlgPicConfPageBase(parent)
{
    const QFont& font = GetFontMgr().GetFont(0, 8, false, false);
    m_view = new CCtrlPicViewCrop(this, LoadUiText(kTextNoPicture), true);
    m_view->setProperty("controlId", static_cast<int>(kIdView));
    m_view->SetBkColor(0x00FFFFFF);
    m_aspect = new CCtrlCheckBoxMac(LoadUiText(kTextAspect), this);
    m_aspect->SetDlgCtrlID(kIdAspect);
    m_aspect->setFont(font);
    m_reset = new CCtrlBtnMac(LoadUiText(kTextReset), this);
    m_reset->SetDlgCtrlID(kIdReset);
    m_reset->setFont(font);
    m_ok = new CCtrlBtnMac(LoadUiText(kTextOk), this);
    m_ok->SetDlgCtrlID(kIdOk);
    m_ok->setFont(font);
    connect(m_ok, &QAbstractButton::clicked, this, [this] { OnOk(); });
    connect(m_reset, &QAbstractButton::clicked, this, [this] { OnReset(); });
    connect(m_aspect, &CCtrlBtnMac::BnClicked, this, [this] { OnAspect(); });
}

CDlgPicConfCrop::~CDlgPicConfCrop() = default;

CAlbumItem* CDlgPicConfCrop::GetItem() const
{
    return m_slide ? m_slide->GetMainItem() : nullptr;
}

void CDlgPicConfCrop::DataToControls()
{
    if (CAlbumItem* item = GetItem()) {
        // The picture as the slide shows it: turned and mirrored.
        const int code = CRenderModelBuilder::OrientationCode(item->m_rotation, item->m_flipH != 0, item->m_flipV != 0);
        if (!SamePath(m_view->GetPath(), item->GetPath())) {
            // The view is emptied first, so that the new turn is not applied to the old picture.
            // An unchanged path skips the loading and just takes over the orientation.
            m_view->LoadPicture(QString());
            m_view->SetOrientation(OrientQuarterTurns(code), OrientMirrored(code));
            m_view->LoadPicture(item->GetPath());
        } else {
            m_view->SetOrientation(OrientQuarterTurns(code), OrientMirrored(code));
        }
        // Every slide brings its own rectangle, also when it shows the same file.
        ShowCrop(*item);
    } else {
        m_view->LoadPicture(QString());
    }
    // The held aspect is not part of the item, so the box starts cleared whenever the page is
    // filled; 0.0 leaves the rectangle free.
    m_aspect->SetCheck(0);
    m_view->SetAspect(0.0);
}

bool CDlgPicConfCrop::OnSetActive()
{
    if (!CDlgPicConfPageBase::OnSetActive())
        return false;
    // The transform tab may have turned or mirrored the picture since it was shown here.
    DataToControls();
    return true;
}

// Reads the turn and mirroring from the view, not from the item, so the view's orientation must
// already be up to date.
void CDlgPicConfCrop::ShowCrop(const CAlbumItem& item)
{
    cropgeom::Fractions f;
    item.GetCrop(&f.cx, &f.cy, &f.width, &f.height);
    const cropgeom::Fractions shown = cropgeom::ToShown(f, m_view->GetQuarterTurns(), m_view->IsMirrored());
    m_view->SetCrop(shown.cx, shown.cy, shown.width, shown.height);
}

// Without a picture in the view there is no rectangle to trust, and the item keeps the one it has.
void CDlgPicConfCrop::ControlsToData()
{
    CAlbumItem* item = GetItem();
    if (!item || m_view->GetPath().isEmpty())
        return;
    cropgeom::Fractions shown;
    m_view->GetCrop(&shown.cx, &shown.cy, &shown.width, &shown.height);
    // Back to the picture as stored, by the turn the view shows.
    const cropgeom::Fractions f = cropgeom::FromShown(shown, m_view->GetQuarterTurns(), m_view->IsMirrored());
    item->SetCrop(f.cx, f.cy, f.width, f.height);
}

void CDlgPicConfCrop::OnReset()
{
    if (CAlbumItem* item = GetItem()) {
        item->SetCrop(0.0, 0.0, 1.0, 1.0);
        ShowCrop(*item);
    }
    // The hold on the aspect is released too, as the whole picture need not have that aspect.
    m_aspect->SetCheck(0);
    m_view->SetAspect(0.0);
}

// The rectangle is stored first and then read back from the item, so the preview gets fractions of
// the picture as stored, not as turned in the view.
void CDlgPicConfCrop::OnOk()
{
    ControlsToData();
    CAlbumItem* item = GetItem();
    if (item && m_preview) {
        double f[4];
        item->GetCrop(&f[0], &f[1], &f[2], &f[3]);
        m_preview->SetCrop(f[0], f[1], f[2], f[3]);
    }
    CDlgWizard* sheet = GetSheet();
    // Steps on one page and wraps round: with two pages, index 1 leads to (1 + 1) % 2, which is 0.
    if (sheet && sheet->GetPageCount() > 0)
        sheet->SetActivePage((sheet->GetActiveIndex() + 1) % sheet->GetPageCount());
}

// The setting is read at the click, so a change to it takes effect the next time the box is
// checked.
void CDlgPicConfCrop::OnAspect()
{
    if (m_aspect->GetCheck() == 1)
        m_view->SetAspect(GetSettingInt(QStringLiteral("AspRatio"), 0) == 1 ? kAspectWide : kAspectNormal);
    else
        m_view->SetAspect(0.0);
}

void CDlgPicConfCrop::resizeEvent(QResizeEvent* event)
{
    CDlgPicConfPageBase::resizeEvent(event);
    const int w = width();
    const int h = height();
    if (w <= 0 || h <= 0)
        return;
    // Leaves a strip of 30 pixels for the box and buttons; a page lower than that gives the view
    // no height instead of a negative one.
    m_view->setGeometry(0, 0, w, std::max(0, h - 30));
    m_aspect->setGeometry(40, h - 24, 220, 24);
    m_reset->setGeometry(w - 220, h - 24, 80, 24);
    m_ok->setGeometry(w - 120, h - 24, 80, 24);
}
