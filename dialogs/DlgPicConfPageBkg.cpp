/*
 * Binds the background chooser to the page's slide. A change in the chooser is stored into the
 * slide first, and the preview is then drawn from the slide. Copying to other slides also reads
 * the stored values.
 */
#include "dialogs/DlgPicConfPageBkg.h"

#include "core/Slide.h"
#include "editors/CtrlSlidePreview.h"

#include <QResizeEvent>

// ---- chooser bound to the page ----

CDlgPicConfPage_Bkg::XCtrlTabPanelPg_Bkg::XCtrlTabPanelPg_Bkg(CDlgPicConfPage_Bkg& page)
    : CCtrlTabPanelPg_Bkg(&page)
    , m_page(page)
{
}

void CDlgPicConfPage_Bkg::XCtrlTabPanelPg_Bkg::StoreInto(CSlide& slide) const
{
    // Mode 0 is taken by the colour, so fit modes are shifted by one: fit 0 is stored as 1, fit 1
    // as 2. LoadValues reverses the shift.
    slide.m_bkMode = IsColourMode() ? 0 : GetFitMode() + 1;
    slide.m_bkColor = GetColor();
    slide.m_bkPicture = GetPath();
}

void CDlgPicConfPage_Bkg::XCtrlTabPanelPg_Bkg::LoadValues()
{
    CSlide* slide = m_page.GetSlide();
    if (!slide)
        return;
    // Colour and path are loaded whatever the mode, so the one not in use survives the next
    // StoreInto.
    SetColor(slide->m_bkColor & 0xFFFFFFu);
    SetPath(slide->m_bkPicture);
    if (slide->m_bkMode == 0) {
        SelectMode(true);
    } else {
        SelectMode(false);
        SetFitMode(slide->m_bkMode - 1);
    }
}

void CDlgPicConfPage_Bkg::XCtrlTabPanelPg_Bkg::OnValuesChanged()
{
    // Storing comes first, because ShowInPreview reads the slide and not the chooser.
    m_page.ApplyToSlide(nullptr);
    m_page.ShowInPreview();
    m_page.NotifySlideChanged();
}

// ---- page ----

CDlgPicConfPage_Bkg::CDlgPicConfPage_Bkg(QWidget* parent)
    : CDlgPicConfPage_subpg(parent)
    , m_panel(new XCtrlTabPanelPg_Bkg(*this))
{
    m_panel->setProperty("controlId", -1);
    m_panel->show();
    SetNestedPage(m_panel);
}

CDlgPicConfPage_Bkg::~CDlgPicConfPage_Bkg() = default;

void CDlgPicConfPage_Bkg::ApplyToSlide(CSlide* slide)
{
    CSlide* own = GetSlide();
    if (!slide) {
        if (own)
            m_panel->StoreInto(*own);
        return;
    }
    if (!own || slide == own)
        return;
    // Takes what the own slide holds, so chooser values must have been committed with a null call
    // beforehand, as ApplyToOthers does.
    slide->m_bkMode = own->m_bkMode;
    slide->m_bkColor = own->m_bkColor;
    slide->m_bkPicture = own->m_bkPicture;
}

void CDlgPicConfPage_Bkg::ShowInPreview()
{
    CCtrlSlidePreview* preview = Preview();
    CSlide* slide = GetSlide();
    if (!preview || !slide)
        return;
    // Modes other than 1 and 2 are shown as plain colour.
    if (slide->m_bkMode == 1 || slide->m_bkMode == 2)
        preview->SetBackgroundPicture(slide->m_bkPicture, slide->m_bkMode);
    else
        preview->SetBackgroundColor(slide->m_bkColor);
}

void CDlgPicConfPage_Bkg::resizeEvent(QResizeEvent* event)
{
    CDlgPicConfPage_subpg::resizeEvent(event);
    m_panel->setGeometry(rect());
}
