/*
 * Lets a wizard page walk through the slides of a container while the wizard itself stays on the
 * same page. Back and Next both end in Walk, which commits, switches the slide through the virtual
 * SetSlide and then refreshes the buttons and the sheet through PostNavigationState.
 */
#include "dialogs/DlgPicConfPageBase.h"

#include "controls/OwnerDrawButton.h"
#include "core/Slide.h"
#include "util/UiText.h"

namespace {

constexpr unsigned kTextClose = 10217;

} // namespace

CDlgPicConfPageBase::CDlgPicConfPageBase(QWidget* parent)
    : CDlgWizardPage(parent)
{
}

// Before initialisation the slide is just stored, as there are no controls ready to fill.
void CDlgPicConfPageBase::SetSlide(CSlide* slide)
{
    m_slide = slide;
    if (IsInitialised())
        DataToControls();
}

bool CDlgPicConfPageBase::OnSetActive()
{
    if (!CDlgWizardPage::OnSetActive())
        return false;
    // Back and Next walk the slides, also in a sheet of one page.
    if (CDlgWizard* sheet = GetSheet()) {
        sheet->GetButton(CDlgWizard::kIdBack)->show();
        sheet->GetButton(CDlgWizard::kIdNext)->show();
    }
    PostNavigationState();
    if (CDlgWizard* sheet = GetSheet()) {
        sheet->setWindowTitle(sheet->GetCaption());
        if (CCtrlBtnMac* close = sheet->GetButton(CDlgWizard::kIdCancel))
            close->setText(LoadUiText(kTextClose));
    }
    return true;
}

int CDlgPicConfPageBase::OnWizardBack()
{
    return Walk(false);
}

int CDlgPicConfPageBase::OnWizardNext()
{
    return Walk(true);
}

int CDlgPicConfPageBase::Walk(bool forward)
{
    if (m_slide) {
        // Must precede SetSlide, which replaces m_slide; pending values would otherwise end up in
        // the next slide.
        ControlsToData();
        CSlide* next = forward ? m_slide->GetNextSlide() : m_slide->GetPrevSlide();
        // At the end of the container the button is disabled; a stale click keeps the slide.
        if (next)
            SetSlide(next);
        PostNavigationState();
    }
    return -1;
}

// On the first of three slides just Next is enabled, and on a lone slide neither button. A sheet
// that does not implement IPicConfSheet still gets its buttons set.
void CDlgPicConfPageBase::PostNavigationState()
{
    if (!m_slide)
        return;
    CDlgWizard* sheet = GetSheet();
    if (!sheet)
        return;
    unsigned flags = 0;
    if (m_slide->GetPrevSlide())
        flags |= CDlgWizard::kWizBack;
    if (m_slide->GetNextSlide())
        flags |= CDlgWizard::kWizNext;
    sheet->SetWizardButtons(flags);
    if (auto* host = dynamic_cast<IPicConfSheet*>(sheet))
        host->OnPageSlide(m_slide, this);
}
