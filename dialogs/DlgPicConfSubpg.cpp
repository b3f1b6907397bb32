/*
 * Answers the title and visibility questions through the nested page when one is set, else with an
 * empty title and a shown tab, and keeps the sheet's shared windows as unowned pointers.
 */
#include "dialogs/DlgPicConfSubpg.h"

CDlgPicConfPage_subpg::CDlgPicConfPage_subpg(QWidget* parent)
    : CCtrlTabPanelPg(parent)
{
}

QString CDlgPicConfPage_subpg::GetTitle() const
{
    return m_nested ? m_nested->GetTitle() : QString();
}

bool CDlgPicConfPage_subpg::IsPageShown()
{
    return m_nested ? m_nested->IsPageShown() : true;
}

void CDlgPicConfPage_subpg::SetContext(CCtrlSlidePreview* preview, CDlgPicConfTimeline* timeline,
                                       CCtrlBtnMac* playButton, CCtrlEdit* pathBox)
{
    m_preview = preview;
    m_timeline = timeline;
    m_playButton = playButton;
    m_pathBox = pathBox;
}
