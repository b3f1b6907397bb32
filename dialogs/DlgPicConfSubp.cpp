/*
 * Hosts a caption editor that works directly on the subtitle held by the slide, so typing needs no
 * commit step and ApplyToSlide merely copies to other slides.
 */
#include "dialogs/DlgPicConfSubp.h"

#include "editors/CtrlTxtEdit.h"
#include "util/UiText.h"

#include <QPainter>

CDlgPicConfPage_Subp::CDlgPicConfPage_Subp(QWidget* parent)
    : CDlgPicConfPage_subpg(parent)
    , m_editor(new CCtrlTxtEdit(this))
{
    m_editor->SetInsertMenuId(kInsertMenu);
    // The change message is not needed: the preview shows no subtitles.
    m_editor->Create(CCtrlTxtEdit::kFeatureTextColour | CCtrlTxtEdit::kFeatureVertical | CCtrlTxtEdit::kFeatureInsert, 0);
}

QString CDlgPicConfPage_Subp::GetTitle() const
{
    return LoadUiText(kTextTitle);
}

CSlide::CSubtitle* CDlgPicConfPage_Subp::GetSubtitle(CSlide* slide) const
{
    CSlide* from = slide ? slide : GetSlide();
    return from ? &from->GetSubtitle() : nullptr;
}

void CDlgPicConfPage_Subp::SetSlide(CSlide* slide)
{
    CDlgPicConfPage_subpg::SetSlide(slide);
    // Runs after the base call because GetSubtitle(nullptr) reads the slide just stored; without a
    // slide the editor gets null.
    m_editor->SetStyledString(GetSubtitle(nullptr));
}

void CDlgPicConfPage_Subp::ApplyToSlide(CSlide* slide)
{
    CSlide* own = GetSlide();
    // A null slide asks for a commit, which in-place editing has already done; the own slide is
    // skipped so that it is not copied onto itself.
    if (!slide || !own || slide == own)
        return;
    slide->GetSubtitle().CopyFrom(own->GetSubtitle());
    slide->NotifyChanged();
}

void CDlgPicConfPage_Subp::resizeEvent(QResizeEvent* event)
{
    CDlgPicConfPage_subpg::resizeEvent(event);
    m_editor->setGeometry(rect().adjusted(10, 5, -10, -5));
}

void CDlgPicConfPage_Subp::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}
