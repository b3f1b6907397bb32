#include "dialogs/DlgPicConfCrop.h"

#include "controls/OwnerDrawButton.h"
#include "core/AlbumItem.h"
#include "core/Slide.h"
#include "editors/CtrlPicView.h"
#include "editors/CtrlSlidePreview.h"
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
        if (!SamePath(m_view->GetPath(), item->GetPath()))
            m_view->LoadPicture(item->GetPath());
        // Every slide brings its own rectangle, also when it shows the same file.
        double f[4];
        item->GetCrop(&f[0], &f[1], &f[2], &f[3]);
        m_view->SetCrop(f[0], f[1], f[2], f[3]);
    } else {
        m_view->LoadPicture(QString());
    }
    m_aspect->SetCheck(0);
    m_view->SetAspect(0.0);
}

void CDlgPicConfCrop::ControlsToData()
{
    CAlbumItem* item = GetItem();
    if (!item || m_view->GetPath().isEmpty())
        return;
    double f[4];
    m_view->GetCrop(&f[0], &f[1], &f[2], &f[3]);
    item->SetCrop(f[0], f[1], f[2], f[3]);
}

void CDlgPicConfCrop::OnReset()
{
    if (CAlbumItem* item = GetItem()) {
        item->SetCrop(0.0, 0.0, 1.0, 1.0);
        m_view->SetCrop(0.0, 0.0, 1.0, 1.0);
    }
    m_aspect->SetCheck(0);
    m_view->SetAspect(0.0);
}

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
    if (sheet && sheet->GetPageCount() > 0)
        sheet->SetActivePage((sheet->GetActiveIndex() + 1) % sheet->GetPageCount());
}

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
    m_view->setGeometry(0, 0, w, std::max(0, h - 30));
    m_aspect->setGeometry(40, h - 24, 220, 24);
    m_reset->setGeometry(w - 220, h - 24, 80, 24);
    m_ok->setGeometry(w - 120, h - 24, 80, 24);
}
