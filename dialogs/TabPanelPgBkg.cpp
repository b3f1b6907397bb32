/*
 * Lets the user choose between a colour and a picture with a fit, keeping the current values in
 * the controls themselves. Showing the page calls LoadValues, through which a deriving class fills
 * the controls; a completed user change ends in OnValuesChanged, where that class reads them back.
 * The browse and swatch handlers switch the mode first, then open their dialog, and restore the
 * earlier mode without reporting a change if it is cancelled.
 */
#include "dialogs/TabPanelPgBkg.h"

#include "controls/CtrlComboBox.h"
#include "controls/CtrlEdit.h"
#include "controls/OwnerDrawButton.h"
#include "dialogs/DlgColorPicker.h"
#include "editors/BrowseMedia.h"
#include "util/AppContext.h"
#include "util/FontMgr.h"
#include "util/UiText.h"

#include <QResizeEvent>

#include <algorithm>

using namespace colorpick;

namespace {

constexpr unsigned kTextTitle = 10172;
constexpr unsigned kTextColour = 10179;
constexpr unsigned kTextPicture = 10205;
constexpr unsigned kTextFitStretch = 10250;
constexpr unsigned kTextFitFill = 10171;

} // namespace

CCtrlTabPanelPg_Bkg::CCtrlTabPanelPg_Bkg(QWidget* parent)
    : CCtrlTabPanelPg(parent)
{
    CFontMgr& fonts = GetFontMgr();
    m_colourChoice = new CCtrlBtnMacRadio(LoadUiText(kTextColour, UiTextColon), this);
    m_colourChoice->SetDlgCtrlID(kIdColourChoice);
    m_colourChoice->SetGroupStart(true);
    m_pictureChoice = new CCtrlBtnMacRadio(LoadUiText(kTextPicture, UiTextColon), this);
    m_pictureChoice->SetDlgCtrlID(kIdPictureChoice);
    m_path = new CCtrlEdit(this);
    m_path->SetDlgCtrlID(kIdPath);
    m_path->setReadOnly(true);
    m_path->setFont(fonts.GetFont(6, 8, false, false));
    m_swatch = new CCtrlBtnMac(this);
    m_swatch->SetDlgCtrlID(kIdSwatch);
    m_swatch->SetColor(Qt::black);
    m_browse = new CCtrlBtnMac(QStringLiteral("..."), this);
    m_browse->SetDlgCtrlID(kIdBrowse);
    m_browse->setFont(fonts.GetFont(0, 8, false, false));
    m_fit = new CCtrlComboBox(this);
    m_fit->setProperty("controlId", static_cast<int>(kIdFit));
    m_fit->setFont(fonts.GetFont(1, 8, false, false));
    m_fit->addItem(LoadUiText(kTextFitStretch));
    m_fit->addItem(LoadUiText(kTextFitFill));
    m_fit->setCurrentIndex(0);

    connect(m_colourChoice, &CCtrlBtnMac::BnClicked, this, [this] { OnColourChoice(); });
    connect(m_pictureChoice, &CCtrlBtnMac::BnClicked, this, [this] { OnPictureChoice(); });
    connect(m_browse, &QAbstractButton::clicked, this, [this] { OnBrowse(); });
    connect(m_swatch, &QAbstractButton::clicked, this, [this] { OnSwatch(); });
    // activated fires only on a user's choice, so SetFitMode during loading does not report a
    // change.
    connect(m_fit, &QComboBox::activated, this, [this] { OnValuesChanged(); });
}

CCtrlTabPanelPg_Bkg::~CCtrlTabPanelPg_Bkg() = default;

QString CCtrlTabPanelPg_Bkg::GetTitle() const
{
    return LoadUiText(kTextTitle);
}

bool CCtrlTabPanelPg_Bkg::IsPageShown()
{
    LoadValues();
    return true;
}

void CCtrlTabPanelPg_Bkg::SelectMode(bool colour)
{
    // Both buttons are set together so that exactly one is checked; IsColourMode looks at the
    // colour button alone.
    m_colourChoice->SetCheck(colour ? 1 : 0);
    m_pictureChoice->SetCheck(colour ? 0 : 1);
    m_path->setEnabled(!colour);
}

bool CCtrlTabPanelPg_Bkg::IsColourMode() const
{
    return m_colourChoice->GetCheck() == 1;
}

ColorRef CCtrlTabPanelPg_Bkg::GetColor() const
{
    const QColor c = m_swatch->GetColor();
    // A swatch without a valid colour counts as 0, which is black.
    return c.isValid() ? FromQColor(c) : 0;
}

void CCtrlTabPanelPg_Bkg::SetColor(ColorRef colour)
{
    m_swatch->SetColor(ToQColor(colour));
}

QString CCtrlTabPanelPg_Bkg::GetPath() const
{
    return m_path->text();
}

void CCtrlTabPanelPg_Bkg::SetPath(const QString& path)
{
    m_path->SetWindowText(path);
}

int CCtrlTabPanelPg_Bkg::GetFitMode() const
{
    // A combo box without a selection reports -1, which becomes fit 0.
    return std::max(0, m_fit->currentIndex());
}

void CCtrlTabPanelPg_Bkg::SetFitMode(int fit)
{
    // Any value other than 1 selects the first entry, so an unknown fit cannot clear the
    // selection.
    m_fit->setCurrentIndex(fit == 1 ? 1 : 0);
}

void CCtrlTabPanelPg_Bkg::OnColourChoice()
{
    m_path->setEnabled(m_colourChoice->GetCheck() != 1);
    OnValuesChanged();
}

void CCtrlTabPanelPg_Bkg::OnPictureChoice()
{
    SelectMode(false);
    // A path from earlier is taken up again without asking; the file dialog opens only when there
    // is none.
    if (!GetPath().isEmpty()) {
        OnValuesChanged();
        return;
    }
    const QString path = BrowsePictureFile();
    if (path.isEmpty()) {
        // Picture mode needs a file, so a cancelled dialog goes back to colour, and nothing is
        // reported because no value has changed.
        SelectMode(true);
        return;
    }
    SetPath(path);
    OnValuesChanged();
}

void CCtrlTabPanelPg_Bkg::OnBrowse()
{
    // Must be read before SelectMode, which overwrites the state that a cancel restores.
    const bool wasColour = IsColourMode();
    SelectMode(false);
    const QString path = BrowsePictureFile();
    if (path.isEmpty()) {
        if (wasColour)
            SelectMode(true);
        return;
    }
    SetPath(path);
    OnValuesChanged();
}

void CCtrlTabPanelPg_Bkg::OnSwatch()
{
    // Remembered before the switch to colour mode, so that cancelling the picker can bring picture
    // mode back.
    const bool wasPicture = !IsColourMode();
    SelectMode(true);
    CDlgColorPicker picker(GetColor(), this);
    if (GetAppContext().RunModalPaused(picker) != QDialog::Accepted) {
        if (wasPicture)
            SelectMode(false);
        return;
    }
    // The new colour goes into the swatch before the report, since OnValuesChanged reads the
    // controls.
    SetColor(picker.GetColor());
    m_swatch->update();
    OnValuesChanged();
}

void CCtrlTabPanelPg_Bkg::resizeEvent(QResizeEvent* event)
{
    CCtrlTabPanelPg::resizeEvent(event);
    if (width() <= 0 || height() <= 0)
        return;
    const QRect c = rect().adjusted(20, 10, -20, -10);
    const int l = c.left();
    const int t = c.top();
    // Computed from the width because QRect::right() is one less than left plus width.
    const int r = c.left() + c.width();
    m_colourChoice->setGeometry(l + 25, t, 70, 30);
    m_swatch->setGeometry(l + 105, t, 40, 30);
    m_pictureChoice->setGeometry(l + 25, t + 50, 80, 30);
    m_fit->setGeometry(l + 105, t + 52, 130, m_fit->sizeHint().height());
    // The path box ends 20 pixels before the browse button: in a panel 300 wide, l is 20 and r is
    // 280, so the box covers 60 to 160 and the button starts at 180. The lower limit of 0 applies
    // once the panel is narrower than 200.
    m_path->setGeometry(l + 40, t + 85, std::max(0, c.width() - 160), 22);
    m_browse->setGeometry(r - 100, t + 84, 60, 24);
}
